#!/usr/bin/env bash
# Installs the Debian packages the named parts of the build need, when missing.
# Usage: install-deps.sh [base] [test] ...   (root, or sudo, is needed to install)
set -euo pipefail

packages=()
for part in "$@"; do
  case "$part" in
    base) packages+=(cmake ninja-build g++ gcc make) ;;
    test) packages+=(googletest libgtest-dev) ;;
    # hardening legs: sanitizers, fuzzing (clang), coverage, linters
    harden) packages+=(clang libclang-rt-14-dev gcovr clang-tidy cppcheck) ;;
    *) echo "install-deps.sh: unknown part '$part'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
