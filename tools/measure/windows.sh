#!/usr/bin/env bash
# Figures of the Windows build under Wine, beside the Linux build in the same
# runs, on a private Xvfb (1024x768x24) with a Wine prefix of its own and no
# sound device (Wine's sound goes nowhere, SDL's dummy audio on Linux):
#
#   tools/measure/windows.sh [--runs N] [--seconds S]
#
#   --runs N     runs of every case (3)
#   --seconds S  length of each CPU window (15)
#
# Needs tools/build-windows.sh's zip and the ordinary build (build/game/brixfall,
# build/brixfall-measure). Per run: the start of each game to its main menu on
# the screen (the window's pixels polled until they are the menu's), then
# both idling at the main menu at once: CPU as % of one core from the
# threads' schedstat, over every thread of the game's process and, for Wine,
# of every process of its prefix: the Wine server and Wine's desktop
# (explorer.exe), which pass the game its input and windows, and Wine's
# services. Prints min / median / max as a Markdown table.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
runs=3 seconds=15
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "windows.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
zip=$(ls "$repo"/build-windows/Brixfall-*-windows-x64.zip)
measure=$repo/build/brixfall-measure
linux_game=$repo/build/game
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

tmp=$(mktemp -d)
xvfb= windows_game= linux_pid=
cleanup() {
  [[ -n $windows_game ]] && kill "$windows_game" 2>/dev/null
  [[ -n $linux_pid ]] && kill "$linux_pid" 2>/dev/null
  WINEPREFIX=$tmp/prefix "$wineserver" -k 2>/dev/null || true
  WINEPREFIX=$tmp/prefix "$wineserver" -w 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
exec {display_fd}< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -t 60 number <&$display_fd
export DISPLAY=":$number" WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv="
"$wine" wineboot -i >/dev/null 2>&1
unzip -q "$zip" -d "$tmp/zip"
settings='full_screen = no\nscale = fill\nwindow_width = 720\nwindow_height = 400\n'

now() { date +%s.%N; }
# Seconds from START until the window WINDOW shows the picture REFERENCE.
until_shown() { # START WINDOW REFERENCE
  local shot=$tmp/poll.png
  for _ in $(seq 2000); do
    "$measure" shot --window "$2" "$shot" 2>/dev/null && cmp -s "$shot" "$3" && break
    sleep 0.01
  done
  echo "$(now) - $1" | bc
}
# The processes of this Wine prefix (the server, the desktop, the game).
wine_processes() {
  for environ in /proc/[0-9]*/environ; do
    if grep -qz "^WINEPREFIX=$WINEPREFIX\$" "$environ" 2>/dev/null; then
      basename "$(dirname "$environ")"
    fi
  done
}
cpu_of() { "$measure" sample --seconds "$seconds" "$1" 2>/dev/null | cut -d' ' -f1 || echo 0; }

start_linux() {
  rm -rf "$tmp/linux" "$tmp/config"
  cp -r "$linux_game" "$tmp/linux"
  mkdir -p "$tmp/config/brixfall"
  printf "$settings" >"$tmp/config/brixfall/desktop.ini"
  (cd "$tmp/linux" && exec env -u WINEPREFIX XDG_CONFIG_HOME="$tmp/config" SDL_AUDIODRIVER=dummy ./brixfall \
    >/dev/null 2>&1) &
  linux_pid=$!
}
start_windows() {
  rm -rf "$tmp/windows"
  cp -r "$tmp/zip/Brixfall" "$tmp/windows"
  printf "$settings" >"$tmp/windows/desktop.ini"
  (cd "$tmp/windows" && exec "$wine" BRIXFALL.EXE >/dev/null 2>&1) &
  windows_game=$!
}
stop() {
  kill "$windows_game" "$linux_pid" 2>/dev/null || true
  wait "$windows_game" "$linux_pid" 2>/dev/null || true
  windows_game= linux_pid=
}

# The main menu's pixels, from the Linux game after it has settled.
start_linux
window=$("$measure" window "Brixfall v1.54" --timeout-ms 30000)
sleep 5
"$measure" shot --window "$window" "$tmp/menu.png"
stop

linux_start=() windows_start=() linux_cpu=() windows_cpu=() wine_own=() windows_own=()
for run in $(seq "$runs"); do
  # Each start alone on the display (both windows have the same title).
  started=$(now)
  start_linux
  window=$("$measure" window "Brixfall v1.54" --timeout-ms 30000)
  linux_start+=("$(until_shown "$started" "$window" "$tmp/menu.png")")
  stop
  started=$(now)
  start_windows
  window=$("$measure" window "Brixfall v1.54" --timeout-ms 60000)
  windows_start+=("$(until_shown "$started" "$window" "$tmp/menu.png")")
  start_linux
  sleep 3
  # Both idle at the main menu; every process is sampled over the same window.
  mapfile -t wine_pids < <(wine_processes)
  names=$(for pid in "${wine_pids[@]}"; do cat "/proc/$pid/comm"; done | sort | tr '\n' ' ')
  cpu_of "$linux_pid" >"$tmp/cpu.linux" &
  samplers=($!)
  for pid in "${wine_pids[@]}"; do
    cpu_of "$pid" >"$tmp/cpu.$pid" &
    samplers+=($!)
  done
  wait "${samplers[@]}"
  linux_cpu+=("$(cat "$tmp/cpu.linux")")
  game=$(cat "$tmp/cpu.$windows_game" 2>/dev/null || echo 0)
  total=0
  for pid in "${wine_pids[@]}"; do total=$(echo "$total + $(cat "$tmp/cpu.$pid")" | bc); done
  windows_cpu+=("$total")
  wine_own+=("$(echo "$total - $game" | bc)")
  windows_own+=("$game")
  rm -f "$tmp"/cpu.*
  stop
done

spread() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {printf "%.3f / %.3f / %.3f", v[1], v[int((NR+1)/2)], v[NR]}'; }
echo "| tools/measure/windows.sh --runs $runs --seconds $seconds | Linux | Windows under Wine |"
echo "|---|---|---|"
echo "| start to the main menu, s | $(spread "${linux_start[@]}") | $(spread "${windows_start[@]}") |"
echo "| idle CPU at the main menu, % of a core | $(spread "${linux_cpu[@]}") | $(spread "${windows_cpu[@]}") |"
echo "| of which the game's process, % | | $(spread "${windows_own[@]}") |"
echo "| of which Wine's own processes, % | | $(spread "${wine_own[@]}") |"
echo "| zip, bytes | | $(stat -c %s "$zip") |"
echo
echo "Wine's processes sampled: $names"
