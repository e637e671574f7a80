#!/usr/bin/env bash
# The main menu as a cashier sees it, the cursor after "Selection:", then the exit lock: status 0,
# the farewell left on screen.
. "$(dirname "$0")/lib.sh"
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"
qv_start
qv_expect_screen main_menu
cursor=$(tmux -L "$QV_SOCK" display -p '#{cursor_x},#{cursor_y}')
[ "$cursor" = 23,18 ] || fail "the cursor at $cursor (from 0), not after \"Selection: \""

qv_keys 3
qv_expect_screen exit_lock_prompt
qv_literal "$QV_PASSCODE"
status=$(qv_wait_exit)
[ "$status" = 0 ] || fail "exit status $status, expected 0"
qv_expect_screen exiting
echo "ok"
