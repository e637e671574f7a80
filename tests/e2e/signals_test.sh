#!/usr/bin/env bash
# SIGTERM at the main menu: status 143, the terminal's modes given back; a terminal that goes
# away ends the register. Every signal that would end a program ends the register with 128 + n
# and the terminal given back; SIGXFSZ from outside changes nothing.
. "$(dirname "$0")/lib.sh"
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"
tmux -L "$QV_SOCK" -f /dev/null new-session -d -x 80 -y 25 -c "$QV_DIR" \
  "env TERM=xterm-256color '$QV_BIN'; echo \$? > '$QV_STATUS'; stty -a > '$QV_DIR/.stty'; sleep 30"
qv_wait_for "Selection:"
# The break keys, then the sale menu and back: the register read them as keys and went on.
qv_keys C-c C-z 'C-\' 1
qv_wait_for "3. Sale"
[ -s "$QV_STATUS" ] && fail "a break key ended the register"
qv_keys 1
qv_wait_for "Selection:"
kill -TERM "$(qv_pid)" || fail "no register to stop"
[ "$(qv_wait_exit)" = 143 ] || fail "status after SIGTERM"
qv_check_stty "$QV_DIR/.stty" "SIGTERM"
grep -qE '(^| )isig( |$)' "$QV_DIR/.stty" || fail "terminal left without signals"

# The terminal going away (its window closed) ends the register; it never spins on a dead one.
qv_restart
qv_start
qv_expect_screen main_menu
pid=$(qv_pid)
tmux -L "$QV_SOCK" kill-server
qv_until qv_gone "$pid" ||
  { kill -KILL "$pid"; fail "the register outlived its terminal by $QV_CEILING s"; }

# The table: each signal to a register of its own, all at once, at the main menu.
signals=(HUP INT QUIT TERM USR1 USR2 PIPE ALRM VTALRM PROF XCPU IO PWR STKFLT
  RTMIN RTMIN+5 RTMAX-1 RTMAX SEGV ABRT BUS FPE ILL TRAP SYS XFSZ)
socks=()
cleanup_table() { for s in "${socks[@]}"; do tmux -L "$s" kill-server 2>/dev/null; done; }
trap 'cleanup_table; qv_cleanup' EXIT
for sig in "${signals[@]}"; do
  dir="$QV_DIR/$sig"
  mkdir -p "$dir"
  cp "$QV_DEMO/ITEMS.DAT" "$dir/"
  socks+=("$QV_SOCK-$sig")
  qv_start_in "$QV_SOCK-$sig" "$dir"
done
for sig in "${signals[@]}"; do
  QV_SOCK="$QV_SOCK-$sig" qv_expect_screen main_menu 30
  pid=$(qv_pid_on "$QV_SOCK-$sig")
  [ -n "$pid" ] || fail "SIG$sig: no register"
  kill -s "$sig" "$pid" || fail "SIG$sig: cannot send"
done
for sig in "${signals[@]}"; do
  dir="$QV_DIR/$sig"
  if [ "$sig" = XFSZ ]; then
    # A key after the signal: the sale menu shows only if the signal left the register going.
    tmux -L "$QV_SOCK-$sig" send-keys 1
    QV_SOCK="$QV_SOCK-$sig" qv_expect_screen sale_menu
    [ -s "$dir/.status" ] && fail "SIGXFSZ ended the register ($(cat "$dir/.status"))"
    continue
  fi
  want=$((128 + $(kill -l "$sig")))
  qv_until test -s "$dir/.status" || fail "SIG$sig did not end the register in $QV_CEILING s"
  [ "$(cat "$dir/.status")" = "$want" ] || fail "SIG$sig: status $(cat "$dir/.status"), not $want"
  qv_check_stty "$dir/.stty" "SIG$sig"
done
echo ok
