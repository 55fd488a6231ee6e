#!/usr/bin/env bash
# A PostgreSQL of the test run's own, from Debian's package, in a temporary
# folder, listening on a unix socket only:
#   postgres.sh start FOLDER    initdb and start (as nobody when run as root)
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
case $action in
  start)
    if [[ -z "$bin" ]]; then
      echo "PostgreSQL is not installed: the PostgreSQL cases are skipped" >&2
      exit 0
    fi
    if [[ -f "$folder/data/postmaster.pid" ]]; then
      "${as_owner[@]+"${as_owner[@]}"}" "$bin/pg_ctl" -D "$folder/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    rm -rf "$folder"
    mkdir -p "$folder"
    [[ ${#as_owner[@]} -gt 0 ]] && chown nobody "$folder"
    "${as_owner[@]+"${as_owner[@]}"}" "$bin/initdb" -D "$folder/data" -A trust -U "$(${as_owner[@]+"${as_owner[@]}"} id -un)" \
      --no-sync >"$folder/initdb.log" 2>&1
    "${as_owner[@]+"${as_owner[@]}"}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w \
      -o "-c listen_addresses='' -c unix_socket_directories='$folder' -c fsync=off -c max_connections=200" start >/dev/null
    echo "PostgreSQL $("$bin/postgres" --version | awk '{print $3}') on $folder"
    ;;
  stop)
    if [[ -n "$bin" && -f "$folder/data/postmaster.pid" ]]; then
      "${as_owner[@]+"${as_owner[@]}"}" "$bin/pg_ctl" -D "$folder/data" -m fast stop >/dev/null
    fi
    rm -rf "$folder"
    ;;
esac
