#!/usr/bin/env bash
# The owner's page in a real browser: headless Chromium, driven over WebDriver, loads the page
# of a day rung up on the register and reads back the takings, the counts and the chart's bars,
# which must be the text report's; no console error; the figures there with scripts off; a
# screenshot at 1280x800 and one at 390x844; a sale archived meanwhile shows without a reload.
. "$(dirname "$0")/../e2e/lib.sh"
QV_SALES=${QV_SALES:?path of quintavo-sales}
QV_SHOTS=${QV_SHOTS:?folder for the screenshots}
export LC_ALL=C.UTF-8
# One zone for the register, the reports and the page. The page is of the day the sales are rung
# up on (their journals' stamps, the system's clock), so the run must not cross a midnight: one
# due within half its time limit (a run takes seconds) is waited for first.
export TZ=UTC
left=$((86400 - $(date +%s) % 86400))
((left > 120)) || sleep "$left"

die() {
  echo "FAIL: $*" >&2
  exit 1
}
CHROMIUM=$(command -v chromium) || die "chromium is missing (tools/deps test installs it)"
DRIVER=$(command -v chromedriver) || die "chromedriver is missing: the chromium-driver package (tools/deps test installs it)"
command -v jq >/dev/null || die "jq is missing (tools/deps test installs it)"
command -v curl >/dev/null || die "curl is missing (tools/deps test installs it)"
command -v w3m >/dev/null || die "w3m is missing (tools/deps test installs it)"

# The lane's folder is named as a shop would name it, for the page's heading.
scratch=$QV_DIR
QV_DIR=$scratch/front
mkdir "$QV_DIR"

server_pid= driver_pid= sessions=()
cleanup() {
  local s
  for s in "${sessions[@]}"; do wd DELETE "/session/$s" >/dev/null 2>&1; done
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null
  wait 2>/dev/null
  qv_cleanup
  rm -rf "$scratch"
}
trap cleanup EXIT

# --- The archive: a day rung up on the register, as a cashier would. ------------------------
# An item whose description holds markup, for the page to show as text.
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"
qv_item 49 '<b>Tea</b> & "biscuits"' 350 >>"$QV_DIR/ITEMS.DAT"

# One sale from the sale menu: its items, the total shown or not, back to the sale menu. A
# new sale begun and left empty after it archives it whichever way this register archives
# (when a sale ends, or when the next one starts).
sale() {
  local totalled=$1
  shift
  qv_keys 3
  qv_expect_screen sale_screen
  qv_add_items "$@"
  if [ "$totalled" = total ]; then
    qv_keys 2
    qv_wait_for "Total."
    qv_keys x
    qv_wait_for "1. Continue/Add"
  fi
  qv_keys 3
  qv_expect_screen sale_menu
  qv_keys 3
  qv_expect_screen sale_screen
  qv_keys 3
  qv_expect_screen sale_menu
}

qv_start
qv_expect_screen main_menu
qv_keys 1
qv_expect_screen sale_menu
sale total 3 28 5
sale total 7 49 9 9
sale open 11 12
sale total 20

day=$(date +%F)
text=$(cd "$QV_DIR" && "$QV_SALES" report --day "$day") || die "report: $text"
echo "$text"

# --- The server and the browser. -------------------------------------------------------------
out=$QV_DIR/.serve
(cd "$QV_DIR" && exec "$QV_SALES" serve --listen 127.0.0.1:0 .) >"$out" 2>&1 &
server_pid=$!
qv_until grep -q 'http://' "$out" || die "the page's server did not start in $QV_CEILING s"
port=$(grep -o '127\.0\.0\.1:[0-9]\+' "$out" | cut -d: -f2)
[ -n "$port" ] || die "serve did not start: $(cat "$out")"
base=http://127.0.0.1:$port

wd_port=$((20000 + RANDOM % 20000))
"$DRIVER" --port="$wd_port" >"$QV_DIR/.driver" 2>&1 &
driver_pid=$!
wd() {
  curl --noproxy '*' -s -X "$1" -H 'Content-Type: application/json' ${3:+-d "$3"} \
    "http://127.0.0.1:$wd_port$2"
}
driver_ready() { wd GET /status | jq -e .value.ready >/dev/null 2>&1; }
qv_until driver_ready || die "ChromeDriver was not ready in $QV_CEILING s"

