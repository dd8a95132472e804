#!/usr/bin/env bash
# Builds and runs every test. Each leg prints its test runner's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base test bindings

echo "== Linux: build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure --no-tests=error -j "$(nproc)"

echo "== Linux: every combination of the CMake options builds"
bash scripts/build-options.sh

# The Windows legs: listings.dll cross-built with mingw-w64, tested under Wine.
echo "== Windows (32-bit, Wine): build and test"
bash scripts/test-win32.sh 32
echo "== Windows (64-bit, Wine): build and test"
bash scripts/test-win32.sh 64

# The hardening legs: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, a 60-second fuzz smoke run, the coverage gate
# (100% of lines, 95% of branches of src/) and the linters.
echo "== Linux: every test under AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/test-sanitize.sh
echo "== Linux: fuzz smoke run, 60 seconds"
bash scripts/fuzz.sh 60
echo "== Linux: coverage of src/"
bash scripts/coverage.sh
echo "== Linux: clang-tidy and cppcheck"
bash scripts/lint.sh
