#!/usr/bin/env bash
# A PostgreSQL of the test run's own, from Debian's package, in a temporary
# folder, listening on a unix socket only:
#   postgres.sh start FOLDER    initdb and start (as nobody when run as root)
#   postgres.sh replica FOLDER PRIMARY   a streaming replica of the one in PRIMARY
#                               (pg_basebackup), started on a socket in FOLDER
#   postgres.sh stop FOLDER     stop and remove the folder
# The tests find the socket folder and the user in BRIXFALL_TEST_POSTGRES_HOST
# and BRIXFALL_TEST_POSTGRES_USER (tests/server/CMakeLists.txt sets them).
set -euo pipefail
action=$1 folder=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  as_owner=(runuser -u nobody --)
fi
# As root the server runs as nobody, who may not reach into the build folder
# (a clone in a private folder): its files then live in a folder of its own
# under /tmp, and FOLDER is a link to it.
stop_server() {
  local real
  real=$(readlink -f "$1" 2>/dev/null || true)
  if [[ -n "$bin" && -n "$real" && -f "$real/data/postmaster.pid" ]]; then
    "${as_owner[@]+"${as_owner[@]}"}" "$bin/pg_ctl" -D "$real/data" -m "$2" stop >/dev/null 2>&1 || true
  fi
  if [[ -L "$1" && -n "$real" && "$real" == /tmp/brixfall-postgres.* ]]; then rm -rf "$real"; fi
  rm -rf "$1"
}

make_folder() {
  stop_server "$folder" immediate
  mkdir -p "$(dirname "$folder")"
  if [[ ${#as_owner[@]} -gt 0 ]]; then
    real=$(mktemp -d /tmp/brixfall-postgres.XXXXXX)
    chown nobody "$real"
    ln -s "$real" "$folder"
  else
    mkdir -p "$folder"
    real=$folder
  fi
}

case $action in
  replica)
    primary=$(readlink -f "$3")
    make_folder
    "${as_owner[@]+"${as_owner[@]}"}" "$bin/pg_basebackup" -h "$primary" -U "$(${as_owner[@]+"${as_owner[@]}"} id -un)" \
      -D "$real/data" -R -X stream --checkpoint=fast --no-sync >"$real/basebackup.log" 2>&1
    "${as_owner[@]+"${as_owner[@]}"}" "$bin/pg_ctl" -D "$real/data" -l "$real/server.log" -w \
      -o "-c listen_addresses='' -c unix_socket_directories='$real' -c fsync=off -c hot_standby=on -c max_connections=200" start >/dev/null
    echo "PostgreSQL replica of $primary on $real"
    ;;
  start)
    if [[ -z "$bin" ]]; then
      echo "PostgreSQL is not installed: the PostgreSQL cases are skipped" >&2
      exit 0
    fi
    make_folder
    "${as_owner[@]+"${as_owner[@]}"}" "$bin/initdb" -D "$real/data" -A trust -U "$(${as_owner[@]+"${as_owner[@]}"} id -un)" \
      --no-sync >"$real/initdb.log" 2>&1
    "${as_owner[@]+"${as_owner[@]}"}" "$bin/pg_ctl" -D "$real/data" -l "$real/server.log" -w \
      -o "-c listen_addresses='' -c unix_socket_directories='$real' -c fsync=off -c max_connections=200" start >/dev/null
    echo "PostgreSQL $("$bin/postgres" --version | awk '{print $3}') on $real"
    ;;
  stop)
    stop_server "$folder" fast
    ;;
esac
