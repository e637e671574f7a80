#!/usr/bin/env bash
# Runs each fuzz target for FUZZ_SECONDS (60 unless set) on a working corpus in the build
# folder, seeded from fuzz/corpus/<target>/. Every target runs; the script fails when any
# of them found something, and names the input that shows it.
#   FUZZ_SECONDS=10 fuzz/run.sh build-fuzz [target...]
# FUZZ_SECONDS=0 only replays the corpus.
set -uo pipefail

build=${1:?usage: fuzz/run.sh BUILD_DIR [TARGET...]}
shift
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(bounded_read find_item listing journal convert total_rows keys web_route receipt)

# Longest input per target: the item-file targets need a few lines and the chunk settings;
# the listing's pages of long lines want more (23 pieces of 254 characters are 5842).
max_len() {
  case $1 in
    listing) echo 16384 ;;
    keys) echo 16384 ;;
    convert) echo 256 ;;
    *) echo 4096 ;;
  esac
}

# Stack traces for undefined behaviour too.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# No time at all: only the seeds and the corpus so far run, once each.
if [ "$seconds" -gt 0 ]; then budget=-max_total_time=$seconds; else budget=-runs=0; fi

failed=()
for t in "${targets[@]}"; do
  bin=$build/fuzz/fuzz_$t
  if [ ! -x "$bin" ]; then
    echo "fuzz: $bin is missing (make fuzz builds it)" >&2
    failed+=("$t")
    continue
  fi
  corpus=$build/fuzz-corpus/$t
  findings=$build/fuzz-findings/$t
  log=$build/fuzz-logs/$t.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  if [ "$seconds" -gt 0 ]; then echo "fuzz: $t for ${seconds}s"; else echo "fuzz: $t, the corpus once"; fi
  # A hang or a runaway allocation is a finding too.
  if "$bin" "$budget" -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "$here/corpus/$t" \
      >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done ' "$log" | sed "s/^/  /"
  else
    echo "fuzz: $t FOUND SOMETHING (log: $log)" >&2
    grep -E '^FINDING|ERROR: |runtime error|SUMMARY|^artifact_prefix|Test unit written' "$log" >&2
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]}; inputs under $build/fuzz-findings/" >&2
  exit 1
fi
echo "fuzz: no findings"
