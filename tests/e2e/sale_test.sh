#!/usr/bin/env bash
# A sale of two items in a real terminal: the total line and the journal's bytes.
. "$(dirname "$0")/lib.sh"
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"
qv_start
qv_wait_for "Selection:"
qv_keys 1
qv_wait_for "3. Sale"
qv_keys 3
qv_wait_for "1. Continue/Add"
for code in 3 28; do
  qv_keys 1
  qv_wait_for "Enter Product Code:"
  qv_literal "$code"
  qv_keys Enter
  qv_wait_for "$(printf '%03d ' "$code")"
  qv_keys x
  qv_wait_for "1. Continue/Add"
done
qv_keys 2
qv_wait_for "Total."
line=$(qv_screen | grep -F "Total.")
want="    Total.............................................18.48"
[[ "$line" == *"$want"* ]] || fail "total line is '$line'"
expected=$(sed -n '3p;28p' "$QV_DIR/ITEMS.DAT" | od -An -c)
actual=$(od -An -c "$QV_DIR/TEMP.DAT")
[ "$expected" = "$actual" ] || fail "TEMP.DAT holds $(cat -A "$QV_DIR/TEMP.DAT")"
qv_keys x
qv_wait_for "1. Continue/Add"
qv_keys 3
qv_wait_for "3. Sale"
qv_keys 1
qv_leave
echo ok
