#!/usr/bin/env bash
# The main job: builds the library and the listings tool, checks the bundled
# sample and shows its first ten records.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base >/dev/null
log=build/build.log
mkdir -p build
if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
  cmake --build build; } >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
echo "Built build/listings ($(./build/listings --version))."
echo "The sample has three deliberately bad lines, so check exits 1."
echo
echo "\$ listings check examples/sample.tsv"
status=0
./build/listings check examples/sample.tsv || status=$?
echo "(exit status $status)"
echo
echo "\$ listings show examples/sample.tsv | head -n 10"
./build/listings show examples/sample.tsv 2>/dev/null | head -n 10 || true
