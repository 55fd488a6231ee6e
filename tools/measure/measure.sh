#!/usr/bin/env bash
# Measures what the desktop game costs and how fast it answers, in a real X
# window: its own Xvfb (1920x1080x24), SDL's dummy audio, the game pinned to
# one core, the X server to another, the measuring on the rest.
#
#   tools/measure/measure.sh [--runs N] [--seconds S] [--presses N] [--peer] [--sound] [--cpu CORE]
#                            [--shots FOLDER] [GAME_FOLDER]
#
#   --runs N       runs of every case (3)
#   --seconds S    length of each CPU window (15)
#   --presses N    key presses a latency run (100)
#   --peer         measures LTris (Debian package ltris) in the same runs, and the ratio
#   --sound        the game's sound through a private PulseAudio (private-pulse.sh) instead
#                  of SDL's dummy audio, and in every run the speaker check
#                  (build/brixfall-speaker-check): tone lengths and start latency
#   --cpu CORE     the core the games run on (the last one)
#   --shots FOLDER keeps a picture of each case at its end, to see what was measured
#   GAME_FOLDER    the game's folder (build/game); the game runs in a fresh copy of it
#
# Per case: CPU from the threads' schedstat (nanoseconds) as % of one core, and
# wake-ups a second from their voluntary context switches, summed over all
# threads, min / median / max of the runs. Key to changed pixels: XTest key
# presses at irregular times, the window's pixels read through XShm until they
# change; median / 95th percentile / worst of each run's presses.
# Prints a Markdown table. Installs what it needs with apt-get when missing and
# builds its helper (build/brixfall-measure).
set -euo pipefail
arguments=("$@")

repo=$(cd "$(dirname "$0")/../.." && pwd)
runs=3 seconds=15 presses=100 peer=0 sound=0 shots="" game_core=""
game_dir="$repo/build/game"
settle=2
value_of() {  # option remaining-arguments...
  [[ $# -ge 2 && "$2" != --* ]] || { echo "measure: $1 wants a value" >&2; exit 2; }
  echo "$2"
}
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$(value_of "$@"); shift 2 ;;
    --seconds) seconds=$(value_of "$@"); shift 2 ;;
    --presses) presses=$(value_of "$@"); shift 2 ;;
    --peer) peer=1; shift ;;
    --sound) sound=1; shift ;;
    --cpu) game_core=$(value_of "$@"); shift 2 ;;
    --shots) shots=$(realpath -m "$(value_of "$@")"); shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "measure: unknown option $1" >&2; exit 2 ;;
    *) game_dir=$(realpath "$1"); shift ;;
  esac
done
for number in "$runs" "$seconds" "$presses"; do
  [[ "$number" =~ ^[1-9][0-9]*$ ]] || { echo "measure: \"$number\" is not a positive whole number" >&2; exit 2; }
done
[[ -x "$game_dir/brixfall" ]] || { echo "measure: no game in $game_dir (build it first)" >&2; exit 1; }
command_line="tools/measure/measure.sh --runs $runs --seconds $seconds --presses $presses"
((peer)) && command_line+=" --peer"
((sound)) && command_line+=" --sound"
if ((sound)) && [[ -z "${BRIXFALL_PRIVATE_PULSE:-}" ]]; then
  # Everything below runs with the server; 77 is its "cannot start".
  exec "$repo/tools/measure/private-pulse.sh" "$0" "${arguments[@]}"
fi

# ---- what it needs ----------------------------------------------------------
install_missing() {  # packages...
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "measure: installing ${missing[*]}" >&2
  local as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "measure: needs root or sudo to install ${missing[*]}" >&2; exit 1; }
    as_root=(sudo)
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}
packages=(xvfb libx11-dev libxext-dev libxtst-dev util-linux)
((peer)) && packages+=(ltris)
install_missing "${packages[@]}"

build=${MEASURE_BUILD:-$repo/build}
helper="$build/brixfall-measure"
if [[ ! -x "$helper" ]] || [[ -n $(find "$repo/tools/measure" -newer "$helper" -name '*.[ch]*' 2>/dev/null) ]]; then
  # Configured again so that the build finds the X libraries just installed.
  cmake -S "$repo" -B "$build" >/dev/null
  cmake --build "$build" --target brixfall-measure -j8 >/dev/null
fi
speaker_check="$build/brixfall-speaker-check"
if ((sound)); then
  cmake --build "$build" --target brixfall-speaker-check -j8 >/dev/null
fi

cores=$(nproc)
game_core=${game_core:-$((cores - 1))}
[[ "$game_core" =~ ^[0-9]+$ ]] && ((game_core < cores)) ||
  { echo "measure: --cpu wants a core from 0 to $((cores - 1))" >&2; exit 2; }
