#!/usr/bin/env bash
# ./play as a player calls it from a folder of their own: the files named in
# its arguments are the ones in that folder, whatever folder the game runs in.
# ./play is copied beside stand-ins for the dependency script, cmake and the
# game, which prints the folder it runs in and the arguments it got.
#
#   check_play.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

repo="$work/repo"
mkdir -p "$repo/tools" "$repo/build-play/game" "$work/bin" "$work/stand"
cp "$source_dir/play" "$repo/play"
printf '#!/bin/sh\nexit 0\n' >"$repo/tools/install-dependencies.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
printf '#!/bin/sh\n{ pwd; for a in "$@"; do printf "%%s\\n" "$a"; done; } >"%s"\n' "$work/ran" >"$repo/build-play/game/brixfall"
chmod +x "$repo/play" "$repo/tools/install-dependencies.sh" "$work/bin/cmake" "$repo/build-play/game/brixfall"
touch "$work/stand/kept.bxr" "$work/stand/KEPT.BXR" "$work/stand/notes.txt"

stand="$work/stand"
game="$repo/build-play/game"
# The call, then the folder and arguments the game must get, all split at |.
while IFS='|' read -r call expected; do
  # shellcheck disable=SC2086 # the words of the call
  rm -f "$work/ran"
  (cd "$stand" && PATH="$work/bin:$PATH" "$repo/play" $call >/dev/null) || { echo "./play $call failed"; exit 1; }
  folder=$(sed -n 1p "$work/ran")
  got=$(sed 1d "$work/ran" | paste -sd'|')
  [[ $folder == "$game" ]] || { echo "./play $call: the game ran in $folder"; exit 1; }
  [[ $got == "$expected" ]] || { echo "./play $call: the game got '$got', not '$expected'"; exit 1; }
done <<CASES
/replay tapes/classic.bxr|/replay|$stand/tapes/classic.bxr
--REPLAY kept.bxr|--REPLAY|$stand/kept.bxr
/AddHof other/BRIXFALL.HOF|/AddHof|$stand/other/BRIXFALL.HOF
/send kept.bxr http://127.0.0.1:8100|/send|$stand/kept.bxr|http://127.0.0.1:8100
--send kept.bxr|--send|$stand/kept.bxr
/replay /elsewhere/game.bxr|/replay|/elsewhere/game.bxr
kept.bxr|/replay|$stand/kept.bxr
KEPT.BXR|/replay|$stand/KEPT.BXR
missing.bxr|missing.bxr
notes.txt|notes.txt
/replays|/replays
/help kept.bxr|/help|kept.bxr
CASES
echo "play ok"
