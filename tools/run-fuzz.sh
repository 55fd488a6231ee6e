#!/usr/bin/env bash
# Fuzzes every reader of outside input: the hall-of-fame file, the settings
# file, the picture, the merge's command line, the runner's script, the
# window icon, a tape and, where the server is built, a request to
# brixfall-server (mostly a tape, through its decoder and the check) and raw
# HTTP bytes in front of its parser.
#
#   tools/run-fuzz.sh [SECONDS]     each target for SECONDS (default 10), all at once
#
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ (configured on first use), then
# runs each from the seeds in tests/fuzz/corpus/<target>/ and the kept faults
# in tests/fuzz/regressions/<target>/, with tests/fuzz/dictionaries/<target>.dict
# where there is one. New inputs go to build-fuzz/work/,
# logs to build-fuzz/logs/. An input that breaks something is saved in
# build-fuzz/artifacts/; copy it into tests/fuzz/regressions/<target>/ once the
# fault is fixed, so the ordinary tests replay it from then on.
# Exit status: 0 when no target found anything, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "usage: $0 [SECONDS]" >&2; exit 2; }

targets=(hall_of_fame settings picture merge_name script icon tape controls)
build="$PWD/build-fuzz"
source="$PWD/tests/fuzz"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIXFALL_FUZZ=ON \
    -DBRIXFALL_DESKTOP=OFF -DBRIXFALL_TESTS=OFF -DBRIXFALL_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target fuzzers >/dev/null
[[ -x "$build/fuzzers/fuzz_server_request" ]] && targets+=(server_request server_http)

mkdir -p "$build/work" "$build/logs" "$build/artifacts"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/work/$target"
  inputs=("$build/work/$target" "$source/corpus/$target")
  [[ -d "$source/regressions/$target" ]] && inputs+=("$source/regressions/$target")
  options=()
  [[ -f "$source/dictionaries/$target.dict" ]] && options+=(-dict="$source/dictionaries/$target.dict")
  "$build/fuzzers/fuzz_$target" "${inputs[@]}" "${options[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  log="$build/logs/$target.log"
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    cover=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo '?')
    echo "fuzz $target: ${seconds}s, $runs inputs, coverage $cover, nothing found"
  else
    failed=1
    echo "fuzz $target: FOUND A FAULT (log $log)"
    grep -E 'ERROR|broken invariant|SUMMARY|Test unit written' "$log" | head -20 || true
  fi
done
exit "$failed"
