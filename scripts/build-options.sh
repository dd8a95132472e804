#!/usr/bin/env bash
# Builds every combination of the documented CMake options (BUILD_TESTING,
# LISTINGS_BUILD_EXAMPLES, LISTINGS_BUILD_TOOLS, LISTINGS_FUZZ,
# LISTINGS_BENCH), in Release. The combinations go in Gray-code order, one
# option changed at a time, through two build trees (gcc, and clang for
# those with fuzzing), so each build remakes only what its change touches.
# Any combination that fails to configure or build fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base test harden bench

options=(BUILD_TESTING LISTINGS_BUILD_EXAMPLES LISTINGS_BUILD_TOOLS LISTINGS_FUZZ LISTINGS_BENCH)
count=$((1 << ${#options[@]}))
for ((i = 0; i < count; i++)); do
  code=$((i ^ (i >> 1)))
  flags=()
  name=""
  for ((bit = 0; bit < ${#options[@]}; bit++)); do
    value=OFF
    if ((code >> bit & 1)); then value=ON; fi
    flags+=("-D${options[bit]}=$value")
    name+="${options[bit]}=$value "
  done
  if ((code >> 3 & 1)); then
    build=build-options/clang
    compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  else
    build=build-options/gcc
    compilers=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
  fi
  echo "== $name"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${compilers[@]}" "${flags[@]}" \
    >/dev/null
  cmake --build "$build" >/dev/null
done
echo "build-options: all $count combinations build"
