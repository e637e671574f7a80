#!/usr/bin/env bash
# "cmake --install" puts the programs, the manual pages and the documentation in place (the
# copyright and the changelog are the Debian package's: tests/tools/package_test.sh).
set -u
BUILD=${1:?build folder}
CMAKE=${2:-cmake}
P=$(mktemp -d)
trap 'rm -rf "$P"' EXIT
"$CMAKE" --install "$BUILD" --prefix "$P" >/dev/null || { echo "FAIL: install" >&2; exit 1; }
for f in bin/quintavo bin/quintavo-items share/man/man1/quintavo.1.gz share/man/man1/quintavo-items.1.gz \
  share/doc/quintavo/README.md share/doc/quintavo/doc/README.md share/doc/quintavo/doc/errors.md \
  share/doc/quintavo/doc/sound.md share/doc/quintavo/examples/ITEMS.DAT; do
  [ -e "$P/$f" ] || { echo "FAIL: $f not installed" >&2; exit 1; }
done
for f in bin/quintavo-sales share/man/man1/quintavo-sales.1.gz share/doc/quintavo/doc/sales.md; do
  [ -e "$P/$f" ] || { echo "FAIL: $f not installed" >&2; exit 1; }
done
[ -x "$P/bin/quintavo" ] && [ -x "$P/bin/quintavo-items" ] || { echo "FAIL: not executable" >&2; exit 1; }
"$P/bin/quintavo-items" check "$P/share/doc/quintavo/examples/ITEMS.DAT" 2>/dev/null ||
  { echo "FAIL: the installed example item file is clean" >&2; exit 1; }
# The manual pages name the paths of the prefix configured, not a fixed /usr.
PREFIX=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$BUILD/CMakeCache.txt")
zcat "$P/share/man/man1/quintavo.1.gz" >"$P/page"
if [ "$PREFIX" != /usr ]; then
  ! grep -q '/usr/share/doc/quintavo' "$P/page" || { echo "FAIL: a fixed /usr in quintavo(1)" >&2; exit 1; }
fi
grep -q "$PREFIX/share/doc/quintavo/doc/" "$P/page" || { echo "FAIL: quintavo(1) names $PREFIX/share/doc" >&2; exit 1; }
echo ok
