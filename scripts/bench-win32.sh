#!/usr/bin/env bash
# The Windows leg's benchmark: cross-builds listings.dll (Release, as it
# ships) and its benchmark for 32-bit Windows and runs it under Wine: full
# reads through the DLL against a CreateFileA/ReadFile floor.
# Usage: bench-win32.sh [benchmark flags], e.g. --large-mb=50 --cost-64=NS
# Generated files go to $LISTINGS_BENCH_DATA (default /tmp/listings-bench),
# under win32/. Build tree: build-win32-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base win32

build=build-win32-bench
cmake -S . -B "$build" -G Ninja --toolchain cmake/i686-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DLISTINGS_BUILD_EXAMPLES=OFF \
  -DLISTINGS_BUILD_TOOLS=OFF -DLISTINGS_BENCH=ON >/dev/null
cmake --build "$build" --target listings_dll_bench listings_wineprefix
data="${LISTINGS_BENCH_DATA:-/tmp/listings-bench}/win32"
mkdir -p "$data"
# Wine maps the root of the file system to drive Z:.
env WINEPREFIX="$PWD/$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all \
  WINEDLLOVERRIDES=mscoree,mshtml= wine "$build/listings_dll_bench.exe" \
  --data-dir="Z:$data" "$@"
