#!/usr/bin/env bash
# The documents say what the program does: README's two screens are the golden screens, the
# manual pages carry the project's version, the title's "v1.00" is that version, and every
# exit status of the register stands in README, doc/errors.md and quintavo(1).
set -u
SRC=${1:?source folder}
VERSION=${2:?the project version}
ITEMS=${3:?path of quintavo-items}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
. "$(dirname "$0")/lib.sh"

# The fenced text blocks of README, one file each.
awk -v dir="$T" '/^```text$/ { n++; inside = 1; next } /^```$/ { inside = 0; next }
  inside { print > (dir "/readme" n ".txt") }' "$SRC/README.md"
n=1
for golden in main_menu sale_total; do
  diff -u "$SRC/tests/screens/$golden.txt" "$T/readme$n.txt" >&2 ||
    fail "README's screen $n is not tests/screens/$golden.txt (copy it over)"
  n=$((n + 1))
done

for page in "$SRC"/doc/*.1; do
  th=$(sed -n 's/^\.TH .* "Quintavo \([^"]*\)".*/\1/p' "$page")
  [ "$th" = "$VERSION" ] || fail "$(basename "$page") says version '$th', the project $VERSION"
done
[ "$("$ITEMS" --version)" = "quintavo-items $VERSION" ] || fail "quintavo-items --version"

# "v1.00" is major 1, minor 00.
title=$(grep -o 'Quintavo      v[0-9]*\.[0-9]*' "$SRC/tests/screens/main_menu.txt" | sed 's/.* v//')
IFS=. read -r major minor _ <<<"$VERSION"
[ "$title" = "$(printf '%d.%02d' "$major" "$minor")" ] ||
  fail "the title shows v$title, the project is $VERSION"

statuses=$(register_statuses "$SRC") || exit 1
for s in $statuses; do
  grep -q "^| $s |" "$SRC/README.md" || fail "README's status table lacks $s"
  grep -q "^| $s |" "$SRC/doc/errors.md" || fail "doc/errors.md lacks status $s"
  grep -qx "\.B $s" "$SRC/doc/quintavo.1" || fail "quintavo(1) lacks status $s"
done
echo ok
