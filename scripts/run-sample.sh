#!/usr/bin/env bash
# The main job: builds the library and reads the bundled sample through it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build
./build/examples/print_listings examples/sample.tsv
