#!/usr/bin/env bash
# Paging through a 30-line item file (the headless listing tests' file): 23 lines, the pause,
# then the last 7, then the main menu.
. "$(dirname "$0")/lib.sh"
for i in $(seq 1 30); do qv_item "$i" "Item number $i" $((100 + i)); done >"$QV_DIR/ITEMS.DAT"
qv_start
qv_expect_screen main_menu
qv_keys 2
qv_expect_screen listing_first_page
qv_keys x
qv_expect_screen listing_second_page
qv_keys x
qv_expect_screen main_menu_after_listing
qv_leave
echo ok
