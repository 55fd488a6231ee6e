#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing) the
# game needs, when some are missing. As root directly, otherwise with sudo.
set -euo pipefail

# "web": the browser build (Emscripten, and Python's web server for ./play-web);
# "web-test": that and Debian's Chromium, with Node.js unless the machine has one.
packages=(cmake make g++ pkg-config libsdl2-dev console-data libpng-dev zlib1g-dev)
case "${1:-}" in
  test) packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev clang-format) ;;
  web) packages+=(emscripten python3) ;;
  web-test)
    packages+=(emscripten chromium)
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
