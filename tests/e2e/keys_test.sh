#!/usr/bin/env bash
# Keys no screen takes: arrows, function keys, Esc and accented letters change nothing at the
# main menu and count as one wrong key at the exit lock; nor do a terminal's strings, whatever
# they hold and however they are introduced. Delete takes a typed character back. A crash gives the terminal back.
. "$(dirname "$0")/lib.sh"
{  # the headless lookup tests' item file
  qv_item 1 "Whole milk, 1 gallon" 389
  qv_item 2 "Large brown eggs, dozen" 459
  qv_item 3 "Cash register, deluxe" 123456791
} >"$QV_DIR/ITEMS.DAT"
tmux -L "$QV_SOCK" -f /dev/null new-session -d -x 80 -y 25 -c "$QV_DIR" \
  "env TERM=xterm-256color LANG=$QV_LANG '$QV_BIN'; echo \$? > '$QV_STATUS'; stty -a > '$QV_DIR/.stty'; sleep 30"
qv_expect_screen main_menu
qv_keys Up Down Left Right F1 F5 Home End PageUp Escape
qv_literal "é ü x"
# They changed nothing: the key after them is the main menu's 1, as keys are read in order.
qv_keys 1
qv_expect_screen sale_menu
qv_keys 1
qv_expect_screen main_menu_after_sale

# Terminal strings whose insides would be menu keys and the passcode: one key each, taken by none.
for string in $'\e]0;3'"$QV_PASSCODE"$'\a' $'\e]2;3'"$QV_PASSCODE"$'\e\\' $'\eP3'"$QV_PASSCODE"$'\e\\' \
  $'\e_3'"$QV_PASSCODE"$'\a' $'\e^3'"$QV_PASSCODE"$'\e\\' $'\eX3'"$QV_PASSCODE"$'\e\\' \
  $'\e[3'"$(printf '%040d' 0)"'~'; do
  qv_literal "$string"
done
# The same with eight-bit introducers and ST: C1 bytes (printf '\x9d30\x9c' typed at the menu)
# and their UTF-8 characters.
for c1 in 9d 90 98 9e 9f; do
  qv_literal "$(printf "\\x$c1")3$QV_PASSCODE$(printf '\x9c')"
  qv_literal "$(printf "\\xc2\\x$c1")3$QV_PASSCODE$(printf '\xc2\x9c')"
done
qv_literal "$(printf '\x9b')3$QV_PASSCODE~"
qv_literal "$(printf '\xc2\x9b')3;$QV_PASSCODE~"
# The sale menu after them: every string was read, none opened the exit lock, and the key after
# them was the main menu's.
qv_keys 1
qv_expect_screen sale_menu
[ -s "$QV_STATUS" ] && fail "a terminal string ended the register"

# Delete in line input: "23", Delete, Enter looks up code 2.
qv_keys 2
qv_wait_for "Enter Product Code:"
qv_literal 23
qv_keys DC Enter
qv_expect_screen lookup_found
qv_keys x
qv_expect_screen sale_menu
qv_keys 1
qv_expect_screen main_menu_after_sale

# At the exit lock an arrow key is one wrong key: the buzz, then the main menu again.
qv_keys 3
qv_expect_screen exit_lock_prompt
qv_keys Up
qv_wait_for "Please enter code: *"
qv_expect_screen main_menu_after_exit_lock
qv_screen | grep -q $'\e' && fail "an escape byte reached the screen"

# A crash (SIGSEGV) restores the terminal's modes before the register dies.
kill -SEGV "$(qv_pid)"
[ "$(qv_wait_exit)" = 139 ] || fail "status after SIGSEGV"
qv_check_stty "$QV_DIR/.stty" "SIGSEGV"
echo ok
