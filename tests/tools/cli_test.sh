#!/usr/bin/env bash
# quintavo-items on the command line: exit statuses, what goes where, nothing half-written.
set -u
Q=${QV_ITEMS:?path of quintavo-items}
DEMO=${QV_DEMO:?the demo folder}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
status() { "$@" >"$T/out" 2>"$T/err"; echo $?; }

# check: clean, faulty, unreadable.
[ "$(cd "$DEMO" && status "$Q" check)" = 0 ] || fail "demo ITEMS.DAT is clean by default"
[ ! -s "$T/out" ] || fail "a clean file prints no problems"
printf '001 Milk 389\r\n' >"$T/short.dat"
[ "$(status "$Q" check "$T/short.dat")" = 1 ] || fail "a short line is a problem"
grep -q "^$T/short.dat:1: line is 12 characters" "$T/out" || fail "FILE:LINE: message, got $(cat "$T/out")"
[ "$(status "$Q" check "$T/missing.dat")" = 2 ] || fail "a missing file"
[ "$(status "$Q" check "$T")" = 2 ] || fail "a folder is no item file"
grep -q "not a regular file" "$T/err" || fail "why a folder cannot be read"
[ "$(status "$Q" check a b)" = 2 ] || fail "two files"
[ "$(status "$Q" check - <"$T/short.dat")" = 1 ] || fail "check - reads standard input"
grep -q "^standard input:1:" "$T/out" || fail "standard input named as such"

# build: to standard output, refusal writes nothing, -o replaces only when every row fits.
printf 'number,description,price\n1,Milk,3.89\n2,Eggs,459\n' >"$T/good.csv"
[ "$(status "$Q" build "$T/good.csv")" = 0 ] || fail "build a good CSV"
[ "$(wc -l <"$T/out")" = 2 ] || fail "two item lines"
[ "$(status "$Q" build <"$T/good.csv")" = 0 ] || fail "build from standard input"
printf '1,Milk,3.89\n2,Eggs,-4\n' >"$T/bad.csv"
[ "$(status "$Q" build "$T/bad.csv")" = 1 ] || fail "a refused row"
[ ! -s "$T/out" ] || fail "nothing on standard output after a refusal"
grep -q "bad.csv:2: price '-4' is negative" "$T/err" || fail "refusal names the line, got $(cat "$T/err")"
cp "$DEMO/ITEMS.DAT" "$T/ITEMS.DAT"
[ "$(status "$Q" build -o "$T/ITEMS.DAT" "$T/bad.csv")" = 1 ] || fail "-o with a refused row"
cmp -s "$DEMO/ITEMS.DAT" "$T/ITEMS.DAT" || fail "-o left the old item file as it was"
[ "$(status "$Q" build -o "$T/ITEMS.DAT" "$T/good.csv")" = 0 ] || fail "-o with good rows"
[ "$(status "$Q" check "$T/ITEMS.DAT")" = 0 ] || fail "the built file passes the check"
[ "$(ls "$T" | grep -c 'ITEMS.DAT.')" = 0 ] || fail "no temporary file left behind"

# help and usage.
[ "$(status "$Q" --help)" = 0 ] && grep -q "line number is the product code" "$T/out" || fail "--help"
[ "$(status "$Q" build --help)" = 0 ] && grep -q "product code is n" "$T/out" || fail "build --help"
[ "$(status "$Q" check --help)" = 0 ] && grep -q "Exit status" "$T/out" || fail "check --help"
[ "$(status "$Q")" = 2 ] || fail "no command"
[ "$(status "$Q" frobnicate)" = 2 ] || fail "unknown command"
echo ok
