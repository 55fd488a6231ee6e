#!/usr/bin/env bash
# Builds SDL2 for 64-bit Windows from Debian's own source package, once, into
# a cache outside the clone keyed by its version; later runs find it there.
# Prints the cache folder. The source comes through apt from the archive this
# machine already uses, by a deb-src list of its own in a temporary folder:
# the machine's apt configuration is never changed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
version=$(dpkg-query -W -f='${source:Version}' libsdl2-dev)
cache="${BRIXFALL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brixfall}"
prefix="$cache/sdl2-$version-x86_64-w64-mingw32"
if [[ -f "$prefix/lib/libSDL2.dll.a" && -f "$prefix/bin/SDL2.dll" ]]; then
  printf '%s\n' "$prefix"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/src"
# The archives this machine takes its binary packages from, as source lists.
{
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file"
  done
} > "$work/sources.list"
for file in /etc/apt/sources.list.d/*.sources; do
  [[ -f $file ]] || continue
  sed 's/^Types:.*/Types: deb-src/' "$file" > "$work/$(basename "$file")"
done
apt_options=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work"
             -o "Dir::State::Lists=$work/lists" -o "Dir::Cache::Archives=$work/archives"
             -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" -qq update >&2 || true
(cd "$work/src" && apt-get "${apt_options[@]}" -qq source "libsdl2=$version" >&2)
source_dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)
[[ -n $source_dir ]] || { echo "apt-get source gave no libsdl2 folder" >&2; exit 1; }

# The parts the game uses, with Windows' own drivers (WASAPI and DirectSound
# for sound); nothing else is linked in.
cmake -S "$source_dir" -B "$work/build" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix.part" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
  -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_WASAPI=ON -DSDL_DIRECTX=ON -DSDL_RENDER_D3D=ON >&2
cmake --build "$work/build" -j"${BRIXFALL_JOBS:-$(nproc)}" >&2
rm -rf "$prefix.part"
cmake --install "$work/build" >&2
rm -rf "$prefix"
mv "$prefix.part" "$prefix"
printf '%s\n' "$prefix"
