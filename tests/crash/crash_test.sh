#!/usr/bin/env bash
# The power cut at every system call of a sale: the register's screens and file code (the
# crash driver) run on an ext4 image on a loop device; the tracer copies the image's backing
# file at the entry of each system call from the first sale on, which is what the disk holds
# if the power goes then. Each copy is mounted (ext4 replays its journal), a clean register
# run starts a new sale over it and leaves, and the folder is judged: every item shown before
# the cut is kept exactly once, none twice, no record half written, a sale marked totalled when
# its total was shown after its last item (and never when none was asked for), SALES.DB sound.
set -u
DRIVER=${QV_CRASH_DRIVER:?path of crash_driver}
TRACER=${QV_CRASH_TRACER:?path of crash_tracer}
CHECK=${QV_CRASH_CHECK:?path of crash_check}

. "$(dirname "$0")/../tools/lib.sh"

# attach IMAGE MNT: the image on a loop device, in $LOOP, mounted at MNT with the default
# data=ordered. detach MNT: MNT unmounted if mounted, $LOOP detached if set. Both fail with the
# reason in $WHY.
LOOP=
attach() {
  local err
  if ! LOOP=$(losetup --find --show --direct-io=off "$1" 2>&1); then
    WHY="losetup cannot attach $1: $LOOP"
    LOOP=
    return 1
  fi
  err=$(mount -t ext4 "$LOOP" "$2" 2>&1) && return 0
  WHY="cannot mount $LOOP (from $1): $(tr '\n' ' ' <<<"$err")"
  return 1
}
detach() {
  WHY=
  mountpoint -q "$1" && ! umount "$1" && WHY="cannot unmount $1"
  if [ -n "$LOOP" ]; then
    if losetup -d "$LOOP"; then LOOP=; else WHY="${WHY:+$WHY; }cannot detach $LOOP"; fi
  fi
  [ -z "$WHY" ]
}

# One case, run in parallel with the others: crash_test.sh --case DIR IMAGE SHOWN copies the
# image into DIR, mounts the copy there, runs the clean register over it and judges it; the
# verdict (empty when sound) in DIR/verdict.
if [ "${1:-}" = --case ]; then
  dir=$2 image=$3 shown=$4
  mkdir -p "$dir/mnt"
  cp --sparse=always "$image" "$dir/work.img"
  if ! attach "$dir/work.img" "$dir/mnt"; then
    v="the copy: $WHY"
  elif ! out=$("$DRIVER" clean "$dir/mnt" 2>&1); then
    v="the clean run failed: $(echo "$out" | tr '\n' ' ' | tr -s ' ')"
  else
    v=$("$CHECK" "$dir/mnt" "$shown" | paste -sd ';' -)
  fi
  detach "$dir/mnt"
  rm -f "$dir/work.img"
  printf '%s' "$v" >"$dir/verdict"
  exit 0
fi

# What the test needs of the machine, each named when missing.
needs_root "makes loop devices and mounts them"
need losetup:util-linux mount:mount umount:mount mkfs.ext4:e2fsprogs
[ -e /dev/loop-control ] || modprobe loop 2>/dev/null
[ -e /dev/loop-control ] ||
  fail "the power-cut test needs loop devices: no /dev/loop-control (load the loop module)"
grep -qw ext4 /proc/filesystems || modprobe ext4 2>/dev/null
grep -qw ext4 /proc/filesystems || fail "the power-cut test needs the kernel's ext4 (module ext4)"

T=$(mktemp -d)
MNT=$T/mnt
cleanup() {
  mountpoint -q "$MNT" && umount "$MNT"
  [ -n "$LOOP" ] && losetup -d "$LOOP" 2>/dev/null
  for dir in "$T"/case*; do  # cases stopped half way
    [ -d "$dir/mnt" ] && mountpoint -q "$dir/mnt" && umount "$dir/mnt"
    [ -e "$dir/work.img" ] && losetup -j "$dir/work.img" | cut -d: -f1 | xargs -r -n 1 losetup -d
  done
  rm -rf "$T"
}
trap cleanup EXIT
mkdir "$MNT"

