#!/usr/bin/env bash
# The Windows leg: cross-builds listings.dll and the tests for 32-bit Windows
# with mingw-w64 and runs them under Wine (the build makes Wine's prefix in the
# build tree). The DLL tested is the optimised one that ships. Build tree:
# build-win32.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base test win32

build=build-win32
cmake -S . -B "$build" -G Ninja --toolchain cmake/i686-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
