#!/usr/bin/env bash
# A Windows leg's benchmark: cross-builds listings.dll (Release, as it ships)
# and its benchmark for 32-bit or 64-bit Windows and runs it under Wine of the
# same bitness: full reads through the DLL against a CreateFileA/ReadFile
# floor, and the record calls alone.
# Usage: bench-win32.sh [32|64] [benchmark flags]   (default 32)
#   e.g. bench-win32.sh 32 --large-mb=50 --cost-64=NS
# Generated files go to $LISTINGS_BENCH_DATA (default /tmp/listings-bench),
# under win32/ or win64/. Build tree: build-win32-bench or build-win64-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
bits=32
case "${1:-}" in
  32 | 64) bits=$1; shift ;;
esac
case "$bits" in
  32) toolchain=cmake/i686-w64-mingw32.cmake; winearch=win32 ;;
  64) toolchain=cmake/x86_64-w64-mingw32.cmake; winearch=win64 ;;
esac
bash scripts/install-deps.sh base "win$bits"

build=build-win$bits-bench
cmake -S . -B "$build" -G Ninja --toolchain "$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DLISTINGS_BUILD_EXAMPLES=OFF \
  -DLISTINGS_BUILD_TOOLS=OFF -DLISTINGS_BENCH=ON >/dev/null
cmake --build "$build" --target listings_dll_bench listings_wineprefix
data="${LISTINGS_BENCH_DATA:-/tmp/listings-bench}/win$bits"
mkdir -p "$data"
# Wine maps the root of the file system to drive Z:.
env WINEPREFIX="$PWD/$build/wineprefix" WINEARCH=$winearch WINEDEBUG=-all \
  WINEDLLOVERRIDES=mscoree,mshtml= wine "$build/listings_dll_bench.exe" \
  --data-dir="Z:$data" "$@"
