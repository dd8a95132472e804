#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: full read through the
# library against the floor of loading the same generated files, then
# `listings fix` against the library's full read.
# Usage: bench.sh [benchmark flags], e.g. --listings_large_mb=50
# Generated files go to $LISTINGS_BENCH_DATA (default /tmp/listings-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DLISTINGS_BUILD_EXAMPLES=OFF -DLISTINGS_BENCH=ON >/dev/null
cmake --build build-bench --target listings_bench listings_check_bench listings_fix_bench listings_cli
./build-bench/listings_bench \
  --listings_data_dir="${LISTINGS_BENCH_DATA:-/tmp/listings-bench}" "$@"
# The tool's check against the same full read: time ratio and peak memory.
./build-bench/listings_check_bench \
  --data_dir="${LISTINGS_BENCH_DATA:-/tmp/listings-bench}"
# fix against the same full read, on the benchmark file and a damaged copy.
./build-bench/listings_fix_bench --data_dir="${LISTINGS_BENCH_DATA:-/tmp/listings-bench}"
