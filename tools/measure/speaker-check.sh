#!/usr/bin/env bash
# Runs build/brixfall-speaker-check against a private PulseAudio server: its
# own runtime folder and home in a temporary folder, one null sink at 48 kHz
# mono ("speaker"), recorded from its monitor. The game's sounds go through
# SDL's pulseaudio driver as a player's would.
#
#   tools/measure/speaker-check.sh [--runs N] [BUILD_FOLDER] [-- CHECK_OPTIONS...]
#
# Exits 77 (a skip for CTest) when pulseaudio or parec is missing or the
# server does not start, 1 when a check fails.
set -euo pipefail
runs=1
if [[ "${1:-}" == --runs ]]; then runs=$2; shift 2; fi
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "speaker-check: --runs wants a positive whole number" >&2; exit 2; }
build=$(realpath "${1:-$(dirname "$0")/../../build}")
[[ $# -gt 0 ]] && shift
[[ "${1:-}" == -- ]] && shift
check_options=("$@")
check="$build/brixfall-speaker-check"
[[ -x "$check" ]] || { echo "speaker-check: no $check (build it first)" >&2; exit 2; }
for tool in pulseaudio parec; do
  command -v "$tool" >/dev/null ||
    { echo "speaker-check: skipped: no $tool here (Debian packages pulseaudio and pulseaudio-utils)"; exit 77; }
done

work=$(mktemp -d)
server=""
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime" "$work/home"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" PULSE_SERVER="unix:$work/runtime/pulse/native"
unset DISPLAY
cat >"$work/server.pa" <<'SCRIPT'
load-module module-null-sink sink_name=speaker rate=48000 channels=1
load-module module-native-protocol-unix
set-default-sink speaker
SCRIPT
# As root, PulseAudio wants to be told that this is no system-wide server.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false --disallow-exit --realtime=yes --high-priority=yes \
  --log-target=stderr -F "$work/server.pa" 2>"$work/server.log" &
server=$!
for _ in $(seq 50); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "speaker-check: skipped: the private PulseAudio did not start:"
  grep -v '^W:' "$work/server.log" | tail -5
  exit 77
fi

status=0
for run in $(seq "$runs"); do
  ((runs > 1)) && echo "== run $run of $runs"
  SDL_AUDIODRIVER=pulseaudio "$check" --source speaker.monitor "${check_options[@]}" || status=1
done
exit $status
