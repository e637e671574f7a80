#!/usr/bin/env bash
# SIGTERM at the main menu: status 143, the terminal's modes given back; a terminal that goes
# away ends the register.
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

# The terminal going away (its window closed) ends the register; it never spins on a dead one.
qv_restart
qv_start
qv_wait_for "Selection:"
pid=$(qv_pid)
tmux -L "$QV_SOCK" kill-server
for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "the register outlived its terminal"; }
echo ok
