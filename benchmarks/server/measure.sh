#!/usr/bin/env bash
# The server's figures, three runs each (min / median / max), on this machine:
#   reads   GET /api/tables with wrk, the server on two cores (taskset -c 0,1),
#           SQLite and PostgreSQL, with the table's one-second cache and without
#   checks  five-minute games checked by one worker process on one core
#   flood   reads while a flood of submissions keeps every checker busy
#
#   benchmarks/server/measure.sh [SECONDS]    each wrk run SECONDS long (default 10)
# Needs the build in build/ (brixfall-server, brixfall-headless, server-forge-scores) and wrk.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
build=$PWD/build
work=$(mktemp -d /tmp/brixfall-measure-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; tests/server/postgres.sh stop "$work/pg" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
[[ $(id -u) -eq 0 ]] && chown nobody "$work"
port=18700

median3() { sort -g | awk '{v[NR]=$1} END {printf "%s / %s / %s", v[1], v[2], v[3]}'; }

# ---- the games: sixty scripted ones, each with its own seed, and a five-minute one
record() {  # KEYS START -> the tape's path
  local folder="$work/game-$RANDOM$RANDOM"
  mkdir -p "$folder" && cp -r "$build/game/." "$folder/"
  local keys; keys=$(realpath "$1")
  (cd "$folder" && "$build/brixfall-headless" --keys "$keys" --start "$2" --until 400 >/dev/null 2>&1 || true)
  ls "$folder"/replays/*.bxr
}
mkdir -p "$work/games"
for i in $(seq 0 59); do
  cp "$(record tests/e2e/traces/classic.keys "$(printf '11:%02d:%02d' $((i / 60)) $((i % 60)))")" "$work/games/$i.bxr"
done
five=$(record benchmarks/server/five-minutes.keys 12:00:00)
"$build/brixfall-headless" --replay "$five" --verify
"$build/server-forge-scores" "$five" "$work/flood" 2000

start_server() {  # DB OPTIONS... ; waits until it answers
  taskset -c 0,1 "$build/brixfall-server" --db "$1" --port $port --quiet --submits-per-minute 0 --reads-per-minute 0 "${@:2}" \
    2>"$work/server.log" &
  server=$!
  for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/api/tables" >/dev/null && return; sleep 0.1; done
  cat "$work/server.log" >&2; exit 1
}
stop_server() { kill "$server"; wait "$server" 2>/dev/null || true; }
fill() { for tape in "$work"/games/*.bxr; do curl -sf -o /dev/null --data-binary @"$tape" "http://127.0.0.1:$port/api/games"; done; }

reads() {  # -> "requests/s p99-ms" of one wrk run
  taskset -c 4-7 wrk -t4 -c64 -d"${seconds}s" --latency "http://127.0.0.1:$port/api/tables" |
    awk '/Requests\/sec/ {r=$2} /^ +99%/ {p=$2; if (p ~ /us$/) p=p/1000; else if (p ~ /ms$/) p=p+0; else if (p ~ /s$/) p=p*1000} END {printf "%d %.2f\n", r, p}'
}
report_reads() {  # LABEL
  local runs=() ; for _ in 1 2 3; do runs+=("$(reads)"); done
  printf '%-34s %s req/s, p99 %s ms\n' "$1" \
    "$(printf '%s\n' "${runs[@]}" | cut -d' ' -f1 | median3)" "$(printf '%s\n' "${runs[@]}" | cut -d' ' -f2 | median3)"
}

echo "== reads: GET /api/tables (twelve best of 60 games), server on cores 0,1, wrk -t4 -c64 -d${seconds}s on cores 4-7"
start_server "$work/world.sqlite"; fill
report_reads "SQLite"; stop_server
start_server "$work/world.sqlite" --table-cache-ms 0
report_reads "SQLite, no table cache"; stop_server

tests/server/postgres.sh start "$work/pg" >/dev/null
user=$([[ $(id -u) -eq 0 ]] && echo nobody || id -un)
pg="postgresql://$user@/postgres?host=$work/pg"
start_server "$pg"; fill
report_reads "PostgreSQL"; stop_server
start_server "$pg" --table-cache-ms 0
report_reads "PostgreSQL, no table cache"; stop_server

echo "== checks: the five-minute game ($(stat -c %s "$five") bytes) by one worker on core 6"
python3 - "$build/brixfall-server" "$five" <<'PY'
import statistics, struct, subprocess, sys, time
server, tape = sys.argv[1], open(sys.argv[2], "rb").read()
rates = []
for run in range(3):
    worker = subprocess.Popen(["taskset", "-c", "6", server, "--check-worker"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    count, start = 200, time.monotonic()
    for _ in range(count):
        worker.stdin.write(struct.pack("<I", len(tape)) + tape); worker.stdin.flush()
        size = struct.unpack("<I", worker.stdout.read(4))[0]
        assert b'"matches"' in worker.stdout.read(size)
    rates.append(count / (time.monotonic() - start))
    worker.stdin.close(); worker.wait()
rates.sort()
print("%-34s %.0f / %.0f / %.0f checks/s" % ("one core", rates[0], rates[1], rates[2]))
PY

echo "== reads under a flood of submissions (8 senders of tapes each checked to its end, 2 checkers)"
start_server "$work/flood.sqlite" --checkers 2; fill
for _ in 1 2 3; do
  python3 benchmarks/server/flood.py $port "$work/flood" $((seconds + 2)) 8 >"$work/flood.out" &
  flooder=$!
  sleep 1
  reads >>"$work/flood-reads"
  wait $flooder
  echo "  flood answered: $(cat "$work/flood.out")"
done
printf '%-34s %s req/s, p99 %s ms\n' "SQLite, under the flood" \
  "$(cut -d' ' -f1 "$work/flood-reads" | median3)" "$(cut -d' ' -f2 "$work/flood-reads" | median3)"
stop_server
