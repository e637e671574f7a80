#!/usr/bin/env bash
# make build on a folder a failed configure left behind (CMakeCache.txt, no Makefile), and on
# one configured earlier with other settings: both end with a working register.
set -u
SRC=${QV_SRC:?source tree}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; tail -30 "$T/log" >&2; exit 1; }
B=$T/build

# A configure that fails as on a machine without ALSA's headers.
cmake -S "$SRC" -B "$B" -DCMAKE_DISABLE_FIND_PACKAGE_ALSA=ON >"$T/log" 2>&1 && fail "configure should fail"
[ -f "$B/CMakeCache.txt" ] || fail "a failed configure leaves its cache"
[ ! -f "$B/Makefile" ] || fail "a failed configure leaves no Makefile"
grep -q "sudo apt-get install libasound2-dev" "$T/log" || fail "the message names the package"

# The headers "installed": the same command again builds; as make run does, without the tests.
sed -i 's/^\(CMAKE_DISABLE_FIND_PACKAGE_ALSA:[A-Z]*\)=ON$/\1=OFF/' "$B/CMakeCache.txt"
make -C "$SRC" --no-print-directory build BUILD="$B" TESTS=OFF >"$T/log" 2>&1 ||
  fail "make build after a failed configure"
"$B/quintavo" </dev/null >/dev/null 2>"$T/err"
[ $? = 10 ] || fail "the register built runs (status 10 without a terminal)"
[ ! -e "$B/tests" ] || fail "make run's build needs no test tools"

# An older configuration: another passcode and build type; make build keeps working and turns
# the tests on.
cmake -S "$SRC" -B "$B" -DEXIT_PASSCODE=7 -DCMAKE_BUILD_TYPE=Debug >"$T/log" 2>&1 || fail "reconfigure"
make -C "$SRC" --no-print-directory build BUILD="$B" >"$T/log" 2>&1 || fail "make build on an older configuration"
grep -q "^EXIT_PASSCODE:STRING=7$" "$B/CMakeCache.txt" || fail "the folder keeps its own passcode"
[ -f "$B/tests/Makefile" ] || fail "make build turns the tests on"
"$B/quintavo" </dev/null >/dev/null 2>&1
[ $? = 10 ] || fail "the register rebuilt runs"
echo ok
