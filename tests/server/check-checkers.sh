#!/usr/bin/env bash
# The default number of checker processes is half of the cores the server may
# run on (its CPU set), not half of the machine's.
# usage: check-checkers.sh SERVER_BINARY
set -euo pipefail
server=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# Started as root, the server becomes nobody, who must be able to write there.
if ((EUID == 0)); then chown nobody "$folder"; fi
cores=$(nproc)
check() {  # CPU list, the checkers expected
  local log=$folder/log
  taskset -c "$1" "$server" --db "$folder/world.sqlite" --port 0 --quiet 2>"$log" &
  local pid=$!
  for _ in $(seq 200); do
    grep -q 'listening on' "$log" && break
    sleep 0.05
  done
  kill "$pid"
  wait "$pid" || true
  grep -q "listening on" "$log" || { cat "$log"; echo "the server did not start"; exit 1; }
  grep -q ", $2 checkers)" "$log" || { cat "$log"; echo "on CPUs $1: expected $2 checkers"; exit 1; }
}
check 0 1
if ((cores >= 4)); then
  check 0-3 2
fi
if ((cores >= 6)); then
  check "$((cores - 6))-$((cores - 1))" 3
fi
echo "checkers follow the CPU set (this machine has $cores cores)"
