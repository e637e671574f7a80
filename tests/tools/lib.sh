# What the shell tests of the tools and the power-cut test share: the failure, the skip of what
# only root can run, the check of the tools they need, and the register's exit statuses read
# from its source.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# needs_root WHY: as anyone but root, says the test needs root and why, and skips it (status 77,
# which the test's SKIP_RETURN_CODE names).
needs_root() {
  [ "$(id -u)" = 0 ] && return
  echo "needs root: $*"
  exit 77
}

# need WHAT:PACKAGE...: WHAT a command on the PATH, or a file by its path; fails naming each one
# missing with the Debian package that holds it (tools/deps installs them).
need() {
  local item what list missing=()
  for item; do
    what=${item%%:*}
    if [[ $what == /* ]]; then
      [ -r "$what" ] && continue
    else
      command -v "$what" >/dev/null && continue
    fi
    missing+=("$what (Debian package ${item#*:})")
  done
  [ ${#missing[@]} = 0 ] && return
  printf -v list '%s, ' "${missing[@]}"
  fail "missing ${list%, }; tools/deps installs them"
}

# register_statuses SRC: the register's exit statuses, as core/register.h numbers them, on one
# line; fails when it finds none.
register_statuses() {
  local statuses
  statuses=$(sed -n 's/^inline constexpr int [a-z_]* = \([0-9]*\);.*/\1/p' "$1/core/register.h" | xargs)
  [ -n "$statuses" ] || fail "no statuses found in core/register.h"
  echo "$statuses"
}
