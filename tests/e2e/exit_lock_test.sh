#!/usr/bin/env bash
# The main menu as a cashier sees it, then the exit lock: status 0, the farewell left on screen.
. "$(dirname "$0")/lib.sh"
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"
qv_start
qv_wait_for "Selection:"
screen=$(qv_screen)
for text in "Q - T - V     Quintavo      v1.00" "Corvantis Inc." "1. Point of Sales" \
  "2. Display Inventory List" "3. Quit" "╔═══" "╚═══"; do
  grep -qF -- "$text" <<<"$screen" || fail "main menu lacks '$text'"
done
row19=$(sed -n 19p <<<"$screen")
[[ "$row19" == " ║          Selection:"* ]] || fail "row 19 is '$row19'"

qv_keys 3
qv_wait_for "Please enter code:"
sleep 1  # the prompt is typed out a character at a time
qv_literal "$QV_PASSCODE"
status=$(qv_wait_exit)
[ "$status" = 0 ] || fail "exit status $status, expected 0"
row3=$(qv_screen | sed -n 3p)
[ "$row3" = "                Exiting.............." ] || fail "row 3 after the end is '$row3'"
echo "ok"
