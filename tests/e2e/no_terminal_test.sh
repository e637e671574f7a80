#!/usr/bin/env bash
# Standard input or standard output not a terminal: status 10, the reason on standard error, and
# the terminal it was started from untouched (its modes, and not a byte on its screen).
. "$(dirname "$0")/lib.sh"
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"
cat >"$QV_DIR/run.sh" <<SCRIPT
stty -g > stty.before
printf 'in:'
'$QV_BIN' < /dev/null 2> err.in; echo \$? > status.in
printf ' out:'
'$QV_BIN' > out.txt 2> err.out; echo \$? > status.out
stty -g > stty.after
printf ' end'
SCRIPT
tmux -L "$QV_SOCK" -f /dev/null new-session -d -x 80 -y 25 -c "$QV_DIR" \
  "env TERM=xterm-256color LANG=$QV_LANG sh run.sh; echo 0 > '$QV_STATUS'; sleep 30"
qv_wait_exit >/dev/null
message="quintavo: standard input and output must be a terminal (the register needs an 80x25 terminal)"
for side in in out; do
  [ "$(cat "$QV_DIR/status.$side")" = 10 ] || fail "standard $side not a terminal: status $(cat "$QV_DIR/status.$side")"
  [ "$(cat "$QV_DIR/err.$side")" = "$message" ] || fail "standard $side not a terminal: said '$(cat "$QV_DIR/err.$side")'"
done
[ -s "$QV_DIR/out.txt" ] && fail "the register wrote to its standard output: $(od -c "$QV_DIR/out.txt")"
cmp -s "$QV_DIR/stty.before" "$QV_DIR/stty.after" || fail "the terminal's modes changed"
qv_expect_pane "in: out: end" "the shell's words alone: the register wrote on the terminal"
echo ok
