#!/usr/bin/env bash
# check -q against other programs that read the same TSV file whole: a plain
# Python csv.reader loop, pandas' read_csv, csvkit's csvclean and miller
# (each from its Debian package; a program that is missing is said so and
# left out). One run each, wall time, on FILE; the ratios are to check -q.
# Usage: peers_bench.sh LISTINGS FILE
set -euo pipefail
tool=$1
file=$2
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
check=$(seconds "$tool" check -q --no-progress "$file")
printf '%-34s %8.3f s\n' "listings check -q" "$check"
row() {
  local name=$1
  shift
  local t
  t=$(seconds "$@")
  printf '%-34s %8.3f s  %5.1fx check -q\n' "$name" "$t" "$(echo "$t / $check" | bc -l)"
}
py=/usr/bin/python3
row "Python csv.reader loop" "$py" -c '
import csv, sys
with open(sys.argv[1], newline="", encoding="cp1252", errors="surrogateescape") as f:
    n = sum(1 for _ in csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
' "$file"
if "$py" -c 'import pandas' 2>/dev/null; then
  row "pandas read_csv" "$py" -c '
import csv, sys, pandas
pandas.read_csv(sys.argv[1], sep="\t", header=None, quoting=csv.QUOTE_NONE, dtype=str,
                encoding="cp1252", keep_default_na=False)
' "$file"
else
  echo "pandas read_csv: not installed (Debian: python3-pandas)"
fi
if command -v csvclean > /dev/null; then
  row "csvkit csvclean -t" sh -c 'cd "$(mktemp -d)" && csvclean -t -e cp1252 -n "$0"' "$file"
else
  echo "csvkit csvclean: not installed (Debian: csvkit)"
fi
if command -v mlr > /dev/null; then
  row "miller (mlr --itsv cat)" mlr --itsv --implicit-tsv-header --otsv cat "$file"
else
  echo "miller: not installed (Debian: miller)"
fi
