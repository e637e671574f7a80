#!/usr/bin/env bash
# Every sale kept: a sale totalled, a sale left without its total when the register is killed,
# and what quintavo-sales shows of them afterwards in that folder.
. "$(dirname "$0")/lib.sh"
QV_SALES=${QV_SALES:?path of quintavo-sales}
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"
# One zone for the register, the reports and the days this test names. A sale's day is its last
# item's, which the system's clock stamps on the journal; the test may run across a midnight, so
# a day it expects is one from its start to its check.
export TZ=UTC
first_day=$(date +%F)

qv_start
qv_new_sale
qv_add_items 3 28 5
qv_keys 2
qv_wait_for "Total."
qv_screen | grep -qF "    Total.............................................23.27" || fail "first total"
qv_keys x
qv_wait_for "1. Continue/Add"
qv_keys 3
qv_expect_screen sale_menu
qv_keys 3  # a new sale: the first goes to the archive
qv_expect_screen sale_screen
qv_add_items 7 9
qv_kill
[ -s "$QV_DIR/TEMP.DAT" ] || fail "the killed register's sale is still in TEMP.DAT"

qv_restart
qv_start
qv_new_sale  # the sale left when the register was killed goes to the archive
qv_add_items 11  # still open when the report runs
qv_keys 3
qv_expect_screen sale_menu
qv_keys 1
qv_expect_screen main_menu_after_sale
qv_leave

cd "$QV_DIR" || fail "no folder"
report=$(LC_ALL=C "$QV_SALES" report) || fail "report status $?: $report"
want_line() { grep -qE -- "$1" <<<"$report" || { echo "$report" >&2; fail "report lacks /$1/"; }; }
want_line "^Quintavo sales: the open period \(since the last closing\)\$"
want_line '^Times in .*; printed [0-9-]{10} [0-9:]{5}$'
want_line '^Sales +3$'
want_line '^  totalled +1$'
want_line '^  not totalled, not in the takings +2$'
want_line '^Items sold +3$'
want_line '^Takings +23\.27$'
want_line '^Not totalled, not in the takings: 2 sales, 3 items, 11\.77$'
want_line '^    007  Bananas, per bunch +1\.79$'
want_line '^    009  Navel oranges, 4 lb bag +6\.49$'
want_line '^    011  Yellow onions, 3 lb bag +3\.49$'
want_line '^  003  Sourdough bread loaf +5\.49 +1 +5\.49$'
want_line '^  005  Cheddar cheese, sharp, 8 oz +4\.79 +1 +4\.79$'
want_line '^  028  Atlantic salmon fillet, per lb +12\.99 +1 +12\.99$'
grep -q "a sale is open" <<<"$report" && fail "the ended sale is counted, not open: $report"
for code in 003 005 007 009 011 028; do
  [ "$(grep -c "  $code  " <<<"$report")" = 1 ] || fail "item $code shown $(grep -c "  $code  " <<<"$report") times"
done
while IFS= read -r l; do
  [ "$(printf '%s' "$l" | wc -m)" -le 80 ] || fail "wider than 80 columns: '$l'"
done <<<"$report"

csv=$("$QV_SALES" export --csv | tr -d '\r') || fail "export status $?"
[ "$(wc -l <<<"$csv")" = 7 ] || fail "a header and six items, got: $csv"
lane=$(basename "$QV_DIR")
days="($first_day|$(date +%F))"
for row in '1,1,"003","Sourdough bread loaf",5.49,549,yes' '1,2,"028","Atlantic salmon fillet, per lb",12.99,1299,yes' \
  '1,3,"005","Cheddar cheese, sharp, 8 oz",4.79,479,yes' '2,1,"007","Bananas, per bunch",1.79,179,no' \
  '2,2,"009","Navel oranges, 4 lb bag",6.49,649,no' '3,1,"011","Yellow onions, 3 lb bag",3.49,349,no'; do
  sale=${row%%,*}
  rest=${row#*,}
  [ "$(grep -cE "^\"$lane\",$sale,$days,[0-9:]{8},0,$(sed 's/[.]/[.]/g' <<<"$rest")\$" <<<"$csv")" = 1 ] ||
    fail "row '$row' not once in: $csv"
done

# Killed on the total screen: the mark on the disk keeps the sale totalled at the next new sale.
qv_restart
qv_start
qv_new_sale
qv_add_items 3
qv_keys 2
qv_wait_for "Total."
qv_kill
qv_restart
qv_start
qv_new_sale
qv_keys 3
qv_expect_screen sale_menu
qv_keys 1
qv_expect_screen main_menu_after_sale
qv_leave
report=$(LC_ALL=C "$QV_SALES" report --from "$first_day" --to "$(date +%F)") ||
  fail "report status $?: $report"
want_line '^  totalled +2$'
want_line '^Takings +28\.76$'
echo ok
