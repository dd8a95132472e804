#!/usr/bin/env bash
# Builds with gcc's --coverage, runs every test and prints line and branch
# coverage of the library's sources (src/). Fails below 100% of lines or 95%
# of branches; branches of throws and unreachable ones are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base test harden

cmake -S . -B build-cov -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_FLAGS="--coverage -O0" -DCMAKE_CXX_FLAGS="--coverage -O0" \
  -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage >/dev/null
cmake --build build-cov
find build-cov -name '*.gcda' -delete
bash scripts/ctest-quiet.sh build-cov -j "$(nproc)"
# The compiler probes under CMakeFiles/<version> have no sources to show.
common=(--root . --filter 'src/' --object-directory build-cov
  --exclude-directories 'build-cov/CMakeFiles/[0-9.]+'
  --exclude-throw-branches --exclude-unreachable-branches)
gcovr "${common[@]}" --branches build-cov
gcovr "${common[@]}" --print-summary --fail-under-line 100 --fail-under-branch 95 build-cov
