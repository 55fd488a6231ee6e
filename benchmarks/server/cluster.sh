#!/usr/bin/env bash
# Several brixfall-servers on one PostgreSQL behind HAProxy (deploy/haproxy.cfg),
# on loopback, three runs each (min / median / max):
#   show         the time from a game's 201 to the last server's table holding it
#                (20 games into an empty table, each server's table read directly)
#   reads        wrk through HAProxy to 1, 2 and 3 servers, each pinned to its own core
#   submissions  600 new games posted through HAProxy from 16 threads (each checked)
#   stops        requests failed, and acknowledged games missing, when one of three
#                servers gets SIGTERM or SIGKILL under a steady load
#   backups      --backup and a restore of 100,000 games (SQLite), pg_dump and pg_restore
#
#   benchmarks/server/cluster.sh [SECONDS]    each wrk run SECONDS long (default 5)
# Servers on cores 8, 9, 10 (one each, its checker beside it), HAProxy on 11,12,
# the load on 4-7. Needs the build in build/, haproxy, wrk, python3, sqlite3.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-5}
build=$PWD/build
work=$(mktemp -d /tmp/brixfall-cluster-XXXXXX)
pids=()
cleanup() {
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  tests/server/postgres.sh stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM
as_owner=()
if [[ $(id -u) -eq 0 ]]; then chown nobody "$work"; as_owner=(runuser -u nobody --); fi
ports=(18811 18812 18813)
balancer=18810

median3() { sort -g | awk '{v[NR]=$1} END {printf "%s / %s / %s", v[1], v[2], v[3]}'; }
column() { cut -d' ' -f"$1" | median3; }

record() {  # FOLDER START -> a tape in FOLDER
  local folder="$work/game-$RANDOM$RANDOM"
  mkdir -p "$folder" && cp -r "$build/game/." "$folder/"
  (cd "$folder" && "$build/brixfall-headless" --keys "$OLDPWD/tests/e2e/traces/classic.keys" --start "$2" --until 60 \
    >/dev/null 2>&1 || true)
  mv "$folder"/replays/*.bxr "$1/"
  rm -rf "$folder"
}
mkdir -p "$work/games" "$work/shown" "$work/steady"
games_count=${GAMES:-600}
for i in $(seq 0 $((games_count - 1))); do record "$work/games" "$(printf '14:%02d:%02d' $((i / 60)) $((i % 60)))"; done
for i in $(seq 0 19); do record "$work/shown" "$(printf '15:%02d:%02d' $((i / 60)) $((i % 60)))"; done
for i in $(seq 0 59); do record "$work/steady" "$(printf '16:%02d:%02d' $((i / 60)) $((i % 60)))"; done
echo "(recorded $(ls "$work/games" | wc -l) + $(ls "$work/shown" | wc -l) + $(ls "$work/steady" | wc -l) games)"

tests/server/postgres.sh start "$work/pg" >/dev/null
pg_socket=$(readlink -f "$work/pg")
pg_user=$("${as_owner[@]+"${as_owner[@]}"}" id -un)
database=0
fresh_db() {  # -> db_url, a new, empty database
  database=$((database + 1))
  "${as_owner[@]+"${as_owner[@]}"}" createdb -h "$pg_socket" "cluster$database"
  db_url="postgresql://$pg_user@/cluster$database?host=$pg_socket"
}

server_pids=()
start_servers() {  # COUNT DB
  server_pids=()
  for i in $(seq 0 $(($1 - 1))); do
    taskset -c $((8 + i)) "$build/brixfall-server" --db "$2" --port "${ports[$i]}" --quiet --trusted-proxy 127.0.0.1 \
      --submits-per-minute 0 --reads-per-minute 0 --checkers 1 --check-queue 64 \
      --check-queue-per-network 64 --stop-notice-seconds 2.5 2>>"$work/server.log" &
    server_pids+=($!); pids+=($!)
  done
  local names=(BRIXFALL_SERVER BRIXFALL_SERVER2 BRIXFALL_SERVER3) environment=()
  for i in $(seq 0 $(($1 - 1))); do environment+=("${names[$i]}=127.0.0.1:${ports[$i]}"); done
  env "${environment[@]}" BRIXFALL_LISTEN=127.0.0.1:$balancer BRIXFALL_CHECK_INTERVAL=1s \
    BRIXFALL_CLIENT_CONNECTIONS=100000 BRIXFALL_CLIENT_REQUESTS=1000000000 \
    taskset -c 11,12 haproxy -db -f deploy/haproxy.cfg 2>>"$work/haproxy.log" &
  haproxy=$!; pids+=($!)
  for _ in $(seq 300); do
    local up=0
    for port in "${ports[@]:0:$1}"; do curl -sf -o /dev/null "http://127.0.0.1:$port/readyz" && up=$((up + 1)); done
    # Then two of HAProxy's checks, so that it sends to every server.
    if [[ $up -eq $1 ]] && curl -sf -o /dev/null "http://127.0.0.1:$balancer/api/tables"; then sleep 2.5; return; fi
    sleep 0.1
  done
  cat "$work/server.log" "$work/haproxy.log" >&2; exit 1
}
stop_servers() {
  kill "${server_pids[@]}" "$haproxy" 2>/dev/null || true
  wait "${server_pids[@]}" "$haproxy" 2>/dev/null || true
}

wrk_reads() {  # -> "requests/s p50-ms p99-ms"
  taskset -c 4-7 wrk -t4 -c64 -d"${seconds}s" --latency "http://127.0.0.1:$balancer/api/tables" |
    awk 'function ms(p) { if (p ~ /us$/) return p / 1000; if (p ~ /ms$/) return p + 0; return p * 1000 }
         /Requests\/sec/ {r=$2} /^ +50%/ {a=ms($2)} /^ +99%/ {b=ms($2)} END {printf "%d %.2f %.2f\n", r, a, b}'
}

echo "== through HAProxy (cores 11,12): servers on their own cores (8, 9, 10), load on 4-7"
for count in 1 2 3; do
  reads=() sends=() shown=()
  for run in 1 2 3; do
    fresh_db; start_servers "$count" "$db_url"
    # First, while every game is among the table's hundred best.
    shown+=("$(taskset -c 4-7 python3 benchmarks/server/cluster_load.py show $balancer "$work/shown" \
      "${ports[@]:0:$count}")")
    reads+=("$(wrk_reads)")
    sends+=("$(taskset -c 4-7 python3 benchmarks/server/cluster_load.py submit $balancer "$work/games" 16)")
    stop_servers
  done
  printf '%d server(s): reads %s req/s, p50 %s ms, p99 %s ms\n' "$count" \
    "$(printf '%s\n' "${reads[@]}" | column 1)" "$(printf '%s\n' "${reads[@]}" | column 2)" \
    "$(printf '%s\n' "${reads[@]}" | column 3)"
  printf '             submissions %s games/s, p50 %s ms, p99 %s ms, failed %s\n' \
    "$(printf '%s\n' "${sends[@]}" | column 1)" "$(printf '%s\n' "${sends[@]}" | column 2)" \
    "$(printf '%s\n' "${sends[@]}" | column 3)" "$(printf '%s\n' "${sends[@]}" | column 4)"
  printf '             201 to every table: max of 20 games %s ms, median %s ms; reads that missed it %s\n' \
    "$(printf '%s\n' "${shown[@]}" | column 1)" "$(printf '%s\n' "${shown[@]}" | column 2)" \
    "$(printf '%s\n' "${shown[@]}" | column 3)"
done

echo "== one of three stopped under a steady load (4 readers, 2 senders, 9 s, the signal at 3 s)"
for signal in TERM KILL; do
  results=()
  for run in 1 2 3; do
    fresh_db; start_servers 3 "$db_url"
    out=$(taskset -c 4-7 python3 benchmarks/server/cluster_load.py steady $balancer "$work/steady" 9 \
      "${server_pids[1]}" "SIG$signal")
    read -r answered failed ids <<<"$out"
    missing=0
    for id in $ids; do curl -sf -o /dev/null "http://127.0.0.1:${ports[0]}/api/games/$id" || missing=$((missing + 1)); done
    results+=("$answered $failed $missing")
    stop_servers
  done
  printf 'SIG%s: %s requests, failed %s, acknowledged games missing %s\n' "$signal" \
    "$(printf '%s\n' "${results[@]}" | column 1)" "$(printf '%s\n' "${results[@]}" | column 2)" \
    "$(printf '%s\n' "${results[@]}" | column 3)"
done

echo "== backup and restore of 100,000 games (2 KB tapes)"
seconds_of() { local start; start=$(date +%s.%N); "$@" >/dev/null 2>&1; echo "$(date +%s.%N) - $start" | bc; }
sqlite_rows=() pg_rows=()
"$build/brixfall-server" --db "$work/big.sqlite" --port 18899 --quiet 2>/dev/null & starter=$!
for _ in $(seq 100); do curl -sf -o /dev/null http://127.0.0.1:18899/healthz && break; sleep 0.1; done
kill $starter; wait $starter 2>/dev/null || true
sqlite3 "$work/big.sqlite" "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000)
  INSERT INTO games (digest, name, game_mode, score, rows_removed, seconds, recorded_at, received_at, tape)
  SELECT 'filler-' || x, 'Filler', x % 3, (x * 7919) % 200000, 10, 60, 0, 1800000000, randomblob(2000) FROM n;"
[[ ${#as_owner[@]} -gt 0 ]] && chown nobody "$work"/big.sqlite*
fresh_db
"$build/brixfall-server" --db "$db_url" --port 18899 --quiet 2>/dev/null & starter=$!
for _ in $(seq 100); do curl -sf -o /dev/null http://127.0.0.1:18899/healthz && break; sleep 0.1; done
kill $starter; wait $starter 2>/dev/null || true
# One transaction updating the same counts 100,000 times would crawl through
# their dead versions: the games go in without the trigger, then are counted.
"${as_owner[@]+"${as_owner[@]}"}" psql -q -h "$pg_socket" -d "cluster$database" \
  -c "ALTER TABLE games DISABLE TRIGGER games_count_ranks" \
  -c "INSERT INTO games (digest, name, game_mode, score, rows_removed, seconds, recorded_at, received_at, tape)
      SELECT 'filler-' || x, 'Filler', x % 3, (x::bigint * 7919) % 200000, 10, 60, 0, 1800000000,
             decode(repeat(md5(x::text), 125), 'hex') FROM generate_series(1, 100000) AS x" \
  -c "ALTER TABLE games ENABLE TRIGGER games_count_ranks" \
  -c "INSERT INTO rank_counts (ranking, depth, prefix, games)
      SELECT ranking, depth, (score::bigint + 2147483648) >> (8 * depth), count(*)
      FROM (SELECT game_mode AS ranking, score FROM games UNION ALL SELECT 3, score FROM games) AS each_game
      CROSS JOIN generate_series(0, 3) AS depth GROUP BY 1, 2, 3"
restore_target=0
for run in 1 2 3; do
  rm -f "$work/copy.sqlite"
  backup=$(seconds_of "$build/brixfall-server" --db "$work/big.sqlite" --backup "$work/copy.sqlite")
  rm -f "$work"/restored.sqlite*
  start=$(date +%s.%N)
  cp "$work/copy.sqlite" "$work/restored.sqlite"
  [[ ${#as_owner[@]} -gt 0 ]] && chown nobody "$work/restored.sqlite"
  "$build/brixfall-server" --db "$work/restored.sqlite" --port 18899 --quiet 2>/dev/null & starter=$!
  for _ in $(seq 300); do curl -sf -o /dev/null "http://127.0.0.1:18899/api/tables" && break; sleep 0.02; done
  restore=$(echo "$(date +%s.%N) - $start" | bc)
  kill $starter; wait $starter 2>/dev/null || true
  sqlite_rows+=("$backup $restore")
  dump=$(seconds_of "${as_owner[@]+"${as_owner[@]}"}" pg_dump -h "$pg_socket" -Fc --no-owner -f "$work/world.dump" \
    "cluster$database")
  restore_target=$((restore_target + 1))
  "${as_owner[@]+"${as_owner[@]}"}" createdb -h "$pg_socket" "restored$restore_target"
  pg_restore_s=$(seconds_of "${as_owner[@]+"${as_owner[@]}"}" pg_restore -h "$pg_socket" --no-owner --exit-on-error \
    -d "restored$restore_target" "$work/world.dump")
  pg_rows+=("$dump $pg_restore_s")
done
printf 'SQLite (%s MB): --backup %s s; restore (copy in place, start, first table) %s s\n' \
  "$(($(stat -c %s "$work/big.sqlite") / 1000000))" \
  "$(printf '%s\n' "${sqlite_rows[@]}" | column 1)" "$(printf '%s\n' "${sqlite_rows[@]}" | column 2)"
printf 'PostgreSQL: pg_dump -Fc %s s (%s MB); pg_restore %s s\n' "$(printf '%s\n' "${pg_rows[@]}" | column 1)" \
  "$(($(stat -c %s "$work/world.dump") / 1000000))" "$(printf '%s\n' "${pg_rows[@]}" | column 2)"
