#!/usr/bin/env bash
# doc/kiosk.md as it stands: its units pass systemd-analyze verify, and its login-shell loop,
# run with a stand-in register, restarts after a signal and stops on the statuses it must.
set -u
SRC=${1:?source folder}
BUILD=${2:?build folder}
HERE=$(cd "$(dirname "$0")" && pwd)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

awk -v dir="$T/root" -f "$HERE/md_files.awk" "$SRC/doc/kiosk.md" >"$T/files"
for f in /etc/systemd/system/quintavo.service /etc/systemd/system/quintavo-alert.service \
  /etc/systemd/system/getty@tty1.service.d/autologin.conf /usr/local/bin/quintavo-counter; do
  grep -qx "$f" "$T/files" || fail "kiosk.md gives $f"
done
UNITS=$T/root/etc/systemd/system

# The unit and the loop stop on the same statuses.
stops=$(sed -n 's/^RestartPreventExitStatus=//p' "$UNITS/quintavo.service")
[ "$stops" = "0 1 2 4 10 11 12 64" ] || fail "the unit stops on: $stops"
grep -q '^    1 | 2 | 4 | 10 | 11 | 12 | 64)$' "$T/root/usr/local/bin/quintavo-counter" ||
  fail "the loop stops on 1 2 4 10 11 12 64"

if command -v systemd-analyze >/dev/null; then
  # The register and its manual page as built here stand in for the installed ones.
  sed -i "s|^ExecStart=/usr/bin/quintavo\$|ExecStart=$BUILD/quintavo|" "$UNITS/quintavo.service"
  mkdir -p "$T/man/man1" && cp "$BUILD"/man/*.1.gz "$T/man/man1/"
  # A setting it cannot parse is only a warning to verify: any word from it is a fault here.
  (cd "$UNITS" && MANPATH=$T/man systemd-analyze verify quintavo.service quintavo-alert.service) \
    >"$T/verify" 2>&1 && [ ! -s "$T/verify" ] ||
    { cat "$T/verify" >&2; fail "systemd-analyze verify the units"; }
  SYSTEMD_UNIT_PATH=$UNITS: systemd-analyze verify getty@tty1.service >"$T/verify" 2>&1 &&
    [ ! -s "$T/verify" ] || { cat "$T/verify" >&2; fail "systemd-analyze verify the autologin drop-in"; }
fi

# The loop: a stand-in register ends with each status of a list in turn.
mkdir -p "$T/bin" "$T/lane"
cat >"$T/bin/register" <<'STUB'
#!/bin/sh
echo run >>"$LOG"
IFS=, ; set -- $(cat "$STATUSES")
[ $# -gt 0 ] || exit 99
now=$1
shift
echo "$*" >"$STATUSES"
exit "$now"
STUB
printf '#!/bin/sh\necho "logger $*" >>"$LOG"\n' >"$T/bin/logger"
printf '#!/bin/sh\n' >"$T/bin/sleep"
chmod +x "$T/bin/"*
while read -r statuses runs ends alerts; do
  echo "$statuses" >"$T/statuses"
  : >"$T/log"
  PATH=$T/bin:$PATH LOG=$T/log STATUSES=$T/statuses QUINTAVO=$T/bin/register QUINTAVO_LANE=$T/lane \
    sh "$T/root/usr/local/bin/quintavo-counter" </dev/null >"$T/out" 2>&1
  status=$?
  [ $status = "$ends" ] || fail "statuses $statuses: the loop ends with $status, not $ends"
  [ "$(grep -c '^run$' "$T/log")" = "$runs" ] || fail "statuses $statuses: $runs runs"
  [ "$(grep -c '^logger' "$T/log")" = "$alerts" ] || fail "statuses $statuses: $alerts alerts"
done <<'CASES'
0           1 0  0
143,129,0   3 0  0
143,4       2 4  1
129,1       2 1  1
2           1 2  1
10          1 10 1
11          1 11 1
12          1 12 1
64          1 64 1
CASES
echo ok