flags='"--headless","--disable-gpu","--disable-quic","--no-first-run","--disable-background-networking","--disable-component-update","--disable-sync"'
[ "$(id -u)" = 0 ] && flags+=',"--no-sandbox"'
# A session of its own, a new empty profile; EXTRA is more of goog:chromeOptions.
open_session() {
  local profile extra=${1:-}
  profile=$(mktemp -d -p "$QV_DIR")
  wd POST /session "{\"capabilities\":{\"alwaysMatch\":{\"browserName\":\"chrome\",
    \"goog:loggingPrefs\":{\"browser\":\"ALL\"},
    \"goog:chromeOptions\":{\"binary\":\"$CHROMIUM\",\"args\":[$flags,\"--user-data-dir=$profile\"]$extra}}}}" |
    jq -r '.value.sessionId // empty'
}
# The session's id in $session, kept for the cleanup.
start_session() {
  session=$(open_session "${1:-}")
  [ -n "$session" ] || die "chromium did not start under chromedriver: $(tail -5 "$QV_DIR/.driver")"
  sessions+=("$session")
}
go() { wd POST "/session/$1/url" "{\"url\":\"$2\"}" >/dev/null; }
js() {
  wd POST "/session/$1/execute/sync" "$(jq -nc --arg s "$2" '{script:$s,args:[]}')" | jq -r .value
}
shot() { wd GET "/session/$1/screenshot" | jq -r .value | base64 -d >"$2"; }
console_errors() {
  wd POST "/session/$1/se/log" '{"type":"browser"}' | jq -r '.value[]? | select(.level=="SEVERE") | .message'
}

start_session
desk=$session
wd POST "/session/$desk/window/rect" '{"width":1280,"height":800}' >/dev/null
go "$desk" "$base/day/$day"

# --- The page's figures against the text report's. -------------------------------------------
page_takings=$(js "$desk" "return document.getElementById('takings').textContent")
page_totalled=$(js "$desk" "return document.getElementById('totalled').textContent")
page_items=$(js "$desk" "return document.getElementById('items-sold').textContent")
page_open=$(js "$desk" "return document.getElementById('not-totalled-count').textContent")
page_bars=$(js "$desk" "return Array.from(document.querySelectorAll('svg rect.bar')).map(b => b.dataset.hour + ' ' + b.dataset.sales + ' ' + (b.dataset.cents / 100).toFixed(2)).join('\n')")
echo "page: takings $page_takings, $page_totalled totalled, $page_items items, $page_open not totalled"
echo "page's bars:"
echo "$page_bars"

# The text report's figures, each from its own line.
figure() { sed -n -E "s/^$1 +([0-9.]+)\$/\\1/p" <<<"$text" | head -1; }
[ "$page_takings" = "$(figure Takings)" ] || die "takings: page $page_takings, text report $(figure Takings)"
[ "$page_totalled" = "$(figure '  totalled')" ] || die "sales totalled: page $page_totalled"
[ "$page_items" = "$(figure 'Items sold')" ] || die "items sold: page $page_items"
[ "$page_open" = "$(figure '  not totalled, not in the takings')" ] || die "not totalled: page $page_open"
[ "$page_takings" = 45.53 ] || die "the day rung up took 45.53, the page shows $page_takings"
# Each bar is an hour's row of the text report: the hour, the count of sales, the amount.
while read -r hour sales cents; do
  [ -n "$hour" ] || continue
  grep -qE "^ +0?$hour +$sales +$cents( |\$)" <<<"$text" ||
    die "hour $hour: a bar of $sales sales, $cents, not in the text report"
done <<<"$page_bars"
[ -n "$page_bars" ] || die "no bars in the chart"

# The item file's markup shown as text, never as markup.
tea=$(js "$desk" "return Array.from(document.querySelectorAll('#items td')).map(t => t.textContent).filter(t => t.includes('Tea')).join('|')")
[ "$tea" = '<b>Tea</b> & "biscuits"' ] || die "the description shows as '$tea'"
[ "$(js "$desk" "return document.querySelectorAll('#items b').length")" = 0 ] || die "markup from the item file reached the page"

[ "$(js "$desk" "return document.documentElement.dataset.live || 'off'")" = on ] ||
  die "the page's script did not run"
errors=$(console_errors "$desk")
[ -z "$errors" ] || die "console errors: $errors"
shot "$desk" "$QV_SHOTS/web-1280x800.png"

