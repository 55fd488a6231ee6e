#!/usr/bin/env bash
# Builds Brixfall for 64-bit Windows with Debian's mingw-w64, and the zip a
# player unpacks: build-windows/Brixfall-1.54-windows-x64.zip (docs/windows.md).
# SDL2 is built once from Debian's source into ~/.cache/brixfall/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-dependencies.sh windows
sdl2=$(tools/build-windows-sdl2.sh)
werror=()
[[ -n "${BRIXFALL_WERROR:-}" ]] && werror=(-DBRIXFALL_WERROR="$BRIXFALL_WERROR")
mkdir -p build-windows
if ! { cmake -S . -B build-windows/win64 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
         -DCMAKE_BUILD_TYPE=Release -DBRIXFALL_WINDOWS_SDL2="$sdl2" \
         -DBRIXFALL_HOST_BUILD_DIR="$PWD/build-windows/host" "${werror[@]}" &&
       cmake --build build-windows/win64 -j"${JOBS:-$(nproc)}"; } >build-windows/build.log 2>&1; then
  tail -n 40 build-windows/build.log >&2
  echo "The Windows build failed; the whole log is in build-windows/build.log" >&2
  exit 1
fi
cp build-windows/win64/Brixfall-*-windows-x64.zip build-windows/
echo "build-windows/$(cd build-windows && ls Brixfall-*-windows-x64.zip)"
