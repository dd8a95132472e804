#!/usr/bin/env bash
# Builds and runs every test. Each leg prints its test runner's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base test

echo "== Linux: build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure --no-tests=error -j "$(nproc)"
