#!/usr/bin/env bash
# Measures the site against nginx serving the same bytes.
#
#   bench/run.sh [route ...]        default routes: /nothing /albums/
#
# Starts build/mirel-site (MIREL_MODE=release) on a copy of the example root site/
# and Debian's nginx on a UNIX socket in a temp folder, fetches each route once
# from the site, lets nginx answer the same status and bytes (a file for pages,
# "return" for redirects), measures each route at 1, 16 and 256 keep-alive
# connections with bench loadgen, prints a table with the ratio site/nginx, and
# then the site's memory with 10,000 idle keep-alive connections.
# Environment: BUILD (default build), DURATION seconds per measurement (default 5),
# SITE_BIN (default $BUILD/mirel-site), LOADGEN (default $BUILD/bench/loadgen).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
site_bin=${SITE_BIN:-$build/mirel-site}
loadgen=${LOADGEN:-$build/bench/loadgen}
duration=${DURATION:-5}
idle_connections=10000
routes=("$@")
[[ ${#routes[@]} -gt 0 ]] || routes=(/nothing /albums/)

for tool in "$site_bin" "$loadgen"; do
  [[ -x $tool ]] || { echo "missing $tool (make bench builds it)" >&2; exit 2; }
done
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || { echo "nginx missing: scripts/install-deps --full" >&2; exit 2; }
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d /tmp/mirel-bench.XXXXXX)
chmod 755 "$work"
site_pid=""
nginx_pid=""
cleanup() {
  [[ -n $site_pid ]] && kill -INT "$site_pid" 2>/dev/null && wait "$site_pid" 2>/dev/null || true
  [[ -n $nginx_pid ]] && kill -TERM "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for_socket() {
  for _ in $(seq 1 200); do
    [[ -S $1 ]] && return 0
    sleep 0.05
  done
  echo "no socket at $1" >&2
  exit 1
}

cp -r "$root/site" "$work/site"
site_sock=$work/site/run/mirel.sock
MIREL_MODE=release "$site_bin" "$work/site" >"$work/site.out" 2>"$work/site.err" &
site_pid=$!
wait_for_socket "$site_sock"

# One nginx location per route, answering what the site answered.
locations=""
i=0
for route in "${routes[@]}"; do
  i=$((i + 1))
  body=$work/body$i
  headers=$(curl -s --unix-socket "$site_sock" -D - -o "$body" "http://localhost$route")
  status=$(echo "$headers" | head -1 | awk '{print $2}')
  type=$(echo "$headers" | grep -i '^content-type:' | cut -d' ' -f2- | tr -d '\r' || true)
  if [[ $status == 3* ]]; then
    location=$(echo "$headers" | grep -i '^location:' | cut -d' ' -f2- | tr -d '\r')
    locations+="    location = $route { return $status $location; }"$'\n'
  else
    chmod 644 "$body"
    locations+="    location = $route { default_type \"${type:-text/html; charset=utf-8}\"; root $work; try_files /body$i =500; }"$'\n'
  fi
done

mkdir -p "$work/nginx"
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 20000; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  keepalive_requests 100000000;
  server {
    listen unix:$work/nginx.sock;
$locations  }
}
CONF
"$nginx_bin" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
wait_for_socket "$work/nginx.sock"

measure() {  # socket route connections -> "rps p50 p99"
  local threads=8
  [[ $3 -lt $threads ]] && threads=$3
  "$loadgen" --unix "$1" --path "$2" -c "$3" -t "$threads" -d "$duration" |
    sed -E 's/rps=([0-9]+) p50_us=([0-9]+) p99_us=([0-9]+).*/\1 \2 \3/'
}

printf '%-24s %6s %12s %12s %7s %18s %18s\n' route conns site_rps nginx_rps ratio "site p50/p99 us" "nginx p50/p99 us"
for route in "${routes[@]}"; do
  for conns in 1 16 256; do
    read -r s_rps s_p50 s_p99 < <(measure "$site_sock" "$route" "$conns")
    read -r n_rps n_p50 n_p99 < <(measure "$work/nginx.sock" "$route" "$conns")
    ratio=$(awk -v a="$s_rps" -v b="$n_rps" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    printf '%-24s %6s %12s %12s %7s %18s %18s\n' "$route" "$conns" "$s_rps" "$n_rps" "$ratio" \
      "$s_p50/$s_p99" "$n_p50/$n_p99"
  done
done

rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
before=$(rss_kib "$site_pid")
"$loadgen" --unix "$site_sock" --path "${routes[0]}" --idle "$idle_connections" -d 10 >"$work/idle.out" &
idle_pid=$!
for _ in $(seq 1 600); do
  grep -q '^idle=' "$work/idle.out" 2>/dev/null && break
  sleep 0.1
done
sleep 1
after=$(rss_kib "$site_pid")
echo "site RSS: $before KiB before, $after KiB with $(cut -d' ' -f1 "$work/idle.out") connections:" \
  "$(( (after - before) * 1024 / idle_connections )) bytes per idle connection"
kill "$idle_pid" 2>/dev/null || true
wait "$idle_pid" 2>/dev/null || true
