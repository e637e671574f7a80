#!/usr/bin/env bash
# Keys no screen takes: arrows, function keys, Esc and accented letters change nothing at the
# main menu and count as one wrong key at the exit lock; nor do a terminal's strings, whatever
# they hold. Delete takes a typed character back. A crash gives the terminal back.
. "$(dirname "$0")/lib.sh"
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"
tmux -L "$QV_SOCK" -f /dev/null new-session -d -x 80 -y 25 -c "$QV_DIR" \
  "env TERM=xterm-256color LANG=C.UTF-8 '$QV_BIN'; echo \$? > '$QV_STATUS'; stty -a > '$QV_DIR/.stty'; sleep 30"
qv_wait_for "Selection:"
sleep 3.2  # the power-up
menu=$(qv_screen)
qv_keys Up Down Left Right F1 F5 Home End PageUp Escape
qv_literal "é ü x"
sleep 0.5
[ "$(qv_screen)" = "$menu" ] || fail "the main menu changed"

# Terminal strings whose insides would be menu keys and the passcode: one key each, taken by none.
for string in $'\e]0;3'"$QV_PASSCODE"$'\a' $'\e]2;3'"$QV_PASSCODE"$'\e\\' $'\eP3'"$QV_PASSCODE"$'\e\\' \
  $'\e_3'"$QV_PASSCODE"$'\a' $'\e^3'"$QV_PASSCODE"$'\e\\' $'\eX3'"$QV_PASSCODE"$'\e\\' \
  $'\e[3'"$(printf '%040d' 0)"'~'; do
  qv_literal "$string"
done
sleep 1.5  # the exit lock, had it opened, would have asked and taken its key by now
[ -s "$QV_STATUS" ] && fail "a terminal string ended the register"
[ "$(qv_screen)" = "$menu" ] || fail "a terminal string changed the main menu"

# Delete in line input: "12", Delete, Enter looks up code 1.
qv_keys 1
qv_wait_for "3. Sale"
qv_keys 2
qv_wait_for "Enter Product Code:"
qv_literal 12
qv_keys DC Enter
qv_wait_for "$(sed -n 1p "$QV_DIR/ITEMS.DAT" | cut -c1-20)"
qv_screen | grep -qE "Enter Product Code: 1 +║" || fail "Delete did not take the 2 back"
qv_keys x
qv_wait_for "3. Sale"
qv_keys 1
qv_wait_for "Selection:"
menu=$(qv_screen)

# At the exit lock an arrow key is one wrong key: the buzz, then the main menu again.
qv_keys 3
qv_wait_for "Please enter code:"
sleep 1
qv_keys Up
qv_wait_for "Please enter code: *"
qv_wait_for "Selection:" 5
qv_screen | grep -q $'\e' && fail "an escape byte reached the screen"

# A crash (SIGSEGV) restores the terminal's modes before the register dies.
kill -SEGV "$(qv_pid)"
[ "$(qv_wait_exit)" = 139 ] || fail "status after SIGSEGV"
for _ in $(seq 50); do [ -s "$QV_DIR/.stty" ] && break; sleep 0.05; done
grep -qE '(^| )icanon( |$)' "$QV_DIR/.stty" || fail "terminal left without canonical input"
grep -qE '(^| )echo( |$)' "$QV_DIR/.stty" || fail "terminal left without echo"
echo ok