start=$(date +%s.%N)
# One traced run on a fresh image: a 16 MiB ext4 of 1 KiB blocks, its inode tables and journal
# written now (no lazy init running behind the register), the item file on it and synced before
# the register starts; its cuts in $T/NAME. Run four times: as the disk is left; with the file
# system synced as each step begins; synced in the middle of each sale only (the kernel's
# writeback, which may come at any time: a journal then partly on the disk where the register
# did not sync it); and synced at every cut, so that each change the register made is on the
# disk in its order (the kernel's journal committed at that very instant).
traced_run() {  # traced_run NAME [TRACER OPTION...]
  local name=$1
  shift
  mkdir "$T/$name"
  truncate -s 16M "$T/disk.img"
  mkfs.ext4 -q -F -b 1024 -E lazy_itable_init=0,lazy_journal_init=0 "$T/disk.img" ||
    fail "mkfs.ext4"
  attach "$T/disk.img" "$MNT" || fail "$WHY"
  "$DRIVER" prepare "$MNT" || fail "cannot write ITEMS.DAT on the image"
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    "$TRACER" "$T/disk.img" "$T/$name" --device "$LOOP" "$@" -- "$DRIVER" cut "$MNT" 3 ||
    fail "the register's run under the tracer failed"
  detach "$MNT" || fail "$WHY"
  rm "$T/disk.img"
}
runs=("left as is" "written back at each step" "written back mid-sale" "written back at each call")
traced_run 1
traced_run 2 --writeback "$MNT"
traced_run 3 --writeback "$MNT" --at "add item 2" --at "add item 5"
traced_run 4 --writeback "$MNT" --each-call
traced=$(date +%s.%N)

# Each cut judged; cuts with the same image and the same things shown are one case, and the
# cases run side by side, each on a loop device of its own.
declare -A case_of phase_cuts phase_bad
phases=()
cuts=0 cases=0 bad=0 lost=0 doubled=0 half=0 totals=0
for run in 1 2 3 4; do
  while IFS=$'\t' read -r n image phase call shown; do
    key="$run/$image/$shown"
    [ -n "${case_of[$key]+set}" ] && continue
    cases=$((cases + 1))
    case_of[$key]=$cases
    printf '%s\0%s\0%s\0' "$T/case$cases" "$T/$run/$image.img" "$shown"
  done <"$T/$run/cuts.tsv"
done >"$T/cases"
jobs=${QV_CRASH_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
xargs -0 -n 3 -P "$jobs" bash "$0" --case <"$T/cases" || fail "the cases could not all be run"

report=
for run in 1 2 3 4; do
  while IFS=$'\t' read -r n image phase call shown; do
    cuts=$((cuts + 1))
    step="${runs[run - 1]}: $phase"
    [ -n "${phase_cuts[$step]+set}" ] || {
      phases+=("$step")
      phase_cuts[$step]=0
      phase_bad[$step]=0
    }
    phase_cuts[$step]=$((phase_cuts[$step] + 1))
    verdict=$T/case${case_of[$run/$image/$shown]}/verdict
    [ -e "$verdict" ] || fail "no verdict in $verdict"
    v=$(<"$verdict")
    if [ -n "$v" ]; then
      bad=$((bad + 1))
      phase_bad[$step]=$((phase_bad[$step] + 1))
      case $v in *"in neither"*) lost=$((lost + 1)) ;; esac
      case $v in *" times: "*) doubled=$((doubled + 1)) ;; esac
      case $v in *"no whole item"*) half=$((half + 1)) ;; esac
      case $v in *"total was shown"* | *"marked totalled"*) totals=$((totals + 1)) ;; esac
      report+="cut $n, disk ${runs[run - 1]} [$phase] at $call, shown ${shown}: $v"$'\n'
    fi
  done <"$T/$run/cuts.tsv"
  [ -n "${QV_CRASH_KEEP:-}" ] && cp "$T/$run/cuts.tsv" "$QV_CRASH_KEEP.$run" # for a closer look
done
end=$(date +%s.%N)

printf '%s' "$report"
echo "cuts by phase (cuts, of them failing):"
for phase in "${phases[@]}"; do
  printf '  %-60s %4d %4d\n' "$phase" "${phase_cuts[$phase]}" "${phase_bad[$phase]}"
done
awk -v c="$cuts" -v k="$cases" -v a="$start" -v b="$traced" -v e="$end" 'BEGIN {
  printf "power cuts: %d system calls cut in 4 runs, %d different cases checked; traced runs %.1f s, checks %.1f s, %.1f s in all\n",
    c, k, b - a, e - b, e - a }'
[ "$cuts" -gt 0 ] || fail "no cut was taken"
[ "$bad" = 0 ] ||
  fail "$bad of $cuts cuts lost or spoilt the sale: $lost lost an item shown, $doubled kept an item twice, $half left a record that is no whole item, $totals lost or made up a total shown"
echo "every cut kept every item shown, exactly once"
