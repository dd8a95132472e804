#!/usr/bin/env bash
# A Windows leg: cross-builds listings.dll and the tests for 32-bit or 64-bit
# Windows with mingw-w64 and runs them under Wine of the same bitness (the
# build makes Wine's prefix in the build tree). The DLL tested is the
# optimised one that ships. Build tree: build-win32 or build-win64.
# Usage: test-win32.sh [32|64]   (default 32)
set -euo pipefail
cd "$(dirname "$0")/.."
bits=${1:-32}
case "$bits" in
  32) toolchain=cmake/i686-w64-mingw32.cmake ;;
  64) toolchain=cmake/x86_64-w64-mingw32.cmake ;;
  *) echo "test-win32.sh: bitness must be 32 or 64, not '$bits'" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh base test "win$bits"

build=build-win$bits
cmake -S . -B "$build" -G Ninja --toolchain "$toolchain" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
bash scripts/ctest-quiet.sh "$build" -j "$(nproc)"
