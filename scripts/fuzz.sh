#!/usr/bin/env bash
# Runs the fuzz targets (invariants, the comparison with the reference
# reader) for SECONDS each, with WORKERS processes per target, then prints
# how many inputs ran clean. Findings land in BUILD/artifacts/, where
# BUILD is $FUZZ_BUILD_DIR or build-fuzz.
# Usage: fuzz.sh [SECONDS] [WORKERS]      (defaults: 60 and 1)
# FUZZ_SEED=N makes the run repeatable (the test command's smoke run sets it,
# so that it finds what it found before, and nothing by chance); without it
# each run explores afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${2:-1}
build=${FUZZ_BUILD_DIR:-build-fuzz}  # another directory lets two runs go side by side
bash scripts/install-deps.sh base harden

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLISTINGS_FUZZ=ON -DBUILD_TESTING=OFF -DLISTINGS_BUILD_EXAMPLES=OFF -DLISTINGS_WEB=OFF >/dev/null
cmake --build "$build" --target listings_fuzz listings_diff_fuzz listings_tool_fuzz listings_fix_fuzz \
  listings_workbook_fuzz

mkdir -p "$build/artifacts" "$build/logs"
rm -f "$build"/logs/*.log
seed=()
if [ -n "${FUZZ_SEED:-}" ]; then seed=(-seed="$FUZZ_SEED"); fi
pids=()
for target in listings_fuzz listings_diff_fuzz listings_tool_fuzz listings_fix_fuzz \
  listings_workbook_fuzz; do
  # New inputs go to a corpus of the build's own; fuzz/corpus (the workbook
  # reader's: fuzz/workbook_corpus, small workbooks) is only read.
  mkdir -p "$build/corpus/$target"
  corpus=(fuzz/corpus -max_len=8192 -dict=fuzz/listings.dict)
  if [ "$target" = listings_workbook_fuzz ]; then
    corpus=(fuzz/workbook_corpus -max_len=65536 -dict=fuzz/workbook.dict)
  fi
  for ((w = 1; w <= workers; w++)); do
    "$build/$target" "${seed[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$build/corpus/$target" "${corpus[@]}" >"$build/logs/$target-$w.log" 2>&1 &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

total=0
for log in "$build"/logs/*.log; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$(basename "$log" .log): ${runs:-?} executions"
  total=$((total + ${runs:-0}))
done
if [ "$status" -ne 0 ]; then
  echo "fuzz: FINDING; see $build/logs and $build/artifacts" >&2
  grep -h -A30 -E "ERROR|invariant failed|differ" "$build"/logs/*.log | head -60 >&2 || true
  exit 1
fi
echo "fuzz: $total executions in ${seconds}s, no finding"
