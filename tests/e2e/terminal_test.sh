#!/usr/bin/env bash
# A terminal too small shows the notice; grown to 80x25 it shows the register. Keys typed during
# the power-up reach the main menu in order, the passcode too.
. "$(dirname "$0")/lib.sh"
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"
qv_start 70 20
qv_expect_pane "Quintavo needs a terminal of at least 80 columns and 25 rows.
This one has 70 columns and 20 rows.
Make the window larger (or the font smaller); the register comes back
by itself." "the notice, wrapped at a blank to 70 columns"
tmux -L "$QV_SOCK" resize-window -x 80 -y 25
qv_wait_for "Powering Up Main System Software"
# Typed ahead while the power-up plays: into the sale menu, then "Quit" back to the main menu,
# then the exit lock and its passcode.
qv_keys 1 1 3
qv_literal "$QV_PASSCODE"
[ "$(qv_wait_exit 20)" = 0 ] || fail "exit status"
qv_expect_screen exiting
echo ok
