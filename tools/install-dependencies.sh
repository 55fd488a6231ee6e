#!/usr/bin/env bash
# Installs the packages that building (and, with "test", testing) the game
# needs, when some are missing: with apt on Debian and Ubuntu, dnf on Fedora,
# pacman on Arch. The game's own list holds the HTTP and JSON libraries of
# brixfall /send, so that every build of the game is the same. As root directly, otherwise with sudo. "web" is what the
# browser build adds (Emscripten, Python's web server for ./play-web);
# "web-test" that and the browsers the page is tested in (Chromium, Firefox, WebKitGTK
# with its WebDriver, Xvfb for WebKit's window), with Node.js and npm unless the
# machine has them.
# "server" is what brixfall-server needs (Boost.Beast, nlohmann-json, SQLite,
# libpqxx, OpenSSL's SHA-256, cpp-httplib for its tests); "test" adds
# it and PostgreSQL, HAProxy, wrk and nginx for the server's tests and measurements.
# "windows" is the cross build for Windows (mingw-w64, Debian only; SDL2
# from Debian's source, tools/build-windows-sdl2.sh); "test" adds it and Wine
# for its tests.
set -euo pipefail

if command -v apt-get >/dev/null && command -v dpkg-query >/dev/null; then
  manager=apt
elif command -v dnf >/dev/null; then
  manager=dnf
elif command -v pacman >/dev/null; then
  manager=pacman
else
  manager=unknown
fi

# The console fonts come from console-data on Debian and from kbd elsewhere.
# Only Debian can make and check the .deb, so lintian and dpkg-dev are apt's alone.
case $manager in
  apt)
    packages=(cmake make g++ pkg-config libsdl2-dev libx11-dev libasound2-dev console-data libpng-dev zlib1g-dev
              libcpp-httplib-dev nlohmann-json3-dev)
    tests=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev clang-format
           desktop-file-utils appstream lintian dpkg-dev xvfb openbox libxml2-utils shared-mime-info
           libglib2.0-bin xdg-utils libfile-mimeinfo-perl pulseaudio pulseaudio-utils python3)
    server=(libboost-dev libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpqxx-dev libssl-dev)
    server_test=(postgresql wrk haproxy nginx-light)
    web=(emscripten python3)
    browser=(chromium firefox-esr webkit2gtk-driver xvfb)
    node=(nodejs npm)
    windows=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev zip)
    windows_test=(wine64 libxtst-dev libxext-dev) ;;
  dnf)
    packages=(cmake make gcc-c++ pkgconf-pkg-config SDL2-devel libX11-devel alsa-lib-devel kbd libpng-devel zlib-devel
              cpp-httplib-devel json-devel)
    tests=(gtest-devel gmock-devel google-benchmark-devel clang compiler-rt clang-tools-extra
           desktop-file-utils appstream libxml2 shared-mime-info glib2 xdg-utils perl-File-MimeInfo
           pulseaudio pulseaudio-utils python3)
    server=(boost-devel cpp-httplib-devel json-devel sqlite-devel libpqxx-devel openssl-devel)
    server_test=(postgresql-server wrk haproxy nginx)
    web=(emscripten python3)
    browser=(chromium firefox webkit2gtk4.1 xorg-x11-server-Xvfb)
    node=(nodejs npm)
    windows=() windows_test=() ;;
  pacman)
    packages=(cmake make gcc pkgconf sdl2 libx11 alsa-lib kbd libpng zlib cpp-httplib nlohmann-json)
    tests=(gtest benchmark clang compiler-rt desktop-file-utils appstream libxml2 shared-mime-info glib2
           xdg-utils perl-file-mimeinfo pulseaudio libpulse python)
    server=(boost cpp-httplib nlohmann-json sqlite libpqxx openssl)
    server_test=(postgresql wrk haproxy nginx)
    web=(emscripten python)
    browser=(chromium firefox webkit2gtk-4.1 xorg-server-xvfb)
    node=(nodejs npm)
    windows=() windows_test=() ;;
  *)
    echo "No apt-get, dnf or pacman here: install CMake, a C++20 compiler, pkg-config, the SDL2," \
         "libpng and zlib development files and the console fonts of console-data or kbd by hand." >&2
    exit 1 ;;
esac
case "${1:-}" in
  test) packages+=("${tests[@]}" "${server[@]}" "${server_test[@]}" "${windows[@]}" "${windows_test[@]}") ;;
  windows) packages+=("${windows[@]}") ;;
  server) packages+=("${server[@]}") ;;
  web) packages+=("${web[@]}") ;;
  web-test)
    packages+=("${web[@]}" "${browser[@]}")
    # A Node.js from elsewhere (its own npm inside) is kept as it is.
    command -v node >/dev/null && command -v npm >/dev/null || packages+=("${node[@]}") ;;
esac

installed() {
  case $manager in
    apt) dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" ;;
    dnf) rpm -q --whatprovides "$1" >/dev/null 2>&1 ;;
    pacman) pacman -T "$1" >/dev/null 2>&1 ;;
  esac
}

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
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
case $manager in
  apt)
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" ;;
  dnf) "${as_root[@]}" dnf install -y "${missing[@]}" ;;
  pacman) "${as_root[@]}" pacman -S --needed --noconfirm "${missing[@]}" ;;
esac
