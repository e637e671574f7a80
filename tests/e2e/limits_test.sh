#!/usr/bin/env bash
# Limits from outside: a file-size limit reached inside a record (SIGXFSZ left at its default
# by this test: the register ignores it itself) is error 104 with status 4, the terminal given
# back and the journal holding whole records; a SIGTERM while a huge item file is scanned ends
# the register at once.
. "$(dirname "$0")/lib.sh"
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"
first=$(sed -n 1p "$QV_DIR/ITEMS.DAT")
[ ${#first} = 64 ] || fail "the first demo item is not 65 bytes with its line end"

# 1. Room for 95 bytes: the first record (65) and 30 bytes of the second.
qv_start_in "$QV_SOCK" "$QV_DIR" env --default-signal=XFSZ prlimit --fsize=95 --
qv_expect_screen main_menu
qv_keys 1 3 1
for code in 1 2; do
  qv_wait_for "Enter Product Code:"
  qv_literal "$code"
  qv_keys Enter
  [ "$code" = 2 ] && break
  qv_wait_for "001 "
  qv_keys x
  qv_wait_for "1. Continue/Add"
  qv_keys 1
done
status=$(qv_wait_exit)
[ "$status" = 4 ] || fail "status $status after the limit, not 4"
qv_screen | grep -qF "Please refer to error 104 in the documentation." || fail "no error 104"
qv_check_stty "$QV_DIR/.stty" "the file-size limit"
[ "$(od -An -c "$QV_DIR/TEMP.DAT")" = "$(sed -n 1p "$QV_DIR/ITEMS.DAT" | od -An -c)" ] ||
  fail "the journal after the limit: $(cat -A "$QV_DIR/TEMP.DAT")"

# 2. A 64 GB sparse item file (no line end in it): a SIGTERM during the scan for code 2 ends the
# register well before the scan could have ended.
qv_restart
huge="$QV_DIR/huge"
mkdir -p "$huge"
truncate -s 64G "$huge/ITEMS.DAT" || fail "cannot make a sparse file"
rm -f "$QV_DIR/.status"
qv_start_in "$QV_SOCK" "$huge"
QV_STATUS="$huge/.status"
qv_expect_screen main_menu
qv_keys 1 2
qv_wait_for "Enter Product Code:"
qv_literal 2
qv_keys Enter
qv_wait_for "Searching...................."  # its dots done: the scan goes on past them
pid=$(qv_pid)
kill -TERM "$pid"
if ! qv_until test -s "$QV_STATUS"; then
  kill -KILL "$pid"
  fail "SIGTERM during the scan did not end the register within $QV_CEILING s"
fi
[ "$(cat "$QV_STATUS")" = 143 ] || fail "status $(cat "$QV_STATUS") after SIGTERM during the scan"
qv_check_stty "$huge/.stty" "SIGTERM during the scan"
echo ok
