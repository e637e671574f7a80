#!/usr/bin/env bash
# Every file the register makes in a shop folder is one the repository ignores in demo/, so
# `make run` leaves git status clean: two sales with a printer named (its pending receipts too),
# the lock, then the folder as demo/ of a repository with the project's .gitignore.
. "$(dirname "$0")/lib.sh"
QV_SITE_BIN=${QV_SITE_BIN:?path of the register that reads a given site file}
QV_GITIGNORE=${QV_GITIGNORE:?the .gitignore of the project}
cp "$QV_DEMO/ITEMS.DAT" "$QV_DIR/"
outside=$(mktemp -d)
trap 'rm -rf "$outside"; qv_cleanup' EXIT
: >"$outside/printer.out"
printf 'printer = %s\n' "$outside/printer.out" >"$outside/site.conf"
chmod 0644 "$outside/site.conf"  # writable by its owner alone, whatever the umask
QV_BIN="$QV_SITE_BIN' '$outside/site.conf"  # qv_start quotes the program: the file rides inside

qv_start
qv_new_sale
qv_literal $'12\rk'
qv_wait_for "1. Continue/Add"
qv_literal 2
qv_wait_for "Total."
qv_literal k3
qv_expect_screen sale_menu
qv_literal 3
qv_expect_screen sale_screen
qv_literal $'13\rk'
qv_wait_for "1. Continue/Add"
qv_literal 3
qv_expect_screen sale_menu
qv_keys 1
qv_leave

repo=$outside/repo
mkdir -p "$repo/demo"
cp "$QV_GITIGNORE" "$repo/.gitignore"
cp -a "$QV_DIR/." "$repo/demo/"
rm -f "$repo/demo/.status"  # the test's own note of the exit status
git -C "$repo" init -q || fail "git init"
made=$(git -C "$repo" ls-files --others --exclude-standard | grep -vxF -e .gitignore -e demo/ITEMS.DAT)
[ -z "$made" ] || fail "files the register made that .gitignore misses: $made"
ls "$repo/demo/TEMP.MRK" "$repo/demo/SALES.DB" "$repo/demo/RECEIPTS.DB" >/dev/null ||
  fail "the sales made fewer files than this test means to check"
echo ok
