#!/usr/bin/env bash
# "cmake --install" puts the programs, the manual pages and the documentation in place.
set -u
BUILD=${1:?build folder}
CMAKE=${2:-cmake}
P=$(mktemp -d)
trap 'rm -rf "$P"' EXIT
"$CMAKE" --install "$BUILD" --prefix "$P" >/dev/null || { echo "FAIL: install" >&2; exit 1; }
for f in bin/quintavo bin/quintavo-items share/man/man1/quintavo.1 share/man/man1/quintavo-items.1 \
  share/doc/quintavo/README.md share/doc/quintavo/doc/README.md share/doc/quintavo/doc/errors.md \
  share/doc/quintavo/doc/sound.md \
  share/doc/quintavo/examples/ITEMS.DAT; do
  [ -e "$P/$f" ] || { echo "FAIL: $f not installed" >&2; exit 1; }
done
for f in bin/quintavo-sales share/man/man1/quintavo-sales.1 share/doc/quintavo/doc/sales.md; do
  [ -e "$P/$f" ] || { echo "FAIL: $f not installed" >&2; exit 1; }
done
[ -x "$P/bin/quintavo" ] && [ -x "$P/bin/quintavo-items" ] || { echo "FAIL: not executable" >&2; exit 1; }
"$P/bin/quintavo-items" check "$P/share/doc/quintavo/examples/ITEMS.DAT" 2>/dev/null ||
  { echo "FAIL: the installed example item file is clean" >&2; exit 1; }
echo ok
