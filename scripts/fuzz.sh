#!/usr/bin/env bash
# Runs the fuzz targets (invariants, the comparison with the reference
# reader, the tool's commands, the workbook reader).
# Usage: fuzz.sh [SECONDS] [WORKERS]      (defaults: 60 and 1)
#        fuzz.sh --runs N [TARGET=M]...   (the gate of the test command)
# Without --runs, libFuzzer explores for SECONDS a target, with WORKERS
# processes each (FUZZ_SEED=N fixes its seed), its new inputs kept in
# BUILD/corpus/; its mutations follow coverage, so what it finds depends on
# the binary and the machine. With --runs, the gate: each target's build over
# the gate's driver (fuzz/gate_driver.cpp) runs the committed corpus, then N
# inputs made from it with seed 1 (M for a TARGET=M), and prints a digest of
# the inputs it ran; what it runs depends only on the committed files, so the
# same code gives the same verdict on every machine, at any speed, from any
# path.
# Findings land in BUILD/artifacts/, where BUILD is $FUZZ_BUILD_DIR or
# build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=""
declare -A target_runs=()
if [ "${1:-}" = "--runs" ]; then
  runs=${2:?fuzz.sh --runs N [TARGET=M]...}
  shift 2
  # TARGET=M: that target makes M inputs instead of N.
  for arg in "$@"; do target_runs[${arg%%=*}]=${arg#*=}; done
  seconds=0
  workers=1
else
  seconds=${1:-60}
  workers=${2:-1}
fi
targets=(listings_fuzz listings_diff_fuzz listings_tool_fuzz listings_fix_fuzz listings_workbook_fuzz)
for name in "${!target_runs[@]}"; do
  if [[ " ${targets[*]} " != *" $name "* ]]; then
    echo "fuzz.sh: no target $name (the targets: ${targets[*]})" >&2
    exit 2
  fi
done
build=${FUZZ_BUILD_DIR:-build-fuzz}  # another directory lets two runs go side by side
bash scripts/install-deps.sh base harden

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLISTINGS_FUZZ=ON -DBUILD_TESTING=OFF -DLISTINGS_BUILD_EXAMPLES=OFF -DLISTINGS_WEB=OFF >/dev/null
if [ -n "$runs" ]; then
  cmake --build "$build" --target "${targets[@]/%/_gate}"
else
  cmake --build "$build" --target "${targets[@]}"
fi

mkdir -p "$build/artifacts" "$build/logs"
rm -f "$build"/logs/*.log
# The targets of the tool work in a directory of their own: every path they
# are given is absolute.
build=$(cd "$build" && pwd)
seeds=$PWD/fuzz/corpus
dict=$PWD/fuzz/listings.dict
pids=()
for target in "${targets[@]}"; do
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
    # The committed corpus is only read; the tool's targets work in a
    # directory of their own, so that file names never differ.
    "$build/${target}_gate" --runs "${target_runs[$target]:-$runs}" --timeout 60 --rss-limit-mb 2048 \
      --max-len "$max_len" --dict "$target_dict" --artifacts "$build/artifacts" \
      "$target_seeds" >"$build/logs/$target.log" 2>&1 &
    pids+=($!)
    continue
  fi
  # New inputs go to a corpus of the build's own; the committed one is only read.
  mkdir -p "$build/corpus/$target"
  limit=(-max_total_time="$seconds" -timeout=10)
  if [ -n "${FUZZ_SEED:-}" ]; then limit+=(-seed="$FUZZ_SEED"); fi
  for ((w = 1; w <= workers; w++)); do
    "$build/$target" "${limit[@]}" -rss_limit_mb=2048 \
      -max_len="$max_len" -dict="$target_dict" -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" \
      "$build/corpus/$target" "$target_seeds" >"$build/logs/$target-$w.log" 2>&1 &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

if [ -n "$runs" ]; then
  # Each target's line: inputs run and their digest, or its finding.
  for target in "${targets[@]}"; do
    grep -h -m1 -E "^$target.* inputs .* digest |^gate: FINDING" "$build/logs/$target.log" ||
      echo "$target: no verdict (see $build/logs/$target.log)"
  done
  if [ "$status" -ne 0 ]; then
    echo "fuzz: FINDING; see $build/logs and $build/artifacts" >&2
    for log in "$build"/logs/*.log; do
      if grep -q "^gate: FINDING" "$log"; then
        # What the target reported, then how to run the input again.
        grep -v "^gate: " "$log" | head -60 >&2
        grep "^gate: " "$log" >&2
      fi
    done
    exit 1
  fi
  echo "fuzz: the committed corpora and the inputs made from them, no finding"
  exit 0
fi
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
