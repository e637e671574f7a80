#!/usr/bin/env bash
# The Debian package as "make package" makes it, built afresh for the /usr prefix: lintian finds
# no error and no warning, both programs carry Debian's hardening, the manual pages are
# compressed without a time stamp and name the installed paths.
set -u
SRC=${1:?source folder}
CMAKE=${2:-cmake}
CPACK=${3:-cpack}
JOBS=${JOBS:-$(nproc)}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$CMAKE" -S "$SRC" -B "$T/b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF >"$T/log" 2>&1 || { cat "$T/log" >&2; fail "configure"; }
"$CMAKE" --build "$T/b" -j "$JOBS" >"$T/log" 2>&1 || { tail -30 "$T/log" >&2; fail "build"; }
(cd "$T/b" && "$CPACK" -G DEB >"$T/log" 2>&1) || { cat "$T/log" >&2; fail "cpack"; }
deb=$(ls "$T"/b/*.deb)

lintian --fail-on error,warning "$deb" >"$T/lintian" 2>&1
status=$?
grep -E '^(E|W): ' "$T/lintian" >&2 && fail "lintian errors or warnings"
[ $status = 0 ] || { cat "$T/lintian" >&2; fail "lintian status $status"; }

dpkg-deb -x "$deb" "$T/root" || fail "unpack"
# Debian's own start files carry no control-flow-protection note on this release, so no program
# linked here can have one: that one check is left out.
for bin in "$T"/root/usr/bin/*; do
  hardening-check --nocfprotection "$bin" >"$T/hc" 2>&1 || { cat "$T/hc" >&2; fail "hardening of $bin"; }
done
[ -x "$T/root/usr/bin/quintavo" ] && [ -x "$T/root/usr/bin/quintavo-items" ] || fail "both programs"

for page in "$SRC"/doc/*.1; do
  gz="$T/root/usr/share/man/man1/$(basename "$page").gz"
  [ -f "$gz" ] || fail "$(basename "$page") not packaged, compressed"
  # gzip -n: bytes 5 to 8 (the time stamp) are zero, and there is no name.
  [ "$(od -An -tx1 -j3 -N5 "$gz" | tr -d ' ')" = 0000000000 ] || fail "$gz has a name or a time"
done
zcat "$T/root/usr/share/man/man1/quintavo.1.gz" >"$T/page"
grep -q '/usr/share/doc/quintavo/doc/' "$T/page" || fail "quintavo(1) names the documentation"
grep -q '/etc/quintavo.conf' "$T/page" || fail "quintavo(1) names the configuration file"
grep -q '^License: MIT$' "$T/root/usr/share/doc/quintavo/copyright" || fail "copyright file"
zcat "$T/root/usr/share/doc/quintavo/changelog.Debian.gz" | head -1 |
  grep -q "^quintavo ($(dpkg-deb -f "$deb" Version))" || fail "changelog names the package's version"
strings "$T/root/usr/bin/quintavo" | grep -qx '/etc/quintavo.conf' || fail "the register reads /etc/quintavo.conf"
echo ok
