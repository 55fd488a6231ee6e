#!/usr/bin/env bash
# Installs into a temporary prefix and starts the launcher as a new player
# would, on the paths that need no display (usage text, merge). Checks the
# installed desktop entry and metainfo with the real validators, and that
# Debian's places for games are left to the package.
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/usr" >/dev/null
files=(bin/brixfall libexec/brixfall/brixfall share/applications/brixfall.desktop
       share/metainfo/io.github.brixfall.brixfall.metainfo.xml share/man/man6/brixfall.6.gz
       share/doc/brixfall/copyright share/doc/brixfall/changelog.gz share/icons/hicolor/scalable/apps/brixfall.svg
       share/brixfall/BRIXFALL.CFG share/brixfall/BRIXFALL.DAT share/brixfall/BRIXFALL.TXT share/brixfall/BRIXFALL.ICO)
for size in 16 24 32 48 64 128 256; do
  files+=("share/icons/hicolor/${size}x${size}/apps/brixfall.png")
done
for file in "${files[@]}"; do
  [[ -e "$work/usr/$file" ]] || { echo "not installed: $file"; exit 1; }
done
for folder in games lib/games share/games; do
  [[ ! -e "$work/usr/$folder" ]] || { echo "a plain install filled $folder, which is the package's"; exit 1; }
done

desktop-file-validate "$work/usr/share/applications/brixfall.desktop"
appstreamcli validate --no-net --pedantic "$work/usr/share/metainfo/io.github.brixfall.brixfall.metainfo.xml" >"$work/as.log" ||
  { cat "$work/as.log"; exit 1; }
appstreamcli validate-tree --no-net "$work" >"$work/as.log" || { cat "$work/as.log"; exit 1; }

export HOME="$work/home" XDG_DATA_HOME=
mkdir -p "$HOME"
usage=$("$work/usr/bin/brixfall" /help)
grep -q "To launch Brixfall you have just to type 'BRIXFALL'" <<<"$usage" || { echo "no usage text"; exit 1; }
folder="$HOME/.local/share/brixfall"
for name in BRIXFALL.CFG BRIXFALL.DAT BRIXFALL.TXT BRIXFALL.ICO BRIXFALL.HOF; do
  [[ -e "$folder/$name" ]] || { echo "game folder lacks $name"; exit 1; }
done

# The player's settings survive a second start; a relative merge name is taken
# from where the player stands.
printf ' 2  0  9  3  0  0  0 \r\n' >"$folder/BRIXFALL.CFG"
cp "$folder/BRIXFALL.HOF" "$work/other.hof"
merged=$(cd "$work" && "$work/usr/bin/brixfall" /addhof other.hof)
grep -q "The job is done" <<<"$merged" || { echo "merge failed: $merged"; exit 1; }
grep -q ' 2  0  9  3  0  0  0 ' "$folder/BRIXFALL.CFG" || { echo "settings were replaced"; exit 1; }
echo "install ok"
