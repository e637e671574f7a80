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
printf 'number,description,price\n1,Milk,3.89\n2,Eggs,4.59\n' >"$T/good.csv"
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
# good.csv's codes 1 and 2 sell other items than the demo's: refused until the owner says so.
[ "$(status "$Q" build -o "$T/ITEMS.DAT" "$T/good.csv")" = 1 ] || fail "-o over other items"
grep -q "code 1 would sell another item: '001 Milk', was '001 Whole milk, 1 gallon'" "$T/err" ||
  fail "the moved code named, got $(cat "$T/err")"
grep -q "2 codes sell another item than in $T/ITEMS.DAT, nothing written" "$T/err" || fail "moved: count"
cmp -s "$DEMO/ITEMS.DAT" "$T/ITEMS.DAT" || fail "moved codes: the old item file kept"
[ "$(status "$Q" build --moved-codes-ok -o "$T/ITEMS.DAT" "$T/good.csv")" = 0 ] || fail "-o with good rows"
grep -q "code 3 sells no item now, was '003 Sourdough bread loaf'" "$T/err" || fail "gone codes said, got $(cat "$T/err")"
[ "$(status "$Q" check "$T/ITEMS.DAT")" = 0 ] || fail "the built file passes the check"
[ "$(ls "$T" | grep -c 'ITEMS.DAT.')" = 0 ] || fail "no temporary file left behind"

# The old item file is never lost to a CSV that holds no items, unless asked for.
cp "$DEMO/ITEMS.DAT" "$T/ITEMS.DAT"
for csv in '' 'number,description,price\n' '\n\n'; do
  printf "$csv" >"$T/empty.csv"
  [ "$(status "$Q" build -o "$T/ITEMS.DAT" "$T/empty.csv")" = 1 ] || fail "no items: refused ($csv)"
  grep -q "holds no items, nothing written" "$T/err" || fail "no items: says so, got $(cat "$T/err")"
  cmp -s "$DEMO/ITEMS.DAT" "$T/ITEMS.DAT" || fail "no items: the old item file kept ($csv)"
done
[ "$(status "$Q" build --allow-empty -o "$T/ITEMS.DAT" "$T/empty.csv")" = 0 ] || fail "--allow-empty"
[ ! -s "$T/ITEMS.DAT" ] || fail "--allow-empty writes an item file without items"

# Whole numbers beside decimals wait for a unit; the range built is shown.
printf '1,Milk,2\n2,Bread,1.49\n' >"$T/mixed.csv"
[ "$(status "$Q" build "$T/mixed.csv")" = 1 ] || fail "mixed prices refused"
grep -q -- "--dollars (2 is 2.00) or --cents (2 is 0.02)" "$T/err" || fail "mixed: how to choose"
[ ! -s "$T/out" ] || fail "mixed: nothing written"
[ "$(status "$Q" build --dollars "$T/mixed.csv")" = 0 ] || fail "--dollars"
grep -q "2 items written, codes 1 to 2, prices 1.49 to 2.00" "$T/err" || fail "range, got $(cat "$T/err")"
[ "$(status "$Q" build --cents "$T/mixed.csv")" = 0 ] || fail "--cents"
grep -q "prices 0.02 to 1.49" "$T/err" || fail "--cents range, got $(cat "$T/err")"
[ "$(status "$Q" build --cents --dollars "$T/mixed.csv")" = 2 ] || fail "--cents and --dollars"
"$Q" build -o "$T/ITEMS.DAT" "$T/good.csv" 2>/dev/null
[ "$(status "$Q" check "$T/ITEMS.DAT")" = 0 ] && grep -q "2 lines, no problems, prices 3.89 to 4.59" "$T/err" ||
  fail "check shows the range, got $(cat "$T/err")"

