#!/usr/bin/env bash
# Measures how much of one CPU core the desktop game uses in a real X window
# (under Xvfb, with SDL's dummy audio), over 10 seconds per scenario:
#   main menu        - the game sits in its main menu
#   game, no input   - Enter, Enter: a game with the delivered settings, untouched
#   game, played     - the next game, with a key about every 0.15 s (moves, turns, drops)
#
#   tools/measure-cpu.sh [game folder]    (default: build/game)
#
# Needs Xvfb and xdotool (and ImageMagick's import for MEASURE_SHOTS=FOLDER). The game runs in a temporary copy of its folder, so
# nothing in the folder changes.
set -euo pipefail

game_dir=$(realpath "${1:-build/game}")
seconds=${MEASURE_SECONDS:-10}
settle=${MEASURE_SETTLE:-2}

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "measure-cpu: $tool is not installed" >&2; exit 1; }
done
[[ -x "$game_dir/brixfall" ]] || { echo "measure-cpu: no game in $game_dir (build it first)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$game_dir/." "$work/"

# Xvfb picks a free display number and tells it on file descriptor 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/.display" 2>"$work/.xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s "$work/.display" ]] && break; sleep 0.1; done
[[ -s "$work/.display" ]] || { echo "measure-cpu: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/.display")"

(cd "$work" && SDL_AUDIODRIVER=dummy exec ./brixfall >"$work/.game.log" 2>&1) &
game_pid=$!

window=$(timeout 10 xdotool search --sync --name "^Brixfall v" | head -n1) ||
  { echo "measure-cpu: the game's window did not appear" >&2; cat "$work/.game.log" >&2; exit 1; }

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() {  # utime + stime of the game, in clock ticks
  local stat
  stat=$(<"/proc/$game_pid/stat")
  stat=${stat##*) }  # the fields after the command name
  read -r -a fields <<<"$stat"
  echo $((fields[11] + fields[12]))
}

measure() {  # name
  sleep "$settle"
  local before after start end
  before=$(cpu_ticks)
  start=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks)
  end=$(date +%s.%N)
  awk -v name="$1" -v t="$((after - before))" -v hz="$ticks_per_second" -v s="$start" -v e="$end" \
    'BEGIN { printf "%-16s %5.2f %% of one core over %.1f s\n", name, 100 * t / hz / (e - s), e - s }'
  # MEASURE_SHOTS=FOLDER keeps a screenshot of each case, to see what was measured.
  if [[ -n "${MEASURE_SHOTS:-}" ]] && command -v import >/dev/null; then
    import -window root "$MEASURE_SHOTS/${1//[ ,]/-}.png"
  fi
}

press() {  # keys...
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  for key in "$@"; do
    xdotool key --clearmodifiers "$key"
    sleep 0.3
  done
}

measure "main menu"
press Return Return
measure "game, no input"

play_along() {  # keeps moving, turning and dropping pieces for the length of a measurement
  local until=$((SECONDS + settle + seconds))
  while ((SECONDS < until)); do
    for key in Left Up Right Right Down Left Down space Right Up Left Left Down space; do
      xdotool key --clearmodifiers "$key"
      sleep 0.15
    done
  done
}

press Escape Return Return Return   # end the idle game, leave its box, start the next one
sleep 1
press Return Return
play_along &
player=$!
measure "game, played"
wait "$player"
