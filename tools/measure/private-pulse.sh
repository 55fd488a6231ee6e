#!/usr/bin/env bash
# Runs COMMAND with a private PulseAudio server of its own: runtime folder
# and home in a temporary folder, one null sink at 48 kHz mono named
# "speaker" (the default sink; its monitor "speaker.monitor" holds exactly
# what was played), reached through PULSE_SERVER. The server goes with the
# command.
#
#   tools/measure/private-pulse.sh COMMAND [ARGUMENTS...]
#
# Exits 77 (a skip for CTest) when pulseaudio, parec or pactl is missing, 1
# when the server does not start; otherwise with the command's status.
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: private-pulse.sh COMMAND [ARGUMENTS...]" >&2; exit 2; }
for tool in pulseaudio parec pactl; do
  command -v "$tool" >/dev/null ||
    { echo "private-pulse: skipped: no $tool here (Debian packages pulseaudio and pulseaudio-utils)"; exit 77; }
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
export BRIXFALL_PRIVATE_PULSE=1
cat >"$work/server.pa" <<'SCRIPT'
load-module module-null-sink sink_name=speaker rate=48000 channels=1
load-module module-native-protocol-unix
set-default-sink speaker
SCRIPT
# As root PulseAudio must be told that this is no system-wide server; it then
# also takes the real-time priority a desktop gets through rtkit.
DISPLAY="" pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false --disallow-exit --realtime=yes \
  --high-priority=yes --log-target=stderr -F "$work/server.pa" 2>"$work/server.log" &
server=$!
# However busy the machine, a server that has not answered in a minute, or
# has ended, is a failure, not a skip.
for _ in $(seq 600); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "private-pulse: the private PulseAudio did not start within a minute:"
  grep -v '^W:' "$work/server.log" | tail -5
  exit 1
fi
# A null sink left alone sleeps in blocks of up to two seconds, and a new
# stream's first buffer then waits for the end of the block; a sound card's
# sink is clocked all the time. A listener on its monitor keeps it so, at
# 5 ms, without adding to what it plays.
parec --device=speaker.monitor --latency-msec=5 >/dev/null 2>&1 &
listener=$!
status=0
"$@" || status=$?
kill "$listener" 2>/dev/null || true
exit $status
