#!/usr/bin/env bash
# Builds and runs every test, leg by leg, and ends with each leg's verdict.
# Its build trees are its own (build-test and the legs' build-*), so the
# main job's build/ is never rebuilt in another configuration.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base test bindings docs web spreadsheets || exit 1

jobs=$(nproc)
legs=()
verdicts=()
# Runs one leg: NAME, then the command.
leg() {
  local name=$1
  shift
  echo "== $name"
  if "$@"; then verdicts+=("PASS  $name"); else verdicts+=("FAIL  $name"); fi
  legs+=("$name")
}

# The tests run on the optimised objects that ship (Release).
linux() {
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null &&
    cmake --build build-test &&
    bash scripts/ctest-quiet.sh build-test -j "$jobs"
}
leg "Linux: build and test" linux

leg "Linux: every combination of the CMake options builds" bash scripts/build-options.sh

# The Windows legs: listings.dll cross-built with mingw-w64, tested under Wine.
leg "Windows (32-bit, Wine): build and test" bash scripts/test-win32.sh 32
leg "Windows (64-bit, Wine): build and test" bash scripts/test-win32.sh 64

# The hardening legs: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzz gate (the corpora, then inputs made
# from them by a seeded generator), the coverage gate (100% of lines, 95% of
# branches of src/; a floor for tools/) and the linters.
leg "Linux: every test under AddressSanitizer and UndefinedBehaviorSanitizer" \
  bash scripts/test-sanitize.sh
leg "Linux: fuzz gate, the committed corpora and 100,000 inputs made from them a target" \
  bash scripts/fuzz.sh --runs 100000
leg "Linux: coverage of src/ and tools/" bash scripts/coverage.sh
leg "Linux: clang-tidy and cppcheck" bash scripts/lint.sh

echo "== Verdict"
status=0
for v in "${verdicts[@]}"; do
  echo "$v"
  case "$v" in FAIL*) status=1 ;; esac
done
exit $status
