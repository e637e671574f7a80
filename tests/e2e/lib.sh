# Helpers for driving the built register in tmux at 80x25, as a cashier would.
# Each test gets its own tmux server (socket) and scratch folder.
set -u

QV_BIN=${QV_BIN:?path of the built register}
QV_SOCK="qv-e2e-$$-$RANDOM"
QV_DIR=$(mktemp -d)
QV_STATUS="$QV_DIR/.status"
QV_LANG=${QV_LANG:-C.UTF-8}  # the register's locale; C: its boxes in the terminal's line-drawing set
unset LC_ALL LC_CTYPE  # which would override LANG: the register's locale is QV_LANG alone
QV_SCREENS=$(cd "$(dirname "${BASH_SOURCE[0]}")/../screens" && pwd)
# Every wait's ceiling, in seconds: only a fault reaches it, however busy the machine. It is
# never a timing: a wait asked for with fewer seconds (0 aside) gets it all the same, and
# ctest's TIMEOUT for each test stays above it, so a wait that fails says what it waited for.
QV_CEILING=${QV_CEILING:-60}

qv_cleanup() {
  tmux -L "$QV_SOCK" kill-server 2>/dev/null
  rm -rf "$QV_DIR"
}
trap qv_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  qv_pane >&2
  exit 1
}

# Starts the register in $QV_DIR in an 80x25 (or given) terminal.
qv_start() {
  local cols=${1:-80} rows=${2:-25}
  tmux -L "$QV_SOCK" -f /dev/null new-session -d -x "$cols" -y "$rows" -c "$QV_DIR" \
    "env TERM=xterm-256color LANG=$QV_LANG '$QV_BIN'; echo \$? > '$QV_STATUS'; sleep 30"
}

qv_screen() { tmux -L "$QV_SOCK" capture-pane -p 2>/dev/null; }
qv_keys() { tmux -L "$QV_SOCK" send-keys "$@"; }
qv_literal() { tmux -L "$QV_SOCK" send-keys -l "$1"; }

# The pane's rows as capture-pane prints them (trailing blanks cut), except that cells drawn from
# the terminal's line-drawing set show as the glyphs a terminal draws for them (single lines),
# not as the letters that stand for them there: a box drawn with the set and one written in
# letters look different. (capture-pane -e marks the set's runs with SO and SI.)
qv_pane() {
  tmux -L "$QV_SOCK" capture-pane -p -e 2>/dev/null |
    perl -0777 -CS -Mutf8 -pe 's/\x0e([^\x0f]*)\x0f?/$1 =~ tr{jklmnqtuvwx}{┘┐┌└┼─├┤┴┬│}r/ge; s/\x0f//g'
}

# Golden screen NAME as the pane shows it: under a locale without the Unicode box glyphs the
# register draws its double-line boxes from the terminal's line-drawing set, which has single
# lines only.
qv_golden() {
  local file="$QV_SCREENS/$1.txt"
  if [[ $QV_LANG == *UTF-8 ]]; then
    cat "$file"
  else
    perl -CS -Mutf8 -pe 'tr{╔╗╚╝═║}{┌┐└┘─│}' <"$file"
  fi
}

# The seconds a wait asked for SECONDS gets: 0 (it must be so now), or the ceiling at least.
qv_seconds() {
  local seconds=${1:-$QV_CEILING}
  ((seconds == 0 || seconds >= QV_CEILING)) || seconds=$QV_CEILING
  echo "$seconds"
}

# Microseconds of the wall clock: a wait's own measure, however long its turns take.
qv_now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }

# Runs the command of the arguments until it succeeds, for up to the ceiling (-t SECONDS: as
# qv_seconds gives them); false when it never did.
qv_until() {
  local seconds=$QV_CEILING
  if [ "$1" = -t ]; then
    seconds=$(qv_seconds "$2")
    shift 2
  fi
  local end=$(($(qv_now_us) + seconds * 1000000))
  until "$@"; do
    (($(qv_now_us) < end)) || return 1
    sleep 0.05
  done
}

# Waits until the pane equals golden screen NAME (tests/screens/NAME.txt, written by the headless
# tests), up to the ceiling (or SECONDS: 0, it must be so now). On failure prints the rows that
# differ.
qv_expect_screen() {
  [ -f "$QV_SCREENS/$1.txt" ] || fail "no golden screen $QV_SCREENS/$1.txt"
  qv_expect_pane "$(qv_golden "$1")" "$1 ($QV_SCREENS/$1.txt)" "${2:-$QV_CEILING}"
}

