#!/usr/bin/env bash
# Makes the Debian package from the build, checks the files it holds and its
# control fields, that the package, the metainfo and the manual page name one
# version, that the replay type reaches shared-mime-info's trigger, runs
# lintian on it, starts the unpacked launcher as a new player and checks a
# tape with the unpacked runner.
#
#   check_package.sh BUILD_DIR VERSION
set -euo pipefail
build_dir=$1 version=$2
tape="$(cd "$(dirname "$0")/../e2e/tapes" && pwd)/classic.bxr"  # a game the runner recorded
command -v dpkg-deb >/dev/null || { echo "skipped: no dpkg here to make a Debian package with"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The package and cpack's scratch folders go to the work folder, not the build.
cpack --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb="$work/brixfall_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || { echo "no $(basename "$deb"), but:"; ls "$work"; exit 1; }

expected=(usr/games/brixfall usr/games/brixfall-headless usr/lib/games/brixfall/brixfall
          usr/share/applications/brixfall.desktop
          usr/share/metainfo/io.github.brixfall.brixfall.metainfo.xml usr/share/mime/packages/brixfall.xml
          usr/share/man/man6/brixfall.6.gz usr/share/man/man6/brixfall-headless.6.gz
          usr/share/doc/brixfall/copyright usr/share/doc/brixfall/changelog.gz
          usr/share/icons/hicolor/scalable/apps/brixfall.svg)
for size in 16 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/brixfall.png")
done
for name in BRIXFALL.CFG BRIXFALL.DAT BRIXFALL.TXT BRIXFALL.ICO; do
  expected+=("usr/share/games/brixfall/$name")
done
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/files" || { echo "the package holds other files than these"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == brixfall && $(field Version) == "$version" && $(field Section) == games ]] ||
  { echo "control fields: $(field Package) $(field Version) $(field Section)"; exit 1; }
# The same on every build machine: /send's HTTP library is always there, and
# libpng for the runner's shots.
for library in libsdl2-2.0-0 libc6 libcpp-httplib libpng; do
  [[ $(field Depends) == *"$library"* ]] || { echo "Depends lacks $library: $(field Depends)"; exit 1; }
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/io.github.brixfall.brixfall.metainfo.xml" ||
  { echo "the metainfo's release is not $version"; exit 1; }
# Each read whole (no grep -q, no head): under pipefail a reader that stops
# early can fail the pipe by a broken pipe of the writer.
zcat "$root/usr/share/man/man6/brixfall.6.gz" | grep "^\.TH BRIXFALL 6 .*\"Brixfall $version\"" >/dev/null ||
  { echo "the manual page is not of $version"; exit 1; }
# The type is declared where shared-mime-info's trigger looks (interest in
# /usr/share/mime/packages), and the desktop entry and the metainfo name it.
xmllint --noout "$root/usr/share/mime/packages/brixfall.xml"
grep -q 'type="application/x-brixfall-replay"' "$root/usr/share/mime/packages/brixfall.xml" ||
  { echo "the package declares no replay type"; exit 1; }
grep -qx 'MimeType=application/x-brixfall-replay;' "$root/usr/share/applications/brixfall.desktop" ||
  { echo "the desktop entry does not open replays"; exit 1; }
grep -q '<mediatype>application/x-brixfall-replay</mediatype>' \
  "$root/usr/share/metainfo/io.github.brixfall.brixfall.metainfo.xml" || { echo "the metainfo lacks the replay type"; exit 1; }
if [[ -f /var/lib/dpkg/info/shared-mime-info.triggers ]]; then
  grep -qx 'interest-noawait /usr/share/mime/packages' /var/lib/dpkg/info/shared-mime-info.triggers ||
    { echo "shared-mime-info's trigger looks elsewhere"; exit 1; }
fi
zcat "$root/usr/share/doc/brixfall/changelog.gz" | sed -n 1p | grep -F "brixfall ($version)" >/dev/null ||
  { echo "the changelog does not begin with $version"; exit 1; }

# lintian leaves a cache file in its temporary folder: this one goes with the work folder.
mkdir "$work/lintian-tmp"
if ! TMPDIR="$work/lintian-tmp" lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
  grep -v 'running with root privileges' "$work/lintian.log"
  echo "lintian found errors or warnings"
  exit 1
fi

# The launcher of the package's layout makes a new player's folder.
export HOME="$work/home" XDG_DATA_HOME=
mkdir -p "$HOME"
usage=$("$root/usr/games/brixfall" /help) || { echo "the usage text ended with status $?"; exit 1; }
[[ $usage == *"To launch Brixfall"* ]] || { echo "no usage text"; exit 1; }
folder="$HOME/.local/share/brixfall"
for name in BRIXFALL.CFG BRIXFALL.DAT BRIXFALL.TXT BRIXFALL.ICO BRIXFALL.HOF; do
  [[ -f "$folder/$name" ]] || { echo "game folder lacks $name"; exit 1; }
done
[[ $(readlink -f "$folder/BRIXFALL") == "$(readlink -f "$root")/usr/lib/games/brixfall/brixfall" ]] ||
  { echo "BRIXFALL links to $(readlink "$folder/BRIXFALL")"; exit 1; }
# The game writes no shots: the program itself needs no libpng.
if readelf -d "$root/usr/lib/games/brixfall/brixfall" | grep -q 'NEEDED.*libpng'; then
  echo "the program needs libpng"; exit 1
fi
# A tape is checked with the runner the package holds, and /send is there.
checked=$("$root/usr/games/brixfall-headless" --replay "$tape" --verify) ||
  { echo "the packaged runner did not check the tape: $checked"; exit 1; }
[[ $checked == *": matches: score 1386, Classic,"* ]] || { echo "the runner's check: $checked"; exit 1; }
status=0
sent=$(cd "$work" && "$root/usr/games/brixfall" /send missing.bxr http://127.0.0.1:1 2>&1) || status=$?
[[ $status == 2 && $sent == "brixfall: cannot read the tape $work/missing.bxr"* ]] ||
  { echo "brixfall /send: status $status, $sent"; exit 1; }
# A replay file alone reaches the program as /replay with its whole name.
printf 'not a replay' >"$work/broken.bxr"
status=0
(cd "$work" && "$root/usr/games/brixfall" broken.bxr) 2>"$work/err" || status=$?
if [[ $status != 2 ]] || ! grep -qF "$work/broken.bxr: not a Brixfall tape" "$work/err"; then
  echo "a replay file alone: status $status, $(cat "$work/err")"; exit 1
fi
echo "package ok: $(basename "$deb")"
