#!/usr/bin/env bash
# Builds the read benchmarks in Release and runs them: on Linux, full reads
# through the library against the floor of loading the same generated files
# the library's way, warm and with freshly mapped buffers, and the listings
# tool's check against the same full read; then the Windows legs'
# (scripts/bench-win32.sh), the 64-bit and the 32-bit DLL under Wine. Ends
# with every target's figure beside its goal.
# Then `listings fix` against the library's full read, a workbook's fix
# beside xlsx2csv (bench/workbook_bench.py), and the Python
# package's read against Python's csv module (bench/python_bench.py).
# Usage: bench.sh [Linux benchmark flags], e.g. --listings_large_mb=50
# Generated files go to $LISTINGS_BENCH_DATA (default /tmp/listings-bench).
# LISTINGS_BENCH_WIN32=0 leaves out the Windows legs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base bench python web
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DLISTINGS_BUILD_EXAMPLES=OFF -DLISTINGS_BENCH=ON >/dev/null
cmake --build build-bench --target listings_bench listings_check_bench listings_fix_bench \
  listings_show_bench listings_cli
data="${LISTINGS_BENCH_DATA:-/tmp/listings-bench}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo "== Linux (x86-64): warm buffers"
./build-bench/listings_bench --listings_data_dir="$data" "$@" | tee -a "$log"
echo "== Linux (x86-64): 1 MB CR LF, every buffer freshly mapped"
./build-bench/listings_bench --listings_data_dir="$data" --listings_fresh_buffers=1 \
  --listings_pause_s=0 --listings_turns=0 --benchmark_filter='/crlf-1MB' "$@" | tee -a "$log"
# The tool's check against the same full read: time ratio and peak memory.
echo "== Linux (x86-64): the listings tool's check"
./build-bench/listings_check_bench --data_dir="$data"
# show's output formats against the same full read.
echo "== Linux (x86-64): the listings tool's show"
./build-bench/listings_show_bench --data_dir="$data"
# check -q against other readers of the same file (those installed).
echo "== Linux (x86-64): check -q against other programs reading the file"
bash bench/peers_bench.sh ./build-bench/listings "$data/lf-200MB.tsv"
# fix against the same full read, on the benchmark file and a damaged copy.
echo "== Linux (x86-64): the listings tool's fix"
./build-bench/listings_fix_bench --data_dir="$data"
# The HTML page of a week of 20 channels: size, writing, Chromium's layout
# (Debian's python for its Selenium; the browser part skips without it).
echo "== Linux (x86-64): the listings tool's HTML page"
py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" bench/html_page_bench.py ./build-bench/listings "$data"
# A workbook of 50,000 rows: fix into the host's file beside xlsx2csv.
echo "== Linux (x86-64): the listings tool's fix of a workbook, beside xlsx2csv"
"$py" bench/workbook_bench.py ./build-bench/listings "$data" | tee -a "$log"
# The web page (built beside the tool where emscripten is installed): a
# 20 MB file checked in the page against the native tool, and its size.
echo "== Web page (WebAssembly in headless Chromium): check of 20 MB"
cmake --build build-bench --target listings_web_page
"$py" bench/web_page_bench.py ./build-bench/listings build-bench/web/listings.html "$data" |
  tee -a "$log"

# The Python package, installed as a user installs it (Debian's python3 and
# setuptools, no package index), against csv.reader on the large files.
large=$(printf '%s\n' "$@" | sed -n 's/^--listings_large_mb=//p' | tail -1)
python=/usr/bin/python3
[ -x "$python" ] || python=python3
venv=build-bench/python-venv
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
PIP_DISABLE_PIP_VERSION_CHECK=1 "$venv/bin/pip" install --quiet --no-index --no-build-isolation \
  ./bindings/python
for file in lf crlf; do
  echo "== Linux (x86-64): the Python package against csv.reader, $file"
  "$venv/bin/python" bench/python_bench.py "$data/$file-${large:-200}MB.tsv" | tee -a "$log"
done

if [ "${LISTINGS_BENCH_WIN32:-1}" != 0 ]; then
  # Wine's console ends lines with CR LF.
  echo "== Windows (64-bit DLL, Wine)"
  bash scripts/bench-win32.sh 64 ${large:+--large-mb="$large"} | tr -d '\r' | tee -a "$log"
  echo "== Windows (32-bit DLL, Wine)"
  cost64=$(sed -n 's/^record-loop-ns-64: //p' "$log" | tail -1)
  bash scripts/bench-win32.sh 32 ${cost64:+--cost-64="$cost64"} ${large:+--large-mb="$large"} |
    tr -d '\r' | tee -a "$log"
fi

echo "== Targets"
grep '^target: ' "$log" | sed 's/^target: //'