# Waits until the pane's rows are the text WANT (named WHAT in the failure), up to the ceiling
# (or SECONDS).
qv_expect_pane() {
  local want=$1 what=$2 seconds got i
  seconds=$(qv_seconds "${3:-}")
  local end=$(($(qv_now_us) + seconds * 1000000))
  while got=$(qv_pane) && [ "$got" != "$want" ]; do
    (($(qv_now_us) < end)) || break
    sleep 0.05
  done
  [ "$got" = "$want" ] && return 0
  local -a wanted shown
  mapfile -t wanted <<<"$want"
  mapfile -t shown <<<"$got"
  {
    echo "FAIL: the screen never became $what (waited ${seconds} s)"
    for ((i = 0; i < 25; i++)); do
      [ "${wanted[i]-}" = "${shown[i]-}" ] && continue
      printf 'row %d\n  expected: |%s|\n  actual:   |%s|\n' $((i + 1)) "${wanted[i]-}" "${shown[i]-}"
    done
  } >&2
  exit 1
}

# One well-formed item line: number, description, price in cents, CR LF.
qv_item() { printf '%03d %-49.49s %9d\r\n' "$1" "$2" "$3"; }

qv_shows() { qv_screen | grep -qF -- "$1"; }

# Waits until the screen shows TEXT (a fixed string), up to the ceiling (or SECONDS).
qv_wait_for() {
  local seconds
  seconds=$(qv_seconds "${2:-}")
  qv_until -t "$seconds" qv_shows "$1" || fail "the screen never showed '$1' (waited $seconds s)"
}

# Waits for the register to end, up to the ceiling (or SECONDS); prints its exit status.
qv_wait_exit() {
  local seconds
  seconds=$(qv_seconds "${1:-}")
  qv_until -t "$seconds" test -s "$QV_STATUS" ||
    fail "the register did not end (waited $seconds s for its exit status in $QV_STATUS)"
  cat "$QV_STATUS"
}

# The process id of this test's register (the child of the pane's shell).
qv_pid() {
  local pane
  pane=$(tmux -L "$QV_SOCK" display -p '#{pane_pid}' 2>/dev/null) || return 1
  pgrep -P "$pane" | head -1
}

# At the sale screen: each product code of the arguments added (its item shown, a key), back to
# the sale screen.
qv_add_items() {
  local code
  for code in "$@"; do
    qv_keys 1
    qv_wait_for "Enter Product Code:"
    qv_literal "$code"
    qv_keys Enter
    qv_wait_for "$(printf '%03d ' "$code")"
    qv_keys x
    qv_wait_for "1. Continue/Add"
  done
}

# From a fresh start to a new sale's screen: the main menu's 1, the sale menu's 3.
qv_new_sale() {
  qv_expect_screen main_menu
  qv_keys 1
  qv_expect_screen sale_menu
  qv_keys 3
  qv_expect_screen sale_screen
}

qv_gone() { ! kill -0 "$1" 2>/dev/null; }

# Kills this test's register as a power cut or kill -9 would, and waits until it is gone.
qv_kill() {
  local pid
  pid=$(qv_pid) || fail "no register running"
  kill -KILL "$pid"
  qv_until qv_gone "$pid" || fail "the register (pid $pid) outlived kill -9 by $QV_CEILING s"
}

# From the main menu through the exit lock: the register must end with status 0.
qv_leave() {
  qv_wait_for "Selection:"
  qv_keys 3
  qv_literal "$QV_PASSCODE"  # kept while the prompt is typed out
  [ "$(qv_wait_exit)" = 0 ] || fail "exit status"
  qv_expect_screen exiting
}

# Ends this test's terminal and register; the next qv_start gets a tmux server of its own (the
# old one may still be going down).
qv_restart() {
  tmux -L "$QV_SOCK" kill-server 2>/dev/null
  rm -f "$QV_STATUS"
  QV_SOCK="$QV_SOCK-x"
}

# Starts a register of its own in folder DIR, on tmux server SOCK, its exit status written to
# DIR/.status and the terminal's modes after it to DIR/.stty. Extra words before the register
# (a wrapper such as prlimit or setpriv) come after DIR.
qv_start_in() {
  local sock=$1 dir=$2
  shift 2
  tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -c "$dir" \
    "env TERM=xterm-256color LANG=$QV_LANG $* '$QV_BIN'; echo \$? > '$dir/.status'; stty -a > '$dir/.stty'; sleep 30"
}

# The pid of the register on tmux server SOCK.
qv_pid_on() {
  local pane
  pane=$(tmux -L "$1" display -p '#{pane_pid}' 2>/dev/null) || return 1
  pgrep -P "$pane" | head -1
}

# Fails unless the terminal's modes in FILE are the shell's again: canonical input and echo.
qv_check_stty() {
  local file=$1 what=$2
  qv_until test -s "$file" || fail "$what: the terminal's modes never came to $file"
  grep -qE '(^| )icanon( |$)' "$file" || fail "$what: terminal left without canonical input"
  grep -qE '(^| )echo( |$)' "$file" || fail "$what: terminal left without echo"
}
