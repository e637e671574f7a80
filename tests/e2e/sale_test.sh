#!/usr/bin/env bash
# A sale in a real terminal, screen by screen as the headless sale tests see it (their item
# file, their keys), with the journal's bytes; then a second sale typed ahead in one go.
. "$(dirname "$0")/lib.sh"
{
  qv_item 1 "Whole milk, 1 gallon" 389
  qv_item 2 "Large brown eggs, dozen" 459
  qv_item 3 "Sourdough bread loaf" 549
} >"$QV_DIR/ITEMS.DAT"
qv_start
qv_new_sale
qv_keys 1
qv_expect_screen add_item_asking
qv_literal $'2\r'
qv_expect_screen add_item_shown
qv_literal $'k17\r'
qv_expect_screen add_item_not_found
qv_literal k2
qv_expect_screen sale_total
[ "$(od -An -c "$QV_DIR/TEMP.DAT")" = "$(sed -n 2p "$QV_DIR/ITEMS.DAT" | od -An -c)" ] ||
  fail "TEMP.DAT holds $(cat -A "$QV_DIR/TEMP.DAT")"

# Back to the sale menu, a new sale, items 3 and 1, the total: keys typed while the chirps and
# the searching dots run are kept in order.
qv_literal k33
qv_expect_screen sale_screen
qv_literal $'13\rk11\rk2'
qv_wait_for "    Total.............................................9.38"
[ "$(od -An -c "$QV_DIR/TEMP.DAT")" = "$({ sed -n 3p "$QV_DIR/ITEMS.DAT"; sed -n 1p "$QV_DIR/ITEMS.DAT"; } | od -An -c)" ] ||
  fail "TEMP.DAT holds $(cat -A "$QV_DIR/TEMP.DAT")"
qv_literal k3
qv_expect_screen sale_menu
qv_keys 1
qv_expect_screen main_menu_after_sale
qv_leave
echo ok
