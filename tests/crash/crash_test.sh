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

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What the test needs of the machine, each named when missing.
[ "$(id -u)" = 0 ] || fail "the power-cut test needs root (it makes loop devices and mounts them)"
for need in losetup:util-linux mount:mount umount:mount mkfs.ext4:e2fsprogs; do
  command -v "${need%%:*}" >/dev/null ||
    fail "the power-cut test needs ${need%%:*} (Debian package ${need#*:})"
done
[ -e /dev/loop-control ] || modprobe loop 2>/dev/null
[ -e /dev/loop-control ] ||
  fail "the power-cut test needs loop devices: no /dev/loop-control (load the loop module)"
grep -qw ext4 /proc/filesystems || modprobe ext4 2>/dev/null
grep -qw ext4 /proc/filesystems || fail "the power-cut test needs the kernel's ext4 (module ext4)"

T=$(mktemp -d)
MNT=$T/mnt
LOOP=
cleanup() {
  mountpoint -q "$MNT" && umount "$MNT"
  [ -n "$LOOP" ] && losetup -d "$LOOP" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT
mkdir "$MNT"

attach() {  # attach IMAGE: the loop device in $LOOP, mounted at $MNT with the default data=ordered
  LOOP=$(losetup --find --show --direct-io=off "$1") || fail "losetup cannot attach $1"
  mount -t ext4 "$LOOP" "$MNT" || fail "cannot mount $LOOP (from $1)"
}
detach() {
  umount "$MNT" || fail "cannot unmount $MNT"
  losetup -d "$LOOP" || fail "cannot detach $LOOP"
  LOOP=
}

start=$(date +%s.%N)
# One traced run on a fresh image: a 16 MiB ext4 of 1 KiB blocks, its inode tables and journal
# written now (no lazy init running behind the register), the item file on it and synced before
# the register starts; its cuts in $T/NAME. Run three times: as the disk is left; with the file
# system synced as each step begins; and synced in the middle of each sale only (the kernel's
# writeback, which may come at any time: a journal then partly on the disk where the register
# did not sync it).
traced_run() {  # traced_run NAME [TRACER OPTION...]
  local name=$1
  shift
  mkdir "$T/$name"
  truncate -s 16M "$T/disk.img"
  mkfs.ext4 -q -F -b 1024 -E lazy_itable_init=0,lazy_journal_init=0 "$T/disk.img" ||
    fail "mkfs.ext4"
  attach "$T/disk.img"
  "$DRIVER" prepare "$MNT" || fail "cannot write ITEMS.DAT on the image"
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    "$TRACER" "$T/disk.img" "$T/$name" "$@" -- "$DRIVER" cut "$MNT" 3 ||
    fail "the register's run under the tracer failed"
  detach
  rm "$T/disk.img"
}
runs=("left as is" "written back at each step" "written back mid-sale")
traced_run 1
traced_run 2 --writeback "$MNT"
traced_run 3 --writeback "$MNT" --at "add item 2" --at "add item 5"
traced=$(date +%s.%N)

# Each cut judged; cuts with the same image and the same things shown are one case.
declare -A verdict phase_cuts phase_bad
phases=()
cuts=0 cases=0 bad=0 lost=0 doubled=0 half=0 totals=0
report=
for run in 1 2 3; do
  while IFS=$'\t' read -r n image phase call shown; do
    cuts=$((cuts + 1))
    step="${runs[run - 1]}: $phase"
    [ -n "${phase_cuts[$step]+set}" ] || {
      phases+=("$step")
      phase_cuts[$step]=0
      phase_bad[$step]=0
    }
    phase_cuts[$step]=$((phase_cuts[$step] + 1))
    key="$run/$image/$shown"
    if [ -z "${verdict[$key]+set}" ]; then
      cases=$((cases + 1))
      cp --sparse=always "$T/$run/$image.img" "$T/work.img"
      attach "$T/work.img"
      if ! out=$("$DRIVER" clean "$MNT" 2>&1); then
        verdict[$key]="the clean run failed: $(echo "$out" | tr '\n' ' ' | tr -s ' ')"
      else
        verdict[$key]=$("$CHECK" "$MNT" "$shown" | paste -sd ';' -)
      fi
      detach
    fi
    v=${verdict[$key]}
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
  printf "power cuts: %d system calls cut in 3 runs, %d different cases checked; traced runs %.1f s, checks %.1f s, %.1f s in all\n",
    c, k, b - a, e - b, e - a }'
[ "$cuts" -gt 0 ] || fail "no cut was taken"
[ "$bad" = 0 ] ||
  fail "$bad of $cuts cuts lost or spoilt the sale: $lost lost an item shown, $doubled kept an item twice, $half left a record that is no whole item, $totals lost or made up a total shown"
echo "every cut kept every item shown, exactly once"
