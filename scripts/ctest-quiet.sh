#!/usr/bin/env bash
# Runs ctest in a build tree, printing each failing test in full and the
# summary, but not a line per passing test.
# Usage: ctest-quiet.sh BUILD_DIR [ctest options]
set -uo pipefail
dir=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ctest --test-dir "$dir" --output-on-failure --no-tests=error "$@" >"$log" 2>&1
status=$?
grep -Ev '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$' "$log"
exit $status
