#!/usr/bin/env bash
# tools/deps against stand-in dpkg-query, apt-get, sudo and id: what it installs, how, and what
# it says when it cannot.
set -u
DEPS=${QV_DEPS:?path of tools/deps}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; echo "--- stderr ---" >&2; cat "$T/err" >&2; exit 1; }

# The stand-ins: dpkg-query knows the packages named in $T/installed; apt-get and sudo write
# what they were asked to $T/calls; FAKE_UID is who we are; FAKE_APT_FAIL makes apt-get fail.
mkdir "$T/bin"
cat >"$T/bin/dpkg-query" <<'STUB'
#!/bin/bash
installed=" $(<"$STUBS/installed") "
for a in "$@"; do
  case $a in -*) continue ;; esac
  case $installed in *" $a "*) echo "$a installed" ;; *) echo "dpkg-query: no packages found matching $a" >&2 ;; esac
done
STUB
cat >"$T/bin/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get $*" >>"$STUBS/calls"
[ -z "${FAKE_APT_FAIL:-}" ]
STUB
cat >"$T/bin/sudo" <<'STUB'
#!/bin/bash
echo "sudo $*" >>"$STUBS/calls"
[ "$1" = -n ] && shift
FAKE_UID=0 exec "$@"
STUB
cat >"$T/bin/id" <<'STUB'
#!/bin/bash
echo "${FAKE_UID:-0}"
STUB
chmod +x "$T/bin"/*

# Runs tools/deps SET with the stand-ins only on PATH; with_sudo=no hides sudo.
run() {
  local set=$1 uid=$2 with_sudo=$3 installed=$4 apt=$5
  echo "$installed" >"$T/installed"
  : >"$T/calls"
  rm -f "$T/bin/sudo.off"
  [ "$with_sudo" = no ] && mv "$T/bin/sudo" "$T/bin/sudo.off"
  STUBS=$T FAKE_UID=$uid FAKE_APT_FAIL=${apt/ok/} PATH="$T/bin" /bin/bash "$DEPS" "$set" </dev/null >"$T/out" 2>"$T/err"
  echo $? >"$T/status"
  [ -e "$T/bin/sudo.off" ] && mv "$T/bin/sudo.off" "$T/bin/sudo"
}

ALL_TEST=$(PATH=/usr/bin:/bin bash "$DEPS" --list test | tr '\n' ' ')
ALL_RUN=$(PATH=/usr/bin:/bin bash "$DEPS" --list run | tr '\n' ' ')
[ -n "$ALL_RUN" ] || fail "the run set lists packages"
case " $ALL_TEST " in *" tmux "*) ;; *) fail "the test set has tmux" ;; esac
case " $ALL_RUN " in *" tmux "*) fail "running needs no tmux" ;; esac
case " $ALL_TEST " in *" libasound2-dev "*) ;; *) fail "the test set includes the run set" ;; esac
WITHOUT_TMUX=${ALL_TEST/tmux /}

# case | set | uid | sudo on PATH | installed | apt-get | status | calls, in order (or none) | on stderr
while IFS='|' read -r name set uid sudo installed apt want_status want_calls want_err; do
  [ -n "$name" ] || continue
  installed=${installed//@ALL_TEST@/$ALL_TEST}
  installed=${installed//@WITHOUT_TMUX@/$WITHOUT_TMUX}
  run "$set" "$uid" "$sudo" "$installed" "$apt"
  [ "$(cat "$T/status")" = "$want_status" ] || fail "$name: status $(cat "$T/status"), want $want_status"
  if [ "$want_calls" = none ]; then
    [ ! -s "$T/calls" ] || fail "$name: no apt-get call wanted, got: $(cat "$T/calls")"
  else
    [ "$(tr '\n' ';' <"$T/calls")" = "$want_calls;" ] || fail "$name: calls: $(cat "$T/calls")"
  fi
  [ -z "$want_err" ] || grep -qF -- "$want_err" "$T/err" || fail "$name: stderr lacks '$want_err'"
done <<'CASES'
all present|test|0|yes|@ALL_TEST@|ok|0|none|
one missing, root|test|0|yes|@WITHOUT_TMUX@|ok|0|apt-get update -q;apt-get install -y -q --no-install-recommends tmux|
missing, not root, sudo|test|1000|yes|@WITHOUT_TMUX@|ok|0|sudo -n apt-get update -q;apt-get update -q;sudo -n apt-get install -y -q --no-install-recommends tmux;apt-get install -y -q --no-install-recommends tmux|
missing, not root, no sudo|test|1000|no|@WITHOUT_TMUX@|ok|1|none|apt-get install --no-install-recommends tmux
apt-get failing|test|0|yes|@WITHOUT_TMUX@|fail|1|apt-get update -q|could not install tmux
run needs no test tools|run|0|yes|@WITHOUT_TMUX@|ok|0|none|
CASES

# Without dpkg: the libraries by their upstream names, and on to CMake.
STUBS=$T PATH=/nonexistent /bin/bash "$DEPS" test </dev/null >"$T/out" 2>"$T/err"
[ $? = 0 ] || fail "no dpkg: goes on"
grep -q "ncurses" "$T/err" || fail "no dpkg: names ncurses"
grep -q "ALSA" "$T/err" || fail "no dpkg: names ALSA"

echo ok
