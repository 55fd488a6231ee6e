#!/usr/bin/env bash
# Runs build/brixfall-speaker-check against a private PulseAudio server
# (private-pulse.sh): the game's sounds go through SDL's pulseaudio driver as
# a player's would and are recorded from the null sink's monitor.
#
#   tools/measure/speaker-check.sh [--runs N] [BUILD_FOLDER] [-- CHECK_OPTIONS...]
#
# Exits 77 (a skip for CTest) when PulseAudio is not installed, 1 when it
# does not start or a check fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=1
if [[ "${1:-}" == --runs ]]; then runs=${2:-}; shift 2; fi
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "speaker-check: --runs wants a positive whole number" >&2; exit 2; }
build="$here/../../build"
if [[ $# -gt 0 && "$1" != -- ]]; then build=$1; shift; fi
[[ "${1:-}" == -- ]] && shift
build=$(realpath "$build")
check="$build/brixfall-speaker-check"
[[ -x "$check" ]] || { echo "speaker-check: no $check (build it first)" >&2; exit 2; }

if [[ -z "${BRIXFALL_PRIVATE_PULSE:-}" ]]; then
  exec "$here/private-pulse.sh" "$0" --runs "$runs" "$build" -- "$@"
fi
status=0
for run in $(seq "$runs"); do
  ((runs > 1)) && echo "== run $run of $runs"
  SDL_AUDIODRIVER=pulseaudio "$check" --source speaker.monitor "$@" || status=1
done
exit $status
