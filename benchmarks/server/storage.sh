#!/usr/bin/env bash
# The storage's figures, three runs each (min / median / max), at 1,000,
# 100,000 and 1,000,000 stored games, on SQLite and PostgreSQL:
#   GET /api/games/ID of the last-ranked game (its two ranks counted), wrk
#   a submission's time (a new game checked and stored, then ranked), curl
#   at 1,000,000: GET /api/tables p99 while the rank lookups above run
#
#   benchmarks/server/storage.sh [SECONDS]    each wrk run SECONDS long (default 5)
# The games are put in with SQL (scores spread evenly over 0-199,999, the
# modes in turn), the server on two cores (taskset -c 0,1), the load on others.
# Needs the build in build/ (brixfall-server, brixfall-headless), wrk, sqlite3, psql.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-5}
build=$PWD/build
work=$(mktemp -d /tmp/brixfall-storage-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; tests/server/postgres.sh stop "$work/pg" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
as_owner=()
if [[ $(id -u) -eq 0 ]]; then chown nobody "$work"; as_owner=(runuser -u nobody --); fi
port=18760

median3() { sort -g | awk '{v[NR]=$1} END {printf "%s / %s / %s", v[1], v[2], v[3]}'; }

record() {  # START -> the tape's path
  local folder="$work/game-$RANDOM$RANDOM"
  mkdir -p "$folder" && cp -r "$build/game/." "$folder/"
  (cd "$folder" && "$build/brixfall-headless" --keys "$OLDPWD/tests/e2e/traces/classic.keys" --start "$1" --until 400 \
    >/dev/null 2>&1 || true)
  ls "$folder"/replays/*.bxr
}
mkdir -p "$work/games"
for i in $(seq 0 29); do cp "$(record "$(printf '13:%02d:%02d' $((i / 60)) $((i % 60)))")" "$work/games/$i.bxr"; done

start_server() {  # DB ; waits until it answers
  taskset -c 0,1 "$build/brixfall-server" --db "$1" --port $port --quiet --submits-per-minute 0 2>>"$work/server.log" &
  server=$!
  for _ in $(seq 300); do curl -sf "http://127.0.0.1:$port/api/tables" >/dev/null && return; sleep 0.1; done
  cat "$work/server.log" >&2; exit 1
}
stop_server() { kill "$server"; wait "$server" 2>/dev/null || true; }

wrk_run() {  # CORES CONNECTIONS PATH -> "requests/s p50-ms p99-ms"
  taskset -c "$1" wrk -t2 -c"$2" -d"${seconds}s" --latency "http://127.0.0.1:$port$3" |
    awk 'function ms(p) { if (p ~ /us$/) return p / 1000; if (p ~ /ms$/) return p + 0; return p * 1000 }
         /Requests\/sec/ {r=$2} /^ +50%/ {a=ms($2)} /^ +99%/ {b=ms($2)} END {printf "%d %.2f %.2f\n", r, a, b}'
}
submissions() {  # RUN -> the median time of ten new games, ms
  for i in $(seq $(($1 * 10)) $(($1 * 10 + 9))); do
    curl -s -o /dev/null -w '%{time_total}\n' --data-binary @"$work/games/$i.bxr" \
      -H 'Content-Type: application/x-brixfall-replay' "http://127.0.0.1:$port/api/games"
  done | sort -g | awk '{v[NR]=$1 * 1000} END {printf "%.1f\n", (v[5] + v[6]) / 2}'
}

measure() {  # LABEL DB GAMES
  start_server "$2"
  local low; low=$(low_id)
  local reads=() sends=()
  for run in 0 1 2; do reads+=("$(wrk_run 4-7 16 "/api/games/$low")"); sends+=("$(submissions $run)"); done
  printf '%-24s GET /api/games/ID %s req/s, p50 %s ms; submission p50 %s ms\n' "$1, $3 games" \
    "$(printf '%s\n' "${reads[@]}" | cut -d' ' -f1 | median3)" "$(printf '%s\n' "${reads[@]}" | cut -d' ' -f2 | median3)" \
    "$(printf '%s\n' "${sends[@]}" | median3)"
  if [[ $3 -eq 1000000 ]]; then
    local tables=()
    for _ in 1 2 3; do
      taskset -c 8-11 wrk -t2 -c16 -d"$((seconds + 2))s" "http://127.0.0.1:$port/api/games/$low" >/dev/null &
      local ranks=$!
      sleep 1
      tables+=("$(wrk_run 4-7 16 /api/tables)")
      wait $ranks
    done
    printf '%-24s GET /api/tables while ranks are looked up: %s req/s, p99 %s ms\n' "$1, $3 games" \
      "$(printf '%s\n' "${tables[@]}" | cut -d' ' -f1 | median3)" "$(printf '%s\n' "${tables[@]}" | cut -d' ' -f3 | median3)"
  fi
  stop_server
}

echo "== the server on cores 0,1; wrk -t2 -c16 -d${seconds}s on cores 4-7 (the rank lookups meanwhile on 8-11)"
for games in 1000 100000 1000000; do
  db="$work/s$games.sqlite"
  start_server "$db"; stop_server  # the schema
  start=$(date +%s.%N)
  "${as_owner[@]+"${as_owner[@]}"}" sqlite3 "$db" "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < $games)
    INSERT INTO games (digest, name, game_mode, score, rows_removed, seconds, recorded_at, received_at, tape)
    SELECT 'filler-' || x, 'Filler', x % 3, (x * 7919) % 200000, 10, 60, 0, 1800000000, x'00' FROM n; ANALYZE;"
  echo "  (SQLite filled with $games games in $(echo "$(date +%s.%N) - $start" | bc) s)"
  low_id() { "${as_owner[@]+"${as_owner[@]}"}" sqlite3 "$db" "SELECT id FROM games ORDER BY score, id DESC LIMIT 1"; }
  measure SQLite "$db" $games
  rm -f "$db"
done

tests/server/postgres.sh start "$work/pg" >/dev/null
user=$([[ $(id -u) -eq 0 ]] && echo nobody || id -un)
sql() { "${as_owner[@]+"${as_owner[@]}"}" psql -qAt -h "$work/pg" -U "$user" -d "$1" -c "$2"; }
for games in 1000 100000 1000000; do
  sql postgres "CREATE DATABASE s$games"
  pg="postgresql://$user@/s$games?host=$work/pg"
  start_server "$pg"; stop_server
  start=$(date +%s.%N)
  # In one transaction PostgreSQL would keep every version of the shared counts
  # the trigger updates: the games go in without it, and are counted after, as
  # the migration that made rank_counts counted the games already there.
  sql "s$games" "ALTER TABLE games DISABLE TRIGGER games_count_ranks"
  sql "s$games" "INSERT INTO games (digest, name, game_mode, score, rows_removed, seconds, recorded_at, received_at, tape)
    SELECT 'filler-' || x, 'Filler', x % 3, (x::bigint * 7919) % 200000, 10, 60, 0, 1800000000, '\\x00'::bytea
    FROM generate_series(1, $games) AS x"
  sql "s$games" "ALTER TABLE games ENABLE TRIGGER games_count_ranks"
  sql "s$games" "INSERT INTO rank_counts (ranking, depth, prefix, games)
    SELECT ranking, depth, (score::bigint + 2147483648) >> (8 * depth), count(*)
    FROM (SELECT game_mode AS ranking, score FROM games UNION ALL SELECT 3, score FROM games) AS each_game
    CROSS JOIN generate_series(0, 3) AS depth GROUP BY 1, 2, 3"
  sql "s$games" "VACUUM ANALYZE"
  echo "  (PostgreSQL filled with $games games in $(echo "$(date +%s.%N) - $start" | bc) s)"
  low_id() { sql "s$games" "SELECT id FROM games ORDER BY score, id DESC LIMIT 1"; }
  measure PostgreSQL "$pg" $games
  sql postgres "DROP DATABASE s$games"
done
