#!/usr/bin/env bash
# The service unit of deploy/ as systemd reads it: it must verify cleanly with
# the real server as its program, and keep its exposure score low.
# usage: check-unit.sh UNIT ENVIRONMENT_FILE SERVER_BINARY
set -euo pipefail
unit=$(realpath "$1") environment=$(realpath "$2") server=$(realpath "$3")
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed: the unit is not checked"
  exit 77
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
instance=$folder/brixfall-server@8101.service
sed -e "s|/usr/bin/brixfall-server|$server|" -e "s|/etc/brixfall/server.env|$environment|" "$unit" >"$instance"
systemd-analyze verify --man=no "$instance"
report=$(systemd-analyze security --offline=true --no-pager "$instance")
score=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$report")
echo "exposure: $score"
# 2.0 and below is what systemd calls "OK"; anything above means a protection was lost.
awk -v score="$score" 'BEGIN { exit !(score != "" && score <= 2.0) }' || {
  echo "$report"
  echo "the unit's exposure $score is above 2.0"
  exit 1
}
