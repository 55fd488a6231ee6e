#!/usr/bin/env bash
# Installs into a temporary prefix and starts the launcher as a new player
# would, on the paths that need no display (usage text, merge).
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/usr" >/dev/null
for file in bin/brixfall libexec/brixfall/brixfall share/applications/brixfall.desktop \
            share/icons/hicolor/32x32/apps/brixfall.png share/icons/hicolor/16x16/apps/brixfall.png \
            share/brixfall/BRIXFALL.CFG share/brixfall/BRIXFALL.DAT share/brixfall/BRIXFALL.TXT \
            share/brixfall/BRIXFALL.ICO; do
  [[ -e "$work/usr/$file" ]] || { echo "not installed: $file"; exit 1; }
done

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
