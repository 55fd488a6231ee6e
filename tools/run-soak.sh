#!/usr/bin/env bash
# The soak at any length: the whole game on the headless backend, random keys
# and joystick moves through every screen (all three modes, both displays and
# both controls), the well checked after every pass of the game loop, the
# hall-of-fame and settings files after every start.
#
#   tools/run-soak.sh [HOURS] [SEED]     simulated hours (default 24), seed (default 1)
#
# Builds brixfall-soak in build-quality/ (configured on first use) and prints
# its figures: simulated hours per real second, passes checked, starts, and
# every problem found. The test suite runs the same soak for 20 simulated
# minutes (test_soak). Exit status: 0 when nothing was wrong, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
hours="${1:-24}"
seed="${2:-1}"
[[ "$hours" =~ ^[0-9]+([.][0-9]+)?$ && "$seed" =~ ^[0-9]+$ ]] || { echo "usage: $0 [HOURS] [SEED]" >&2; exit 2; }

build=build-quality
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIXFALL_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target brixfall-soak >/dev/null
exec "$build/brixfall-soak" "$hours" "$seed"
