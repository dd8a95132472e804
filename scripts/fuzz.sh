#!/usr/bin/env bash
# Runs the fuzz targets (invariants, the comparison with the reference
# reader, the tool's commands) for SECONDS each, with WORKERS processes per
# target, then prints how many inputs ran clean. Findings land in
# BUILD/artifacts/, where BUILD is $FUZZ_BUILD_DIR or build-fuzz.
# Usage: fuzz.sh [SECONDS] [WORKERS]      (defaults: 60 and 1)
#        fuzz.sh --runs N                 (the gate of the test command)
# With --runs, each target makes N inputs, one process, seed 1, from a fresh
# copy of the committed corpus fuzz/corpus: the same binary gives the same
# verdict on any machine, at any speed, whatever ran before. Without it, a
# run explores afresh for SECONDS (FUZZ_SEED=N fixes its seed), its new
# inputs kept in BUILD/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=""
if [ "${1:-}" = "--runs" ]; then
  runs=${2:?fuzz.sh --runs N}
  seconds=0
  workers=1
else
  seconds=${1:-60}
  workers=${2:-1}
fi
build=${FUZZ_BUILD_DIR:-build-fuzz}  # another directory lets two runs go side by side
bash scripts/install-deps.sh base harden

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLISTINGS_FUZZ=ON -DBUILD_TESTING=OFF -DLISTINGS_BUILD_EXAMPLES=OFF -DLISTINGS_WEB=OFF >/dev/null
cmake --build "$build" --target listings_fuzz listings_diff_fuzz listings_tool_fuzz listings_fix_fuzz \
  listings_workbook_fuzz

mkdir -p "$build/artifacts" "$build/logs"
rm -f "$build"/logs/*.log
# The targets of the tool work in a directory of their own: every path they
# are given is absolute.
build=$(cd "$build" && pwd)
seeds=$PWD/fuzz/corpus
dict=$PWD/fuzz/listings.dict
# The gate runs without address-space randomisation: libFuzzer draws
# mutations from the values the code compares, pointers among them, and a
# hash of pointers orders what the code visits. Where the system refuses
# that, comparisons are not traced, and the verdict may still vary.
fixed=()
limit_more=()
if [ -n "$runs" ]; then
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed=(setarch "$(uname -m)" -R)
  else
    echo "fuzz: address-space randomisation cannot be turned off here; runs may differ" >&2
    limit_more=(-use_cmp=0)
  fi
fi
pids=()
for target in listings_fuzz listings_diff_fuzz listings_tool_fuzz listings_fix_fuzz \
  listings_workbook_fuzz; do
  # The workbook reader's seeds are small workbooks (fuzz/workbook_corpus),
  # whole files up to 64 KiB, with the workbook parts' tokens.
  target_seeds=$seeds
  target_dict=$dict
  max_len=8192
  if [ "$target" = listings_workbook_fuzz ]; then
    target_seeds=$PWD/fuzz/workbook_corpus
    target_dict=$PWD/fuzz/workbook.dict
    max_len=65536
  fi
  if [ -n "$runs" ]; then
    # The committed corpus, copied afresh: nothing of an earlier run is read.
    corpus="$build/gate-corpus/$target"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp "$target_seeds"/* "$corpus/"
    # A slow machine is no finding: an input may take a minute.
    limit=(-seed=1 -runs="$runs" -timeout=60 -reload=0 "${limit_more[@]}")
    dirs=("$corpus")
  else
    # New inputs go to a corpus of the build's own; the committed one is only read.
    mkdir -p "$build/corpus/$target"
    limit=(-max_total_time="$seconds" -timeout=10)
    if [ -n "${FUZZ_SEED:-}" ]; then limit+=(-seed="$FUZZ_SEED"); fi
    dirs=("$build/corpus/$target" "$target_seeds")
  fi
  for ((w = 1; w <= workers; w++)); do
    "${fixed[@]}" "$build/$target" "${limit[@]}" -rss_limit_mb=2048 \
      -max_len="$max_len" -dict="$target_dict" -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" \
      "${dirs[@]}" >"$build/logs/$target-$w.log" 2>&1 &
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
if [ -n "$runs" ]; then
  echo "fuzz: $total executions ($runs a target from fuzz/corpus), no finding"
else
  echo "fuzz: $total executions in ${seconds}s, no finding"
fi
