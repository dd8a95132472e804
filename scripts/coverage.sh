#!/usr/bin/env bash
# Builds with gcc's --coverage, runs every test and prints line and branch
# coverage of the library's sources (src/) and of the tool's (tools/). Fails
# below 100% of lines or 95% of branches of src/, or below the tool's floor
# (TOOLS_LINES below); branches of throws and unreachable ones are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base test harden

# Lines of tools/ that no test reaches are tested or removed; the floor keeps
# the gain.
TOOLS_LINES=95

cmake -S . -B build-cov -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLISTINGS_WEB=OFF -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_FLAGS="--coverage -O0" -DCMAKE_CXX_FLAGS="--coverage -O0" \
  -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage >/dev/null
cmake --build build-cov
find build-cov -name '*.gcda' -delete
bash scripts/ctest-quiet.sh build-cov -j "$(nproc)"
# The compiler probes under CMakeFiles/<version> have no sources to show.
common=(--root . --object-directory build-cov
  --exclude-directories 'build-cov/CMakeFiles/[0-9.]+'
  --exclude-throw-branches --exclude-unreachable-branches)
echo "== src/"
gcovr "${common[@]}" --filter 'src/' --branches build-cov
gcovr "${common[@]}" --filter 'src/' --print-summary --fail-under-line 100 --fail-under-branch 95 build-cov
echo "== tools/"
gcovr "${common[@]}" --filter 'tools/' build-cov
gcovr "${common[@]}" --filter 'tools/' --print-summary --fail-under-line "$TOOLS_LINES" build-cov
