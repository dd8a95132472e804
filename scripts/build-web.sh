#!/usr/bin/env bash
# Builds the web page build-web/listings.html: the tool's commands compiled
# with Debian's emscripten, in one self-contained page (tools/web). Installs
# the Debian packages it needs first. Usage: build-web.sh [cmake --build flags]
# Then open build-web/listings.html in a browser, or install it with
# `cmake --install build-web --prefix DIR` (DIR/share/listings/listings.html).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base web
# Emscripten's JavaScript optimiser runs under node and finds its modules
# where Debian puts them; its cache is Debian's, frozen: nothing is fetched.
export NODE_PATH=/usr/share/nodejs EM_FROZEN_CACHE=1
emcmake cmake --preset web >/dev/null
cmake --build --preset web "$@"
echo "build-web: $(pwd)/build-web/listings.html"
