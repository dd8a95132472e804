#!/usr/bin/env bash
# The main job: builds the library and the listings tool, then checks and
# shows the bundled sample (which has a few deliberately bad lines).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build

# check exits 1 when a file has errors, as the sample does.
status=0
echo "== listings check examples/sample.tsv"
./build/listings check examples/sample.tsv || status=$?
echo "(exit status $status)"
echo "== listings show examples/sample.tsv"
./build/listings show examples/sample.tsv || true
