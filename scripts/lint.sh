#!/usr/bin/env bash
# Static analysis of the library's sources (src/) and the tool's (tools/):
# clang-tidy with the checks chosen in .clang-tidy, and cppcheck. Any finding
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base test harden

# Both builds of the library's sources (shipped, and the test build with the
# seam) and the tool's are in the compilation database.
cmake -S . -B build-lint -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DLISTINGS_WEB=OFF >/dev/null
files=()
for f in src/*.cpp tools/*.cpp tools/*/*.cpp tools/*/*/*/*.cpp; do
  # Only the sources this platform compiles (not platform_win32.cpp here).
  grep -q "\"file\": \"$PWD/$f\"" build-lint/compile_commands.json && files+=("$f")
done
echo "clang-tidy: ${files[*]}"
if ! out=$(clang-tidy -p build-lint --quiet "${files[@]}" 2>&1); then
  echo "$out" | grep -v -E '^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings'
  exit 1
fi

# useStlAlgorithm is left out: it advises an algorithm in place of any loop
# that fills or searches, where the plain loop reads as well.
echo "cppcheck: src/ tools/"
# Each layer of the tool is an include directory of its own.
layers=()
for d in tools/*/; do layers+=(-I "$d"); done
cppcheck --enable=warning,style,performance,portability --std=c++17 --language=c++ \
  --error-exitcode=1 --inline-suppr --suppress=missingIncludeSystem --suppress=useStlAlgorithm \
  -I include -I src -I tools "${layers[@]}" -q src/ tools/
echo "lint: clean"
