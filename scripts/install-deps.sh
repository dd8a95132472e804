#!/usr/bin/env bash
# Installs the Debian packages the named parts of the build need, when missing.
# Usage: install-deps.sh [base] [test] [bindings] [python] [docs] [win32] [win64] [harden] [bench] [web] ...
# (root, or sudo, is needed to install)
set -euo pipefail

packages=()
python=(python3 python3-venv python3-setuptools python3-wheel python3-dev python3-setuptools-whl
        python3-wheel-whl mypy)
for part in "$@"; do
  case "$part" in
    # libcctz-dev over tzdata: the time zones of the XMLTV export (--timezone).
    # zlib1g-dev, librapidxml-dev: the tool's workbook reader (zip and XML).
    base) packages+=(cmake ninja-build g++ gcc make libcctz-dev tzdata zlib1g-dev librapidxml-dev) ;;
    # python3: the listings tool's JSON and XMLTV round-trip tests.
    # xmltv-util, libxml2-utils: the XMLTV validators of the XMLTV export tests.
    # chromium, chromium-driver, python3-selenium: the browser test of the
    # HTML page (show --format html).
    # python3-jsonschema: check --format sarif against the SARIF schema.
    # groff-base: the man page's lint (man/nroff).
    test) packages+=(googletest libgtest-dev python3 xmltv-util libxml2-utils
                     chromium chromium-driver python3-selenium python3-jsonschema
                     groff-base) ;;
    # The bindings' tests: Mono's C# compiler and runtime, Free Pascal, and
    # what builds the Python package; the C# NuGet package's two Windows
    # DLLs are built with both mingw-w64 C++ compilers.
    bindings) packages+=(mono-mcs mono-runtime fpc "${python[@]}" g++-mingw-w64-i686-posix
                         g++-mingw-w64-x86-64-posix) ;;
    # The Python package, built with no package index: venv (with pip),
    # setuptools and wheel as its build backend (as modules, and as the wheels
    # pip builds from in isolation), the headers of the C API; mypy checks its
    # type hints.
    python) packages+=("${python[@]}") ;;
    # The Windows leg: i686 mingw-w64 compilers (POSIX thread model) and
    # 32-bit Wine, which needs the i386 architecture in dpkg.
    win32) packages+=(gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
                      wine wine32:i386 libz-mingw-w64-dev) ;;
    # The 64-bit Windows leg: x86-64 mingw-w64 compilers and 64-bit Wine.
    win64) packages+=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
                      binutils-mingw-w64-x86-64 wine wine64 libz-mingw-w64-dev) ;;
    # The guides' code blocks (tests/docs): the Windows C snippets are
    # compiled with both mingw-w64 C compilers.
    docs) packages+=(gcc-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix) ;;
    # Real spreadsheet programs for the round trips of their exports
    # (tests/cli/spreadsheet_exports.py): LibreOffice Calc and Gnumeric, the
    # locales' sources they are run in, openpyxl for the typed workbooks; the
    # workbook tests make their workbooks with the same programs.
    spreadsheets) packages+=(libreoffice-calc-nogui gnumeric python3-openpyxl locales) ;;
    # xlsx2csv: the workbook benchmark's program to compare with; pandas, csvkit
    # and miller: the readers bench/peers_bench.sh compares check with; GNU
    # time: the peak memory of bench/resource_bounds_bench.py.
    bench) packages+=(libbenchmark-dev xlsx2csv python3-pandas csvkit miller bc time) ;;
    # The web page (tools/web): Debian's emscripten (with its clang, lld,
    # binaryen and node), Python for the script that writes the page, and
    # zlib's sources, which binutils-source holds (xz-utils unpacks them).
    web) packages+=(emscripten python3 binutils-source xz-utils) ;;
    # hardening legs: sanitizers, fuzzing (clang), coverage, linters
    harden) packages+=(clang libclang-rt-dev gcovr clang-tidy cppcheck) ;;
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

# The win32 part: 32-bit packages need the i386 architecture before the
# update.
add_i386=false
for p in "${missing[@]}"; do
  case "$p" in *:i386) add_i386=true ;; esac
done
case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in *" i386 "*) add_i386=false ;; esac
if [ -n "$sudo" ] && ! command -v sudo >/dev/null; then
  echo "install-deps.sh: missing packages; as root run:" >&2
  if $add_i386; then echo "  dpkg --add-architecture i386" >&2; fi
  echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
if $add_i386; then $sudo dpkg --add-architecture i386; fi

echo "Installing: ${missing[*]}"
# Another install holding the package manager's lock is waited for, up to
# ten minutes, rather than failing at once.
wait_lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${wait_lock[@]}" update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_lock[@]}" install -y -q --no-install-recommends \
  "${missing[@]}"