# --- Live: a sale archived while the page is open shows without a reload. ---------------------
before=$page_takings
js "$desk" "document.getElementById('takings').dataset.seen = 'old'; return 1" >/dev/null
started=$(date +%s%N)
sale total 1
archived=$(date +%s%N)
now=$before
takings_moved() {
  now=$(js "$desk" "return document.getElementById('takings').textContent")
  [ "$now" != "$before" ]
}
qv_until takings_moved
shown=$(date +%s%N)
[ "$now" = 49.42 ] || die "after a sale of 3.89 the page shows $now (was $before)"
[ "$(js "$desk" "return document.getElementById('takings').dataset.seen || 'new'")" = new ] ||
  die "the takings did not come from a new report"
[ "$(js "$desk" "return performance.getEntriesByType('navigation').length")" = 1 ] ||
  die "the page was loaded again"
echo "live: the new sale shown $(((shown - archived) / 1000000)) ms after the register was back at the sale menu, $(((shown - started) / 1000000)) ms after its first key"
errors=$(console_errors "$desk")
[ -z "$errors" ] || die "console errors: $errors"
wd DELETE "/session/$desk" >/dev/null

# --- A phone, 390 px wide. -------------------------------------------------------------------
start_session ',"mobileEmulation":{"deviceMetrics":{"width":390,"height":844,"pixelRatio":2}}'
phone=$session
go "$phone" "$base/day/$day"
wide=$(js "$phone" "return document.documentElement.scrollWidth")
[ "$wide" -le 390 ] || die "the page is $wide px wide on a 390 px phone"
[ "$(js "$phone" "return document.getElementById('takings').textContent")" = 49.42 ] || die "phone: takings"
chart=$(js "$phone" "return Math.round(document.querySelector('svg.chart').getBoundingClientRect().width)")
echo "phone: the page is $wide px wide, the chart $chart px"
shot "$phone" "$QV_SHOTS/web-390x844.png"
wd DELETE "/session/$phone" >/dev/null

# --- Scripts off: the figures are in the page as served. -------------------------------------
start_session ',"prefs":{"profile.managed_default_content_settings.javascript":2}'
off=$session
go "$off" "$base/day/$day"
[ "$(js "$off" "return document.getElementById('takings').textContent")" = 49.42 ] ||
  die "with scripts off the takings are not there"
[ "$(js "$off" "return document.querySelectorAll('svg rect.bar').length")" = "$(wc -l <<<"$page_bars")" ] ||
  die "with scripts off the chart is not there"
# The page's script marks the page live when it runs: here it did not.
[ "$(js "$off" "return document.documentElement.dataset.live || 'off'")" = off ] ||
  die "the page's script ran with scripts off"
wd DELETE "/session/$off" >/dev/null

# --- A text browser: the figures and the hours as text. ---------------------------------------
plain=$(w3m -o use_proxy=0 -cols 80 -dump "$base/day/$day") || die "w3m could not read the page"
grep -qx '49.42' <<<"$plain" || die "the text browser shows no takings: $plain"
text=$(cd "$QV_DIR" && "$QV_SALES" report --day "$day") || die "report: $text"
# Each hour of the text report, "HH  SALES  AMOUNT  bar", is a row "HH:00 SALES AMOUNT" there.
hours=0
while read -r hour sales cents _; do
  grep -qE "^ *$hour:00 +$sales +$cents\$" <<<"$plain" ||
    die "the text browser lacks the hour $hour ($sales sales, $cents): $plain"
  hours=$((hours + 1))
done < <(sed -n '/^Takings by hour/,/^$/p' <<<"$text" | grep -E '^ +[0-9]{2} +[0-9]+ +[0-9.]+')
[ "$hours" -gt 0 ] || die "no hour in the text report: $text"
grep -qF '<b>Tea</b> & "biscuits"' <<<"$plain" || die "the text browser shows the description otherwise"

# --- The downloads: the text tool's exports, byte for byte. -----------------------------------
for kind in items sales days; do
  opt=
  [ $kind = items ] || opt=--$kind
  want=$(cd "$QV_DIR" && "$QV_SALES" export --csv $opt --day "$day" | od -c) || die "export $kind"
  got=$(curl --noproxy '*' -s "$base/day/$day/export/$kind.csv" | od -c)
  [ "$got" = "$want" ] || die "the page's $kind.csv is not the export's"
done

echo "browser: all checks passed; screenshots in $QV_SHOTS"