# 10,000 rows numbered 1 to 10000: the rows past 999 are refused, with a capped report.
seq 1 10000 | sed 's/$/,Item,1.00/' >"$T/many.csv"
[ "$(status "$Q" build "$T/many.csv")" = 1 ] || fail "numbers past 999"
[ "$(wc -l <"$T/err")" = 22 ] || fail "20 refusals, a count, a summary; got $(wc -l <"$T/err") lines"
grep -q "many.csv:1000: item number '1000' is 4 characters, at most 3 (.*after 999" "$T/err" ||
  fail "past 999: what to put there"
grep -q "many.csv: 8981 more like these not shown" "$T/err" || fail "count of the rest"
grep -q "9001 rows refused, nothing written" "$T/err" || fail "rows refused"

# Codes across rebuilds. export gives the CSV with its codes; built over the file, the same bytes.
cp "$DEMO/ITEMS.DAT" "$T/ITEMS.DAT"
[ "$(cd "$T" && status "$Q" export)" = 0 ] || fail "export of ITEMS.DAT here"
head -1 "$T/out" | grep -qx "code,number,description,price" || fail "export: the header"
grep -qx '1,001,"Whole milk, 1 gallon",3.89' "$T/out" || fail "export: a row, got $(head -2 "$T/out")"
grep -q "ITEMS.DAT: 48 rows exported" "$T/err" || fail "export: the count, got $(cat "$T/err")"
cp "$T/out" "$T/coded.csv"
[ "$(status "$Q" export - <"$DEMO/ITEMS.DAT")" = 0 ] && cmp -s "$T/out" "$T/coded.csv" || fail "export -"
[ "$(status "$Q" build -o "$T/ITEMS.DAT" "$T/coded.csv")" = 0 ] || fail "build of the export, got $(cat "$T/err")"
cmp -s "$DEMO/ITEMS.DAT" "$T/ITEMS.DAT" || fail "export then build: the same bytes"
! grep -q "sell" "$T/err" || fail "the export's own codes: nothing moved, got $(cat "$T/err")"
# A row deleted from the coded sheet: every other code keeps its item, the gap said.
grep -v '^5,' "$T/coded.csv" >"$T/deleted.csv"
[ "$(status "$Q" build -o "$T/ITEMS.DAT" "$T/deleted.csv")" = 0 ] || fail "a coded row deleted, got $(cat "$T/err")"
grep -q "code 5 sells no item now, was '005 " "$T/err" || fail "the gone code said, got $(cat "$T/err")"
grep -q "1 code without an item holds the placeholder '(no item)' at 0.00: 5$" "$T/err" ||
  fail "the placeholder said, got $(cat "$T/err")"
