#!/usr/bin/env bash
# Paging through a 30-line item file: 23 lines, the pause, then the last 7, then the main menu.
. "$(dirname "$0")/lib.sh"
for i in $(seq 1 30); do printf '%03d %-49s %9d\r\n' "$i" "Shelf item $i" $((100 * i)); done >"$QV_DIR/ITEMS.DAT"
qv_start
qv_wait_for "Selection:"
qv_keys 2
qv_wait_for "--PAUSE--"
screen=$(qv_screen)
[ "$(sed -n 1p <<<"$screen")" = "$(printf '%03d %-49s %9d' 1 "Shelf item 1" 100)" ] || fail "row 1"
[ "$(sed -n 23p <<<"$screen")" = "$(printf '%03d %-49s %9d' 23 "Shelf item 23" 2300)" ] || fail "row 23"
[ "$(sed -n 24p <<<"$screen")" = "--PAUSE--" ] || fail "row 24"
qv_keys x
qv_wait_for "030 Shelf item 30"
sleep 0.5
screen=$(qv_screen)
[ "$(grep -c -- '--PAUSE--' <<<"$screen")" = 2 ] || fail "two pauses on the screen"
[ "$(sed -n 25p <<<"$screen")" = "--PAUSE--" ] || fail "second pause on row 25"
qv_keys x
qv_leave
echo ok
