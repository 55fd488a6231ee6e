#!/usr/bin/env bash
# The gamepad cases of tools/measure/measure.sh where the kernel has no uinput
# (a container): the pad is an SDL virtual game controller instead, attached
# by a small preloaded library as soon as the game starts SDL's joysticks.
# SDL treats it as any open controller.
#
#   tools/measure-sdl-pad.sh [--runs N] [--seconds S] [GAME_FOLDER]   (3, 15, build/game)
#
# Per case, CPU (% of one core) and wake-ups a second over all threads, from
# the helper's "sample": the main menu, a game with the keyboard and a game
# with the joystick chosen, each with no input. The game runs on the last
# core, Xvfb on the first, the helper on the rest. Needs build/brixfall-measure
# (tools/measure/measure.sh builds it), Xvfb and a C compiler.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=3 seconds=15 game_dir="$repo/build/game"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) game_dir=$(realpath "$1"); shift ;;
  esac
done
helper="$repo/build/brixfall-measure"
[[ -x "$helper" ]] || { echo "measure-sdl-pad: build the helper first (tools/measure/measure.sh)" >&2; exit 1; }
[[ -x "$game_dir/brixfall" ]] || { echo "measure-sdl-pad: no game in $game_dir" >&2; exit 1; }

cores=$(nproc)
((cores >= 3)) || { echo "measure-sdl-pad: needs three cores" >&2; exit 1; }
game_core=$((cores - 1)) x_core=0 helper_cores=1-$((cores - 2))

work=$(mktemp -d)
xvfb_pid="" game_pid=""
cleanup() {
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/pad.c" <<'C'
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>

int SDL_InitSubSystem(Uint32 flags) {
    static int (*real)(Uint32);
    static int attached;
    if (!real) real = (int (*)(Uint32))dlsym(RTLD_NEXT, "SDL_InitSubSystem");
    const int result = real(flags);
    if (result == 0 && (flags & (SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER)) && !attached) {
        SDL_VirtualJoystickDesc pad;
        SDL_zero(pad);
        pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        pad.naxes = SDL_CONTROLLER_AXIS_MAX;
        pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        pad.name = "virtual pad";
        attached = SDL_JoystickAttachVirtualEx(&pad) >= 0;
    }
    return result;
}
C
cc -shared -fPIC -O2 "$work/pad.c" -o "$work/pad.so" $(pkg-config --cflags sdl2) -ldl

taskset -c "$x_core" Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")" SDL_AUDIODRIVER=dummy

measure_case() {  # name keys...
  local name=$1 window
  shift
  rm -rf "$work/game" && cp -r "$game_dir/." "$work/game/"
  (cd "$work/game" && LD_PRELOAD="$work/pad.so" exec taskset -c "$game_core" ./brixfall >/dev/null 2>&1) &
  game_pid=$!
  window=$(taskset -c "$helper_cores" "$helper" window "Brixfall v")
  sleep 1
  [[ $# -gt 0 ]] && taskset -c "$helper_cores" "$helper" keys --window "$window" --gap-ms 250 "$@"
  sleep 2
  echo "$name $(taskset -c "$helper_cores" "$helper" sample --seconds "$seconds" "$game_pid")" >>"$work/results"
  kill "$game_pid" && wait "$game_pid" 2>/dev/null || true
  game_pid=""
}

for _ in $(seq "$runs"); do
  measure_case menu
  measure_case game Return Return
  # Options: Control (six rows down) to Joystick, then Start Game.
  measure_case joystick Return Down Down Down Down Down Down Return Down Down Return
done

echo "| Case, a virtual SDL gamepad connected | CPU, % of one core (min / median / max) | Wake-ups a second (min / median / max) |"
echo "|---|---|---|"
for name in menu game joystick; do
  title=$(case $name in menu) echo "main menu" ;; game) echo "a game with no input" ;;
                      joystick) echo "a game with the joystick chosen, no input" ;; esac)
  cpu=$(awk -v n=$name '$1 == n { print $2 }' "$work/results" | "$helper" stats | awk '{ printf "%.2f / %.2f / %.2f %%", $3, $4, $6 }')
  wake=$(awk -v n=$name '$1 == n { print $3 }' "$work/results" | "$helper" stats | awk '{ printf "%.0f / %.0f / %.0f", $3, $4, $6 }')
  echo "| $title | $cpu | $wake |"
done
