#!/usr/bin/env bash
# No test reads the machine's site file. With one in the machine's place giving another passcode
# and a printer, the installed register reads it, and the tests' register does not: the exit lock
# still opens with the build's passcode, and a sale prints nothing on that printer. In a mount
# namespace of its own, over a copy of the site file's folder: the machine's folder is untouched.
set -u
if [ "$(id -u)" != 0 ]; then
  echo "needs root: puts a site file in the machine's place, in a mount namespace of its own"
  exit 77
fi
site=${QV_MACHINE_SITE:?the site file place of the installed programs}
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${QV_IN_NAMESPACE-}" ]; then
  exec env QV_IN_NAMESPACE=1 unshare --mount --propagation private bash "$0"
fi
folder=$(dirname "$site")
[ -d "$folder" ] || { echo "FAIL: no folder $folder for the machine's site file" >&2; exit 1; }
copy=$(mktemp -d)
trap 'umount "$folder" 2>/dev/null; rm -rf "$copy"' EXIT
cp -a "$folder/." "$copy/" && mount --bind "$copy" "$folder" || { echo "FAIL: cannot cover $folder" >&2; exit 1; }

other=7
[ "$other" != "$QV_PASSCODE" ] || other=8
: >"$folder/receipts.out"
printf 'passcode = %s\nprinter = %s\n' "$other" "$folder/receipts.out" >"$site"
chmod 0644 "$site"

# The file is where the installed register reads it: made group-writable, it is refused by name.
chmod 0664 "$site"
out=$("$QV_INSTALLED_BIN" 2>&1 </dev/null)
status=$?
chmod 0644 "$site"
[ "$status" = 11 ] && [[ $out == *"$site"* ]] ||
  { echo "FAIL: the installed register did not read $site (status $status: $out)" >&2; exit 1; }

# The tests' programs are unmoved by it.
bash "$here/exit_lock_test.sh" || { echo "FAIL: the exit lock test, with $site in place" >&2; exit 1; }
bash "$here/sale_test.sh" || { echo "FAIL: the sale test, with $site in place" >&2; exit 1; }
[ ! -s "$folder/receipts.out" ] || { echo "FAIL: a test's sale printed on $site's printer" >&2; exit 1; }
echo "ok"
