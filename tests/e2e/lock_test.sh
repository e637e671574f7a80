#!/usr/bin/env bash
# One register per folder, as an ordinary user (nobody, when the tests run as root): a second
# register is refused with status 12; where no lock can be had (a folder it may not write, a link
# at the lock file) the register does not start, with status 11 and a message, nor in a folder it
# may write and search but not list (0333), where journals set aside could never be found. It
# never runs unlocked.
. "$(dirname "$0")/lib.sh"

as_user=()
if [ "$(id -u)" = 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
chmod 0711 "$QV_DIR"
# The ordinary user may not reach the build folder (a clone under /root, say): run a copy.
cp "$QV_BIN" "$QV_DIR/quintavo"
QV_BIN=$QV_DIR/quintavo

# A second register in the folder, started through script(1) for a terminal; prints its output,
# its status on the last line.
second() {
  local out status
  out=$(cd "$1" && timeout 10 "${as_user[@]}" script -qec "$QV_BIN" /dev/null </dev/null 2>&1)
  status=$?
  printf '%s\n%s\n' "$out" "$status"
}

# 1. A folder it may not list: refused; then its own folder, and a second register there.
shop="$QV_DIR/shop"
mkdir "$shop"
cp "$QV_DEMO/ITEMS.DAT" "$shop/"
chmod 0644 "$shop/ITEMS.DAT"
[ ${#as_user[@]} -gt 0 ] && chown 65534:65534 "$shop"
chmod 0333 "$shop"
out=$(second "$shop")
[ "$(tail -1 <<<"$out")" = 11 ] || fail "a register in the 0333 folder: $out"
grep -qF "cannot list this folder" <<<"$out" || fail "the 0333 folder's register said: $out"
chmod 0700 "$shop"
qv_start_in "$QV_SOCK" "$shop" "${as_user[*]}"
QV_STATUS="$shop/.status"
qv_expect_screen main_menu
out=$(second "$shop")
[ "$(tail -1 <<<"$out")" = 12 ] || fail "the second register: $out"
grep -qF "another register is running in this folder" <<<"$out" || fail "second register said: $out"
qv_leave
qv_restart

# 2. No lock can be had: a folder the user may not write (no lock file yet), a link where the
# lock file goes.
closed="$QV_DIR/closed"
mkdir "$closed"
cp "$QV_DEMO/ITEMS.DAT" "$closed/"
chmod 0555 "$closed"
linked="$QV_DIR/linked"
mkdir "$linked"
cp "$QV_DEMO/ITEMS.DAT" "$linked/"
ln -s "$QV_DIR/elsewhere" "$linked/.quintavo.lock"
chmod 0777 "$linked"
for dir in "$closed" "$linked"; do
  out=$(second "$dir")
  [ "$(tail -1 <<<"$out")" = 11 ] || fail "$(basename "$dir"): $out"
  grep -qF "cannot lock this folder" <<<"$out" || fail "$(basename "$dir") said: $out"
done
[ -e "$QV_DIR/elsewhere" ] && fail "the lock was made through the link"
chmod 0755 "$closed"
echo ok
