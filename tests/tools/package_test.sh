#!/usr/bin/env bash
# "make package" from this tree: dpkg-buildpackage builds the source and the binary package,
# lintian and hardening-check find nothing (make fails on their findings); then the package holds
# what an admin is promised: the three programs, their compressed manual pages, the counter's
# units, account, folders and udev rules, the examples, the completions, the version of the
# project, and a register that reads /etc/quintavo.conf.
set -u
SRC=${1:?source folder}
VERSION=${2:?the project version}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
. "$(dirname "$0")/lib.sh"

need make:make git:git dpkg-buildpackage:dpkg-dev dh:debhelper dh_bash-completion:bash-completion \
  lintian:lintian hardening-check:devscripts dpkg-deb:dpkg readelf:binutils \
  /usr/share/bash-completion/bash_completion:bash-completion

make -C "$SRC" --no-print-directory package PACKAGE_DIR="$T/p" </dev/null >"$T/log" 2>&1 ||
  { tail -60 "$T/log" >&2; fail "make package"; }
P=$T/p
deb=$P/quintavo_${VERSION}_$(dpkg --print-architecture).deb
for f in "$deb" "$P/quintavo_$VERSION.dsc" "$P/quintavo_$VERSION.tar.xz" "$P"/quintavo_"$VERSION"_*.changes; do
  [ -f "$f" ] || fail "make package made no $(basename "$f")"
done
[ "$(dpkg-parsechangelog -l "$SRC/debian/changelog" -S Version)" = "$VERSION" ] ||
  fail "debian/changelog's version is not the project's $VERSION"
# What the source package holds is the tree, not a build.
tar -tf "$P/quintavo_$VERSION.tar.xz" >"$T/source"
! grep -q '^quintavo/build' "$T/source" || fail "the source package holds a build folder"
# Every file git keeps, but git's own, so that the source package builds where git is not.
if git -C "$SRC" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$SRC" ls-files | grep -v '^\.git' | while read -r f; do
    [ ! -e "$SRC/$f" ] || grep -qxF "quintavo/$f" "$T/source" || echo "$f"
  done >"$T/lacks"
  [ ! -s "$T/lacks" ] || fail "the source package lacks $(xargs <"$T/lacks")"
fi

R=$T/root
dpkg-deb -x "$deb" "$R" || fail "unpack"
while read -r f; do
  [ -e "$R/$f" ] || fail "the package lacks /$f"
done <<'FILES'
usr/bin/quintavo
usr/bin/quintavo-items
usr/bin/quintavo-sales
lib/systemd/system/quintavo@.service
lib/systemd/system/quintavo-alert@.service
lib/systemd/system/quintavo-backup.service
lib/systemd/system/quintavo-backup.timer
usr/lib/sysusers.d/quintavo.conf
usr/lib/tmpfiles.d/quintavo.conf
lib/udev/rules.d/60-quintavo.rules
usr/share/bash-completion/completions/quintavo
usr/share/bash-completion/completions/quintavo-items
usr/share/bash-completion/completions/quintavo-sales
usr/share/doc/quintavo/examples/ITEMS.DAT
usr/share/doc/quintavo/examples/items.csv
usr/share/doc/quintavo/examples/quintavo.conf
usr/share/doc/quintavo/doc/kiosk.md.gz
FILES

for page in "$SRC"/doc/*.1; do
  gz="$R/usr/share/man/man1/$(basename "$page").gz"
  [ -f "$gz" ] || fail "$(basename "$page") not packaged, compressed"
  # gzip -n: bytes 5 to 8 (the time stamp) are zero, and there is no name.
  [ "$(od -An -tx1 -j3 -N5 "$gz" | tr -d ' ')" = 0000000000 ] || fail "$gz has a name or a time"
done
zcat "$R/usr/share/man/man1/quintavo.1.gz" >"$T/page"
grep -q '/usr/share/doc/quintavo/doc/' "$T/page" || fail "quintavo(1) names the documentation"
grep -q '/etc/quintavo.conf' "$T/page" || fail "quintavo(1) names the configuration file"
grep -q '^License: MIT$' "$R/usr/share/doc/quintavo/copyright" || fail "copyright file"
zcat "$R/usr/share/doc/quintavo/changelog.gz" | grep -q quintavo-sales || fail "changelog names quintavo-sales"
dpkg-deb -f "$deb" Description | grep -q quintavo-sales || fail "the Description names quintavo-sales"
dpkg-deb -f "$deb" Suggests | grep -qw sqlite3 || fail "Suggests: sqlite3"

# The packaged programs: the register names the site file it reads, the examples work together.
[ "$("$R/usr/bin/quintavo" --version | sed -n 2p)" = "site file: /etc/quintavo.conf" ] ||
  fail "the packaged register reads $("$R/usr/bin/quintavo" --version | sed -n 2p)"
"$R/usr/bin/quintavo-items" build "$R/usr/share/doc/quintavo/examples/items.csv" 2>/dev/null |
  cmp -s - "$R/usr/share/doc/quintavo/examples/ITEMS.DAT" || fail "examples/items.csv builds examples/ITEMS.DAT"
grep -qx 'passcode = K' "$R/usr/share/doc/quintavo/examples/quintavo.conf" || fail "the example site file"

# Each command completes its own commands.
while IFS='|' read -r words expected; do
  got=$(bash -c 'source /usr/share/bash-completion/bash_completion
    source "$1/usr/share/bash-completion/completions/quintavo"
    COMP_WORDS=($2); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$2"; COMP_POINT=${#COMP_LINE}
    complete -p "${COMP_WORDS[0]}" | sed "s/.*-F \([^ ]*\).*/\1/" | { read -r f; $f; echo "${COMPREPLY[*]}"; }' \
    _ "$R" "$words" 2>&1)
  [ "$got" = "$expected" ] || fail "completing '$words' gives '$got', not '$expected'"
done <<'CASES'
quintavo --v|--version
quintavo-items b|build
quintavo-items e|export
quintavo-items build --m|--moved-codes-ok
quintavo-items build --p|--previous
quintavo-items build --a|--allow-empty
quintavo-items build --d|--dollars
quintavo-sales ex|export
quintavo-sales export --cs|--csv
quintavo-sales export --c|--csv --close
quintavo-sales cl|close
quintavo-sales report --d|--day
CASES
echo ok
