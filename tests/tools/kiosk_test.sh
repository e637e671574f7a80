#!/usr/bin/env bash
# The counter's set-up as the package ships it and doc/kiosk.md completes it: the units and the
# page's drop-ins pass systemd-analyze verify, the register's unit is as sandboxed as the page
# says, the accounts, groups and folders come out right in a scratch root, and the page's
# login-shell loop, run with a stand-in register, restarts after a signal and stops when it must.
set -u
SRC=${1:?source folder}
BUILD=${2:?build folder}
HERE=$(cd "$(dirname "$0")" && pwd)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
. "$HERE/lib.sh"

need systemd-analyze:systemd systemd-sysusers:systemd systemd-tmpfiles:systemd \
  /usr/share/base-passwd/group.master:base-passwd

awk -v dir="$T/root" -f "$HERE/md_files.awk" "$SRC/doc/kiosk.md" >"$T/files"
for f in /etc/tmpfiles.d/quintavo-back.conf /etc/systemd/system/quintavo@back.service.d/tty.conf \
  /etc/systemd/system/getty@tty1.service.d/autologin.conf /usr/local/bin/quintavo-counter; do
  grep -qx "$f" "$T/files" || fail "kiosk.md gives $f"
done

# The unit stops on every status of the register but the signals', and on systemd's own for a
# lane folder that is missing; the loop on the register's.
UNIT=$SRC/debian/systemd/quintavo@.service
statuses=$(register_statuses "$SRC") || exit 1
stops=$(sed -n 's/^RestartPreventExitStatus=//p' "$UNIT")
[ "$stops" = "$statuses 200 226" ] || fail "the unit stops on '$stops', the register's are '$statuses'"
loop=$(sed 's/^0 //; s/ / | /g' <<<"$statuses")
grep -qxF "    $loop)" "$T/root/usr/local/bin/quintavo-counter" || fail "the loop stops on $loop"

# The shipped units and the page's drop-ins, with the register and manual pages built here
# standing in for the installed ones. A setting verify cannot parse is only a warning to it:
# any word from it is a fault here. verify reads the units' pages with man, whose sandbox would
# refuse a library a test run preloads (libfaketime's shared clock): the pages matter, not it.
U=$T/units
mkdir -p "$U" "$T/man/man1"
cp "$SRC"/debian/systemd/* "$U/"
cp -r "$T"/root/etc/systemd/system/* "$U/"
sed -i "s|^ExecStart=/usr/bin/quintavo\$|ExecStart=$BUILD/quintavo|" "$U/quintavo@.service"
cp "$BUILD"/man/*.1.gz "$T/man/man1/"
verify() {
  (cd "$U" && SYSTEMD_UNIT_PATH=$U: MANPATH=$T/man: MAN_DISABLE_SECCOMP=1 \
    systemd-analyze verify "$@") >"$T/verify" 2>&1 &&
    [ ! -s "$T/verify" ] || { cat "$T/verify" >&2; fail "systemd-analyze verify $*"; }
}
verify quintavo@front.service quintavo-alert@front.service quintavo-backup.service \
  quintavo-backup.timer
verify quintavo@back.service
verify getty@tty1.service
grep -qx 'TTYPath=/dev/ttyS0' "$U/quintavo@back.service.d/tty.conf" || fail "the drop-in's terminal"

# The exposure systemd rates the register's unit at: "OK" or better, and as kiosk.md gives it.
(cd "$SRC/debian/systemd" && systemd-analyze security --offline=true --no-pager ./quintavo@front.service) \
  >"$T/security" 2>&1 || { cat "$T/security" >&2; fail "systemd-analyze security"; }
# (Its arrow is "->" where the locale has no UTF-8.)
figure=$(sed -n 's/^\(→\|->\) Overall exposure level for quintavo@front.service: \([0-9.]*\) .*/\2/p' "$T/security")
[ -n "$figure" ] || { cat "$T/security" >&2; fail "no exposure figure"; }
awk -v f="$figure" 'BEGIN { exit !(f <= 4.0) }' || fail "exposure $figure, above 4.0"
grep -q "rates it $figure " "$SRC/doc/kiosk.md" || fail "kiosk.md does not give the exposure $figure"

# Every account and group the units name exists on a fresh Debian or is the package's.
R=$T/sysroot
mkdir -p "$R/etc" "$R/usr/lib/sysusers.d" "$R/usr/lib/tmpfiles.d" "$R/etc/tmpfiles.d"
cp /usr/share/base-passwd/passwd.master "$R/etc/passwd"
cp /usr/share/base-passwd/group.master "$R/etc/group"
cp "$SRC/debian/quintavo.sysusers" "$R/usr/lib/sysusers.d/quintavo.conf"
cp "$SRC/debian/quintavo.tmpfiles" "$R/usr/lib/tmpfiles.d/quintavo.conf"
cp "$T/root/etc/tmpfiles.d/quintavo-back.conf" "$R/etc/tmpfiles.d/"
# Twice, as an upgrade over itself runs it again.
for run in 1 2; do
  systemd-sysusers --root="$R" >"$T/sysusers" 2>&1 || { cat "$T/sysusers" >&2; fail "sysusers, run $run"; }
done
grep -q '^quintavo:x:[0-9]*:[0-9]*:[^:]*:/:/usr/sbin/nologin$' "$R/etc/passwd" ||
  fail "the cashier's account has no home and no shell: $(grep '^quintavo:' "$R/etc/passwd")"
for name in $(sed -n 's/^\(User\|Group\|SupplementaryGroups\)=//p' "$SRC"/debian/systemd/*.service); do
  grep -q "^$name:" "$R/etc/group" || fail "the units name the group $name, which nothing creates"
done
for group in $(sed -n 's/.*GROUP="\([^"]*\)".*/\1/p' "$SRC/debian/quintavo.udev"); do
  grep -q "^$group:" "$R/etc/group" || fail "the udev rules name the group $group, which nothing creates"
done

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

# The folders, with their owners and groups: last, as only root can give them.
needs_root "systemd-tmpfiles gives the lane folders their owner and group (chown)"
for run in 1 2; do
  systemd-tmpfiles --root="$R" --create >"$T/tmpfiles" 2>&1 ||
    { cat "$T/tmpfiles" >&2; fail "tmpfiles, run $run"; }
done
gid=$(sed -n 's/^quintavo:x:\([0-9]*\):.*/\1/p' "$R/etc/group")
while read -r path mode uid group; do
  [ "$(stat -c '%a %u %g' "$R$path" 2>/dev/null)" = "$mode $uid $group" ] ||
    fail "$path is '$(stat -c '%a %u %g' "$R$path" 2>&1)', not '$mode $uid $group'"
done <<CASES
/srv/quintavo         755  0 0
/srv/quintavo/front   1770 0 $gid
/srv/quintavo/back    1770 0 $gid
/var/backups/quintavo 700  0 0
CASES
echo ok
