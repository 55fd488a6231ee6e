#!/usr/bin/env bash
# Builds the site into build-web/site/ (the game for the browser, its page and
# the delivered files), quietly unless the build fails. The build machine's
# own tools come from build-web/host/.
set -euo pipefail
cd "$(dirname "$0")/.."
# Emscripten's optimizer loads acorn from Debian's Node.js modules, which a
# node from elsewhere does not look in.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p build-web
# BRIXFALL_WERROR=ON (the tests' build) fails the build on a warning.
werror=()
[[ -n "${BRIXFALL_WERROR:-}" ]] && werror=(-DBRIXFALL_WERROR="$BRIXFALL_WERROR")
if ! { emcmake cmake -S . -B build-web/wasm -DCMAKE_BUILD_TYPE=Release "${werror[@]}" \
         -DBRIXFALL_HOST_BUILD_DIR="$PWD/build-web/host" -DBRIXFALL_SITE_DIR="$PWD/build-web/site" &&
       cmake --build build-web/wasm -j"${JOBS:-$(nproc)}"; } >build-web/build.log 2>&1; then
  tail -n 30 build-web/build.log >&2
  echo "The browser build failed; the whole log is in build-web/build.log" >&2
  exit 1
fi
