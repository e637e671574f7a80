#!/usr/bin/env bash
# Faults from outside: a second register in the same folder, SIGKILL right after an item was
# added, SIGHUP during a tone, SIGTERM during line input.
. "$(dirname "$0")/lib.sh"
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"


# 1. A second register in the folder refuses to start and leaves the first one's sale alone.
qv_start
qv_expect_screen main_menu
qv_keys 1 3 1
qv_expect_screen add_item_asking
qv_literal 7
qv_keys Enter
qv_wait_for "007 "
before=$(od -An -c "$QV_DIR/TEMP.DAT")
second=$( (cd "$QV_DIR" && script -qec "$QV_BIN" /dev/null </dev/null) 2>&1)
status=$?
[ "$status" = 12 ] || fail "second register ended with $status: $second"
grep -qF "another register is running in this folder" <<<"$second" || fail "second register said: $second"
[ "$(od -An -c "$QV_DIR/TEMP.DAT")" = "$before" ] || fail "the first register's journal changed"

# 2. SIGKILL right after the item was shown: its record is whole in the journal.
qv_kill
[ "$(od -An -c "$QV_DIR/TEMP.DAT")" = "$(sed -n 7p "$QV_DIR/ITEMS.DAT" | od -An -c)" ] ||
  fail "journal after SIGKILL: $(cat -A "$QV_DIR/TEMP.DAT")"
qv_restart

# 3. SIGHUP while the power-up plays its tones.
qv_start
qv_wait_for "Powering Up"
kill -HUP "$(qv_pid)"
[ "$(qv_wait_exit)" = 129 ] || fail "status after SIGHUP"
qv_restart

# 4. SIGTERM while a code is being typed.
qv_start
qv_expect_screen main_menu
qv_keys 1 3 1
qv_expect_screen add_item_asking
qv_literal 12
qv_wait_for "Enter Product Code: 12"
kill -TERM "$(qv_pid)"
[ "$(qv_wait_exit)" = 143 ] || fail "status after SIGTERM"
[ -s "$QV_DIR/TEMP.DAT" ] && fail "a journal record appeared"
echo ok
