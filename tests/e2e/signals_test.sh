#!/usr/bin/env bash
# SIGTERM at the main menu: status 143, the terminal's modes given back.
. "$(dirname "$0")/lib.sh"
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"
tmux -L "$QV_SOCK" -f /dev/null new-session -d -x 80 -y 25 -c "$QV_DIR" \
  "env TERM=xterm-256color '$QV_BIN'; echo \$? > '$QV_STATUS'; stty -a > '$QV_DIR/.stty'; sleep 30"
qv_wait_for "Selection:"
qv_keys C-c C-z 'C-\'
sleep 0.3
qv_screen | grep -qF "Selection:" || fail "a break key ended the register"
kill -TERM "$(qv_pid)" || fail "no register to stop"
[ "$(qv_wait_exit)" = 143 ] || fail "status after SIGTERM"
for _ in $(seq 50); do [ -s "$QV_DIR/.stty" ] && break; sleep 0.05; done
grep -qE '(^| )icanon( |$)' "$QV_DIR/.stty" || fail "terminal left without canonical input"
grep -qE '(^| )echo( |$)' "$QV_DIR/.stty" || fail "terminal left without echo"
grep -qE '(^| )isig( |$)' "$QV_DIR/.stty" || fail "terminal left without signals"
echo ok
