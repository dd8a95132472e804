#!/usr/bin/env bash
# Builds the library and every test natively with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole suite; any report fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base test harden

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLISTINGS_WEB=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash scripts/ctest-quiet.sh build-asan -j "$(nproc)"