if ((cores > 1)); then
  other_cores=$(seq 0 $((cores - 1)) | grep -vx "$game_core" | paste -sd, -)
else
  other_cores=$game_core
fi
# The X server gets a core of its own where there are enough: sharing one with
# the helper that reads the pixels back to back, it serves the game's drawing
# only between those reads, some milliseconds late.
if ((cores > 2)); then
  x_core=${other_cores%%,*}
  helper_cores=${other_cores#*,}
else
  x_core=$other_cores helper_cores=$other_cores
fi
measuring() { taskset -c "$helper_cores" "$helper" "$@"; }

# ---- the display ------------------------------------------------------------
work=$(mktemp -d)
xvfb_pid="" program_pid="" pad_pid=""
stop() {  # pid variable name
  local pid=${!1}
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  printf -v "$1" '%s' ""
}
cleanup() {
  stop program_pid || true
  stop pad_pid || true
  stop xvfb_pid || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and tells it on file descriptor 3.
taskset -c "$x_core" Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" \
  2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { echo "measure: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
if ((sound)); then export SDL_AUDIODRIVER=pulseaudio; else export SDL_AUDIODRIVER=dummy; fi

# ---- the programs -----------------------------------------------------------
window=""
# The game full screen, as it starts for a new player; or, with "window", in a
# 640x480 window like LTris's, where the picture is shown pixel for pixel.
start_brixfall() {  # [window]
  rm -rf "$work/game" "$work/config" && cp -r "$game_dir/." "$work/game/"
  mkdir -p "$work/config/brixfall"
  if [[ "${1:-}" == window ]]; then
    printf '%s\n' "full_screen = no" "window_width = 640" "window_height = 480" >"$work/config/brixfall/desktop.ini"
  fi
  (cd "$work/game" && XDG_CONFIG_HOME="$work/config" exec taskset -c "$game_core" ./brixfall \
    >"$work/program.log" 2>&1) &
  program_pid=$!
  window=$(measuring window "Brixfall v") || { cat "$work/program.log" >&2; exit 1; }
}

# LTris keeps its settings in $HOME/.lgames; a fresh home each start gives the
# same menus every time.
start_ltris() {
  rm -rf "$work/home" && mkdir "$work/home"
  HOME="$work/home" taskset -c "$game_core" /usr/games/ltris >"$work/program.log" 2>&1 &
  program_pid=$!
  window=$(measuring window "LTris") || { cat "$work/program.log" >&2; exit 1; }
  sleep 1
}

keys() { measuring keys --window "$window" --gap-ms 250 "$@"; }

# Brixfall: Enter on New Game opens the options box, whose Enter on "Start
# Game" starts a game with the delivered settings.
brixfall_game() { keys Return Return; }

# LTris: New Game, then the game type from Demo to Classic, its help (a shadow
# of the piece, redrawn all the time) off, then Start Game.
ltris_game() {
  keys Down Return Down Down Down Down Down Right Down Down Down Right Right Up Up Up Up Up Up Up Return
}

shot() {  # name
  [[ -n "$shots" ]] || return 0
  mkdir -p "$shots"
  measuring shot --window "$window" "$shots/$1.png" || true
}

results="$work/results"
mkdir -p "$results"

cpu_case() {  # program case
  sleep "$settle"
  measuring sample --seconds "$seconds" "$program_pid" >>"$results/$1.$2.cpu"
  shot "$1-$2-$run"
}

latency_case() {  # program case run keys...
  local program=$1 name=$2 run=$3
  shift 3
  sleep 1
  measuring latency --window "$window" --presses "$presses" --seed "$run" "$@" \
    >"$results/$program.$name.latency.$run" 2>>"$work/latency.log"
  shot "$program-$name-latency-$run"
}

# Twenty keys a piece, three seconds: moves and turns, then the drop key. The
# pieces go to the left wall, the left, the middle, the right and the right
# wall in turn, so that the well fills evenly and the game lasts the window.
played_keys() {  # drop key
  local turns=(Up Left Right Up Right Left Up Left Right Up Right Left Up Left Right Up Right Left Up)
  local moves
  for moves in "Left Left Left Left Left" "Left Left" "" "Right Right" "Right Right Right Right Right"; do
    local count
    count=$(wc -w <<<"$moves")
    echo $moves "${turns[@]:0:$((19 - count))}" "$1"
  done | paste -sd' '
}

played_case() {  # program keys...
  local program=$1
  shift
  measuring play --window "$window" --every-ms 150 --seconds $((settle + seconds)) "$@" &
  local player=$!
  cpu_case "$program" played
  wait "$player"
}

restart() {  # start function [its argument]
  stop program_pid
  "$@"
}

pad_state="skipped"
start_pad() {
  if [[ ! -e /dev/uinput ]]; then
    pad_state="skipped: there is no /dev/uinput (a kernel without uinput, or a container without the device)"
    return 1
  fi
  coproc PAD { exec taskset -c "$helper_cores" "$helper" pad 2>"$work/pad.log"; }
  pad_pid=$PAD_PID
  local ready=""
  read -r -t 5 ready <&"${PAD[0]}" || true
  if [[ "$ready" != "ready" ]]; then
    pad_state="skipped: $(head -n1 "$work/pad.log" | sed 's/^brixfall-measure: //')"
    stop pad_pid
    return 1
  fi
  pad_state="measured"
}

brixfall_run() {  # run
  local run=$1
  restart start_brixfall
  cpu_case brixfall menu
  latency_case brixfall menu "$run" Up Down

  restart start_brixfall
  keys Down Return  # the hall of fame, waiting for a key
  cpu_case brixfall hall

  restart start_brixfall
  brixfall_game
  cpu_case brixfall game

  restart start_brixfall
  brixfall_game
  latency_case brixfall game "$run" --whole-height Left Right

  restart start_brixfall window
  brixfall_game
  latency_case brixfall window "$run" --whole-height Left Right

  restart start_brixfall
  brixfall_game
  played_case brixfall $(played_keys space)

  if [[ "$pad_state" != skipped:* ]] && start_pad; then
    restart start_brixfall
    cpu_case brixfall pad-menu
    brixfall_game
    cpu_case brixfall pad-game
    stop program_pid
    stop pad_pid
  fi
  stop program_pid
}

ltris_run() {  # run
  local run=$1
  restart start_ltris
  cpu_case ltris menu

  restart start_ltris
  ltris_game
  cpu_case ltris game

  restart start_ltris
  ltris_game
  latency_case ltris game "$run" --whole-height Left Right

  restart start_ltris
  ltris_game
  played_case ltris $(played_keys End)
  stop program_pid
}

speaker_run() {  # run
  taskset -c "$game_core" "$speaker_check" --source speaker.monitor --latency-limit 20 >"$results/speaker.$1" ||
    echo "measure: the speaker check failed in run $1" >&2
}

for run in $(seq "$runs"); do
  echo "measure: run $run of $runs" >&2
  brixfall_run "$run"
  ((sound)) && speaker_run "$run"
  ((peer)) && ltris_run "$run"
done

# ---- the table ----------------------------------------------------------------
stats() { measuring stats; }  # count misses min median p95 max

cpu_cell() {  # file column(1 cpu, 2 wake-ups) format
  [[ -s "$1" ]] || { echo "—"; return; }
  local line
  line=$(cut -d' ' -f"$2" "$1" | stats)
  read -r _ _ low median _ high <<<"$line"
  # shellcheck disable=SC2059
  printf "$3" "$low" "$median" "$high"
}

latency_cell() {  # program case
  local files=("$results/$1.$2".latency.*)
  [[ -e "${files[0]}" ]] || { echo "—"; return; }
  local medians="" p95s="" worsts="" misses=0 count=0 file line
  for file in "${files[@]}"; do
    line=$(stats <"$file") || continue
    read -r c m _ median p95 worst <<<"$line"
    count=$((count + c + m)); misses=$((misses + m))
    medians+="$median"$'\n'; p95s+="$p95"$'\n'; worsts+="$worst"$'\n'
  done
  range() { stats | awk '{ a = sprintf("%.1f", $3); b = sprintf("%.1f", $6); print (a == b ? a : a "–" b) }'; }
  local cell
  cell="$(range <<<"${medians%$'\n'}") / $(range <<<"${p95s%$'\n'}") / $(stats <<<"${worsts%$'\n'}" | awk '{ printf "%.1f", $6 }') ms"
  ((misses > 0)) && cell+=" ($misses of $count presses changed nothing within 100 ms)"
  echo "$cell"
}

case_row() {  # program case title
  echo "| $3 | $(cpu_cell "$results/$1.$2.cpu" 1 "%.2f / %.2f / %.2f %%") |" \
    "$(cpu_cell "$results/$1.$2.cpu" 2 "%.0f / %.0f / %.0f") | $(latency_cell "$1" "$2") |"
}

median_of() {  # file column
  cut -d' ' -f"$2" "$1" | stats | awk '{ print $4 }'
}

latency_median() {  # program case field(4 median, 5 p95): the median over the runs
  local file
  for file in "$results/$1.$2".latency.*; do stats <"$file" | awk -v f="$3" '{ print $f }'; done | stats |
    awk '{ print $4 }'
}

ratio_row() {  # title brixfall ltris printf-format
  awk -v t="$1" -v b="$2" -v l="$3" -v f="$4" \
    'BEGIN { printf "| %s | " f " | " f " | %.2f |\n", t, b, l, (l > 0 ? b / l : 0) }'
}

echo
echo "Measured with \`$command_line\` ($(date +%F), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'))."
echo
echo "| Case | CPU, % of one core (min / median / max) | Wake-ups a second (min / median / max) | Key to changed pixels (median / 95th percentile / worst) |"
echo "|---|---|---|---|"
case_row brixfall menu "main menu (Up, Down)"
case_row brixfall game "a game with no input (Left, Right for the latency)"
case_row brixfall window "a game in a 640x480 window, as LTris's (Left, Right)"
case_row brixfall played "a game being played, a key every 0.15 s"
case_row brixfall hall "the hall of fame, waiting for a key"
if [[ "$pad_state" == measured ]]; then
  case_row brixfall pad-menu "main menu, a virtual gamepad connected"
  case_row brixfall pad-game "a game with no input, a virtual gamepad connected"
else
  echo "| a virtual gamepad connected | not measured: ${pad_state#skipped: } | | |"
fi

# One figure of the speaker check's report: the first number after its label.
speaker_figure() {  # label
  local file
  for file in "$results"/speaker.*; do
    grep -F -- "$1" "$file" | head -n1 | sed "s/^.\{0,44\}//" | awk '{ print $1 }'
  done
}
speaker_row() {  # label title unit
  local line
  line=$(speaker_figure "$1" | stats) || { echo "| $2 | — |"; return; }
  read -r _ _ low median _ high <<<"$line"
  printf "| %s | %.3f / %.3f / %.3f %s |\n" "$2" "$low" "$median" "$high" "$3"
}
if ((sound)); then
  echo
  echo "The speaker through the private PulseAudio (SDL's pulseaudio driver, recorded from the null sink's monitor with" \
    "parec at 48 kHz mono), $runs runs of \`brixfall-speaker-check\`; $(grep -L FAILED "$results"/speaker.* | wc -l) of $runs passed every check:"
  echo
  echo "| Figure | min / median / max of the runs |"
  echo "|---|---|"
  speaker_row "settle tone: length" "settle tone (one tick, 54.945 ms)" ms
  speaker_row "game-over tones: total length" "the sixteen game-over tones together (879.121 ms)" ms
  speaker_row "game-over tones: worst tone against" "the game-over tone furthest from its tick" ms
  speaker_row "row tune: worst note" "the row tune note furthest from its length or place" ms
  speaker_row "tones queued too late" "tones that came too late to sound whole" ""
  speaker_row "tones after a silence: median latency" "a tone after 1.5 s of silence: queued to heard, median of 5" ms
fi

if ((peer)); then
  echo
  echo "LTris $(dpkg-query -W -f='${Version}' ltris 2>/dev/null) (Debian package \`ltris\`) in the same runs: its own 640x480 window, a Classic game, its piece shadow off:"
  echo
  echo "| Case | CPU, % of one core (min / median / max) | Wake-ups a second (min / median / max) | Key to changed pixels (median / 95th percentile / worst) |"
  echo "|---|---|---|---|"
  case_row ltris menu "main menu"
  case_row ltris game "a game with no input (Left, Right for the latency)"
  case_row ltris played "a game being played, a key every 0.15 s"
  echo
  echo "| Brixfall / LTris (medians of the runs) | Brixfall | LTris | ratio |"
  echo "|---|---|---|---|"
  for name in menu game played; do
    ratio_row "CPU, $name" "$(median_of "$results/brixfall.$name.cpu" 1)" "$(median_of "$results/ltris.$name.cpu" 1)" \
      "%.2f %%"
  done
  for name in menu game played; do
    ratio_row "wake-ups, $name" "$(median_of "$results/brixfall.$name.cpu" 2)" \
      "$(median_of "$results/ltris.$name.cpu" 2)" "%.0f"
  done
  ratio_row "key to pixels in a game, median" "$(latency_median brixfall game 4)" "$(latency_median ltris game 4)" \
    "%.1f ms"
  ratio_row "key to pixels in a game, 95th percentile" "$(latency_median brixfall game 5)" \
    "$(latency_median ltris game 5)" "%.1f ms"
  ratio_row "key to pixels, both in a 640x480 window, median" "$(latency_median brixfall window 4)" \
    "$(latency_median ltris game 4)" "%.1f ms"
  ratio_row "key to pixels, both in a 640x480 window, 95th percentile" "$(latency_median brixfall window 5)" \
    "$(latency_median ltris game 5)" "%.1f ms"
fi
