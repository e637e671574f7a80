#!/usr/bin/env bash
# The register's command line, away from any terminal: --help and --version answer and exit 0,
# anything else is refused with status 64, and none of them touches the terminal.
set -u
Q=${QV_BIN:?path of quintavo}
VERSION=${QV_VERSION:?the project version}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
run() { "$Q" "$@" </dev/null >"$T/out" 2>"$T/err"; echo $?; }

[ "$(run --help)" = 0 ] || fail "--help: status 0"
head -1 "$T/out" | grep -qx "Usage: quintavo \[--help | --version\]" || fail "--help prints the usage"
[ ! -s "$T/err" ] || fail "--help: nothing on standard error"
[ "$(run --version)" = 0 ] || fail "--version: status 0"
[ "$(head -1 "$T/out")" = "quintavo $VERSION" ] || fail "--version says $(cat "$T/out")"
sed -n 2p "$T/out" | grep -qx "site file: /.*/quintavo.conf" || fail "--version names the site file"
[ "$(wc -l <"$T/out")" = 2 ] || fail "--version: two lines"

while IFS='|' read -r args says; do
  # shellcheck disable=SC2086
  [ "$(run $args)" = 64 ] || fail "'$args': status 64"
  [ ! -s "$T/out" ] || fail "'$args': nothing on standard output"
  grep -qF -- "$says" "$T/err" || fail "'$args': got $(cat "$T/err")"
  grep -qx "Usage: quintavo \[--help | --version\]" "$T/err" || fail "'$args': the usage line"
done <<'CASES'
-h|unknown option '-h'
--frobnicate|unknown option '--frobnicate'
ITEMS.DAT|takes no arguments
--help --version|--help takes nothing after it
CASES
echo ok
