#!/usr/bin/env bash
# The register with a network printer stand-in on 127.0.0.1, in tmux at 80x25: the drawer's
# pulse at the total, the receipt when the sale ends, then the same with the printer switched
# off (every screen as always, the receipt printed once it is back, once), and the reprint.
. "$(dirname "$0")/../e2e/lib.sh"
QV_STAND_IN=${QV_STAND_IN:?path of printer_stand_in}
QV_SALES=${QV_SALES:?path of quintavo-sales}

{
  qv_item 1 "Coffee beans 1kg" 1299
  qv_item 2 "$(printf 'Caf\x82 cr\x8ame \xcd\xcd')" 450  # code page 437, as the item file holds it
  qv_item 3 "$(printf 'Tea \x1bp0\x19\xfa cut')" 5  # a drawer pulse (ESC p 48 25 250) in a description
} >"$QV_DIR/ITEMS.DAT"

"$QV_STAND_IN" serve "$QV_DIR/port" "$QV_DIR/paper" &
stand_in=$!
trap 'kill $stand_in 2>/dev/null; qv_cleanup' EXIT
qv_until test -s "$QV_DIR/port" || fail "the printer stand-in did not start"
cat >"$QV_DIR/site.conf" <<CONF
printer = tcp://127.0.0.1:$(cat "$QV_DIR/port")
receipt_width = 42
receipt_header = Corvantis Inc.
receipt_header = 12 Harbour Road
receipt_footer = Thank you!
drawer = yes
CONF
chmod 0644 "$QV_DIR/site.conf"  # writable by its owner alone, whatever the umask
QV_BIN_SITE="$QV_BIN"
QV_BIN="$QV_BIN_SITE' '$QV_DIR/site.conf"  # qv_start quotes the program: the file rides inside

paper() { "$QV_STAND_IN" decode "$QV_DIR/paper"; }
shows() { [ "$(paper | grep -cxF -- "$1")" -ge "$2" ]; }
# Waits until the decoded paper shows LINE COUNT times.
paper_has() {
  local line=$1 count=${2:-1}
  qv_until shows "$line" "$count" && return 0
  paper >&2
  fail "the paper never showed '$line' $count times (waited $QV_CEILING s)"
}
# The owner's report names COUNT receipts kept, not yet printed.
kept() { "$QV_SALES" report "$QV_DIR" 2>/dev/null | grep -qF "Receipts not yet printed: $1 "; }

# A sale of the three items, its total, "3": the screens are the register's own all along.
sell() {
  qv_keys 3
  qv_expect_screen sale_screen
  qv_add_items 1 2 3
  qv_keys 2
  qv_wait_for "Total."
  qv_screen | grep -qF "    Total.............................................17.54" || fail "total"
}

qv_start
qv_expect_screen main_menu
qv_keys 1
qv_expect_screen sale_menu
sell
paper_has "[pulse 0 25 250]"
paper | grep -qF "Coffee" && fail "a receipt printed before the sale ended"
qv_keys x
qv_wait_for "1. Continue/Add"
qv_keys 3
qv_expect_screen sale_menu
paper_has "[cut 1]"

expected='              Corvantis Inc.
             12 Harbour Road

Lane '"$(basename "$QV_DIR")"'
------------------------------------------
001 Coffee beans 1kg                 12.99
002 Café crème ══                     4.50
003 Tea ?p0?· cut                     0.05
------------------------------------------
TOTAL                                17.54

                Thank you!'
got=$(paper | grep -v '^\[' | grep -vE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}$' |
  sed -E 's/^(Lane [^ ]*) +Sale [0-9]+$/\1/')
[ "$got" = "$expected" ] || { printf '%s\n---\n%s\n' "$got" "$expected" >&2; fail "the receipt"; }
[ "$(paper | grep -c '^\[pulse')" = 1 ] || fail "one pulse: the description's ESC p stayed text"
paper | grep -q '^\[unknown' && fail "a control byte reached the printer"

# The printer switched off: the same sale, every screen as always; the receipt waits.
kill -USR1 $stand_in
sell
qv_keys x
qv_wait_for "1. Continue/Add"
qv_keys 3
qv_expect_screen sale_menu
qv_keys 1
qv_expect_screen main_menu_after_sale
qv_until kept 1 || fail "the receipt made with the printer off was not kept (waited $QV_CEILING s)"
[ "$(paper | grep -cxF '[cut 1]')" = 1 ] || fail "a receipt printed with the printer off"
kill -USR2 $stand_in
paper_has "[cut 1]" 2
qv_leave
# Ended, the stand-in has read every connection the register made to its end: all of it is on
# the paper.
kill -TERM $stand_in
wait $stand_in || fail "the printer stand-in still had a connection open a minute after the end"
[ "$(paper | grep -cxF '[cut 1]')" = 2 ] || fail "the second receipt printed more than once"
[ "$(paper | grep -c '^\[pulse')" = 1 ] || fail "the drawer opened when the printer came back"

# The owner's reprint, as text: marked as a copy.
cd "$QV_DIR" || fail "no folder"
text=$("$QV_SALES" receipt 1 --text) || fail "receipt --text status $?"
grep -qF '*** COPY ***' <<<"$text" || fail "the reprint is not marked as a copy: $text"
grep -qF '002 Café crème ══' <<<"$text" || fail "the reprint's text: $text"
"$QV_SALES" receipt 99 --text 2>/dev/null && fail "a sale that is not there"
echo "ok"