grep -q "47 items written, codes 1 to 48" "$T/err" || fail "codes 1 to 48, got $(cat "$T/err")"
diff <(sed 5d "$DEMO/ITEMS.DAT") <(sed 5d "$T/ITEMS.DAT") >/dev/null || fail "the other codes kept their lines"
sed -n 5p "$T/ITEMS.DAT" | grep -q '^--- (no item)  *0'$'''$' || fail "line 5 is the placeholder"
[ "$(status "$Q" check "$T/ITEMS.DAT")" = 0 ] || fail "the placeholder passes check"
# The same row deleted from a sheet without codes: refused, the moved codes named.
cp "$DEMO/ITEMS.DAT" "$T/ITEMS.DAT"
cut -d, -f2- "$T/deleted.csv" | sed 1d >"$T/plain.csv"
[ "$(status "$Q" build -o "$T/ITEMS.DAT" "$T/plain.csv")" = 1 ] || fail "codes moved: refused"
grep -q "code 5 would sell another item: '006 " "$T/err" || fail "the first moved code, got $(cat "$T/err")"
grep -q "quintavo-items: 23 more codes like these not shown" "$T/err" || fail "moved: the rest counted"
grep -q "43 codes sell another item than in" "$T/err" || fail "moved: the count, got $(cat "$T/err")"
cmp -s "$DEMO/ITEMS.DAT" "$T/ITEMS.DAT" || fail "codes moved: the old item file kept"
# Through a symbolic link the file it points at is the one compared.
ln -s ITEMS.DAT "$T/lane.dat"
[ "$(status "$Q" build -o "$T/lane.dat" "$T/plain.csv")" = 1 ] || fail "codes moved through a link"
# To standard output nothing is replaced, so nothing compared, unless --previous names the file.
[ "$(status "$Q" build "$T/plain.csv")" = 0 ] || fail "to standard output: no comparison"
[ "$(status "$Q" build --previous "$T/ITEMS.DAT" "$T/plain.csv")" = 1 ] && [ ! -s "$T/out" ] ||
  fail "--previous: refused, nothing written"
[ "$(status "$Q" build --previous "$T/ITEMS.DAT" --moved-codes-ok "$T/plain.csv")" = 0 ] &&
  [ "$(wc -l <"$T/out")" = 47 ] || fail "--moved-codes-ok writes"
grep -q "43 codes sell another item than in .*, written as --moved-codes-ok asks" "$T/err" ||
  fail "--moved-codes-ok: says so, got $(cat "$T/err")"
grep -q "code 48 sells no item now" "$T/err" || fail "--moved-codes-ok: the last code gone"
# --previous wins over the -o FILE: the new file's own codes are compared with what is named.
cp "$DEMO/ITEMS.DAT" "$T/other.dat"
[ "$(status "$Q" build --previous "$T/other.dat" -o "$T/new.dat" "$T/coded.csv")" = 0 ] || fail "--previous with -o"
[ "$(status "$Q" build --previous "$T/missing.dat" "$T/plain.csv")" = 2 ] || fail "--previous missing"
grep -q "missing.dat: No such file or directory, so its codes cannot be compared" "$T/err" ||
  fail "--previous missing: why, got $(cat "$T/err")"
[ "$(status "$Q" build --previous "$T" "$T/plain.csv")" = 2 ] || fail "--previous a folder"
[ "$(status "$Q" build --previous)" = 2 ] && grep -q "option '--previous' needs a value" "$T/err" ||
  fail "--previous alone"
# Codes refused by their CSV line.
printf 'code,number,description,price
1,001,Milk,3.89
1,002,Eggs,4.59
2000,003,Bread,2.49
' >"$T/codes.csv"
[ "$(status "$Q" build "$T/codes.csv")" = 1 ] || fail "bad codes refused"
grep -q "codes.csv:3: code 1 is already the code of line 2" "$T/err" || fail "duplicate code, got $(cat "$T/err")"
grep -q "codes.csv:4: code 2000 leaves codes 2 to 1999 without an item" "$T/err" || fail "gap"
# export: what a build would change is named, the CSV still written.
printf '001 Milk 389
' | cat "$DEMO/ITEMS.DAT" - >"$T/odd.dat"
[ "$(status "$Q" export "$T/odd.dat")" = 1 ] || fail "export of a line build would change"
grep -q "odd.dat:49: not laid out as build lays it out" "$T/err" || fail "export: the line named, got $(cat "$T/err")"
[ "$(wc -l <"$T/out")" = 50 ] || fail "export: every line written"
[ "$(status "$Q" export "$T/missing.dat")" = 2 ] || fail "export of a missing file"
[ "$(status "$Q" export "$T")" = 2 ] && grep -q "not a regular file" "$T/err" || fail "export of a folder"
[ "$(status "$Q" export a b)" = 2 ] || fail "export of two files"

# Never raw code page 437 onto a terminal.
if command -v script >/dev/null; then
  script -qec "$Q build $T/good.csv" /dev/null >"$T/tty" 2>&1
  [ $? = 2 ] || fail "build to a terminal: status 2"
  grep -q "write it with -o FILE" "$T/tty" || fail "build to a terminal: says to use -o"
  ! grep -q "Milk" "$T/tty" || fail "build to a terminal: nothing built on it"
fi

# Options as getopt_long reads them.
for args in "-o$T/o1.dat $T/good.csv" "--output=$T/o1.dat $T/good.csv" "$T/good.csv -o $T/o1.dat" \
  "-o $T/o1.dat -- $T/good.csv"; do
  rm -f "$T/o1.dat"
  # shellcheck disable=SC2086
  [ "$(status "$Q" build $args)" = 0 ] && [ -s "$T/o1.dat" ] || fail "build $args"
done
cp "$T/good.csv" "$T/-dash.csv"
[ "$(cd "$T" && status "$Q" build -o o2.dat -- -dash.csv)" = 0 ] || fail "-- before a file named -dash.csv"
[ "$(status "$Q" build -o)" = 2 ] && grep -q "option '-o' needs a value" "$T/err" || fail "-o alone"
[ "$(status "$Q" build --frob)" = 2 ] && grep -q "unknown option '--frob'" "$T/err" || fail "unknown long option"
[ "$(status "$Q" check -x)" = 2 ] && grep -q "unknown option '-x'" "$T/err" || fail "unknown short option"
[ "$(status "$Q" check -- "$T/short.dat")" = 1 ] || fail "check -- FILE"

# help and usage.
[ "$(status "$Q" --help)" = 0 ] && grep -q "line number is the product code" "$T/out" || fail "--help"
[ "$(status "$Q" build --help)" = 0 ] && grep -q "product code is n" "$T/out" || fail "build --help"
[ "$(status "$Q" check --help)" = 0 ] && grep -q "Exit status" "$T/out" || fail "check --help"
[ "$(status "$Q" build --help)" = 0 ] && grep -q -- "--moved-codes-ok" "$T/out" || fail "build --help: codes"
[ "$(status "$Q" export --help)" = 0 ] && grep -q "byte for byte" "$T/out" || fail "export --help"
[ "$(status "$Q")" = 2 ] || fail "no command"
[ "$(status "$Q" frobnicate)" = 2 ] || fail "unknown command"

# A file named to drive the terminal (OSC 52 sets its clipboard, CSI 2J clears it; seven-bit,
# C1 bytes and C1 characters) and to fake a line reaches a terminal as visible text, under a
# UTF-8 locale and under C; a pipe gets its exact bytes.
command -v script >/dev/null || fail "script (util-linux, Debian's bsdutils) is needed to run quintavo-items on a terminal"
command -v perl >/dev/null || fail "perl is needed to read what reached the terminal"
mkdir "$T/esc"
name=$'UNSOLD-\e]52;c;cm0gLXJmIH4=\a\e[2J\x9b2J\xc2\x9d0;x\xc2\x9c\nfake.dat'
printf '001 Milk 389\r\n' >"$T/esc/$name"
for locale in C.UTF-8:'\u009d0;x\u009c' C:'\xc2\x9d0;x\xc2\x9c'; do
  (cd "$T/esc" && LC_ALL=${locale%%:*} script -qec "$Q check *.dat" /dev/null) >"$T/tty" 2>&1
  perl -0777 -ne 'exit(/[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]/ ? 1 : 0)' "$T/tty" ||
    fail "a control byte reached the terminal (${locale%%:*}): $(od -c "$T/tty" | head -5)"
  grep -qF 'UNSOLD-\x1b]52;c;cm0gLXJmIH4=\x07\x1b[2J\x9b2J'"${locale#*:}"'\x0afake.dat:1: line is 12 characters' "$T/tty" ||
    fail "the file name shown visibly (${locale%%:*}), got $(cat -v "$T/tty")"
done
(cd "$T/esc" && "$Q" check *.dat) >"$T/out" 2>"$T/err"
grep -qF "$name:1: line is 12 characters" "$T/out" || fail "a pipe gets the name's exact bytes"
grep -qF "$name: 1 line, 1 problem" "$T/err" || fail "so does a redirected standard error"
echo ok
