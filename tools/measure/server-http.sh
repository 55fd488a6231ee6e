#!/usr/bin/env bash
# The server's HTTP layer measured on loopback, three runs of each (min / median / max):
#   reads    GET /api/tables with wrk, brixfall-server on two cores and nginx serving the
#            same body on the same two cores, one after the other in each run
#   held     the same reads while 100 slow and 100 idle connections are held
#   submit   submissions a second (4 senders, the golden tapes, stored once then known)
#            while wrk saturates the reads
#   memory   the server's resident size (VmRSS) before and after each attack
#
#   tools/measure/server-http.sh [SECONDS]    each wrk run SECONDS long (default 10)
#   SERVER_CORES=2,3 LOAD_CORES=4-7 SENDER_CORES=8,9 (the defaults) choose the cores
# Needs build/brixfall-server, wrk and nginx (tools/install-dependencies.sh test).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
build=$PWD/build
here=$PWD/tools/measure
work=$(mktemp -d /tmp/brixfall-http-measure-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
[[ $(id -u) -eq 0 ]] && chown nobody "$work"
server_cores=${SERVER_CORES:-2,3}    # two cores for the server (and for nginx)
load_cores=${LOAD_CORES:-4-7}      # wrk
sender_cores=${SENDER_CORES:-8,9}  # the submissions

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
median3() { sort -g | awk '{v[NR]=$1} END {printf "%s / %s / %s", v[1], v[2], v[3]}'; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }

port=$(free_port)
taskset -c $server_cores "$build/brixfall-server" --db "$work/world.sqlite" --port "$port" --quiet \
  --submits-per-minute 0 --reads-per-minute 0 --connections-per-network 1000 2>"$work/server.log" &
server=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/api/tables" >/dev/null && break; sleep 0.1; done
for tape in tests/e2e/tapes/*.bxr; do
  curl -sf -o /dev/null -H 'Content-Type: application/x-brixfall-replay' --data-binary @"$tape" \
    "http://127.0.0.1:$port/api/games"
done
curl -sf "http://127.0.0.1:$port/api/tables" >"$work/tables.json"

nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body; proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi; uwsgi_temp_path $work/nginx/uwsgi; scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /api/tables { default_type application/json; alias $work/tables.json; }
  }
}
CONF
taskset -c $server_cores nginx -c "$work/nginx/nginx.conf" &
nginx=$!
sleep 0.5

wrk_run() {  # URL -> "requests/s p50-ms p99-ms"
  taskset -c $load_cores wrk -t4 -c64 -d"${seconds}s" --latency "$1" |
    awk 'function ms(v) { if (v ~ /us$/) return v/1000; if (v ~ /ms$/) return v+0; if (v ~ /s$/) return v*1000; return v }
         /Requests\/sec/ {r=$2} /^ +50%/ {a=ms($2)} /^ +99%/ {b=ms($2)} END {printf "%d %.2f %.2f\n", r, a, b}'
}
report() {  # LABEL FILE
  printf '%-44s %s req/s, p50 %s ms, p99 %s ms\n' "$1" "$(cut -d' ' -f1 "$2" | median3)" \
    "$(cut -d' ' -f2 "$2" | median3)" "$(cut -d' ' -f3 "$2" | median3)"
}

echo "== GET /api/tables, server and nginx on cores $server_cores, wrk -t4 -c64 -d${seconds}s on $load_cores"
for _ in 1 2 3; do
  wrk_run "http://127.0.0.1:$port/api/tables" | tee -a "$work/server" >/dev/null
  wrk_run "http://127.0.0.1:$nginx_port/api/tables" | tee -a "$work/nginx-reads" >/dev/null
  paste -d' ' <(tail -1 "$work/server") <(tail -1 "$work/nginx-reads") | awk '{printf "%.2f\n", $1/$4}' >>"$work/ratio"
done
report "brixfall-server" "$work/server"
report "nginx, the same body" "$work/nginx-reads"
echo "server / nginx: $(median3 <"$work/ratio")"
kill "$nginx"

echo "== the same while 100 slow and 100 idle connections are held (each from its own address)"
for _ in 1 2 3; do
  python3 "$here/http_attacks.py" hold "$port" 100 100 $((seconds + 3)) >>"$work/hold.out" &
  holder=$!
  sleep 2
  wrk_run "http://127.0.0.1:$port/api/tables" >>"$work/held"
  wait $holder
done
report "brixfall-server, 100 slow + 100 idle held" "$work/held"
sed 's/^/  /' "$work/hold.out"

echo "== submissions while wrk saturates the reads"
for _ in 1 2 3; do
  taskset -c $load_cores wrk -t4 -c64 -d"$((seconds + 2))s" "http://127.0.0.1:$port/api/tables" >/dev/null &
  loader=$!
  sleep 1
  taskset -c $sender_cores python3 "$here/http_attacks.py" submit "$port" "$seconds" tests/e2e/tapes/*.bxr >>"$work/submit"
  wait $loader
done
printf '%-44s %s a second, p50 %s ms, p99 %s ms\n' "submissions (4 senders) under saturated reads" \
  "$(cut -d' ' -f1 "$work/submit" | median3)" "$(cut -d' ' -f2 "$work/submit" | median3)" \
  "$(cut -d' ' -f3 "$work/submit" | median3)"

echo "== resident memory of the server (KiB) around each attack"
for attack in "gzip 20" "ranges 20" "headers 5"; do
  before=$(rss $server)
  result=$(python3 "$here/http_attacks.py" bombs "$port" $attack)
  printf '  %-40s %s -> %s KiB\n' "$result" "$before" "$(rss $server)"
done
before=$(rss $server)
python3 "$here/http_attacks.py" hold "$port" 100 100 6 >/dev/null
printf '  %-40s %s -> %s KiB\n' "100 slow + 100 idle for 6 s" "$before" "$(rss $server)"
kill "$server"
