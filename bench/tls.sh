#!/usr/bin/env bash
# The public pages through nginx over TLS with keep-alive, as visitors reach
# them with deploy/nginx.conf: without the micro-cache (every request to the
# site), with it, and beside nginx serving the same bytes as static files over
# the same TLS. The load generator is wrk (Debian package), which speaks TLS
# and keeps connections alive. A last row per set-up gives the rate of the 304
# answer to a request naming the home page's ETag beside that of its 200.
#
#   bench/tls.sh      (run by bench/run.sh; make bench)
#
# Environment: BUILD (default build), DURATION seconds per cell (3), CONNS
# (16 256), THREADS of wrk (4), SERVER_CPUS, LOADGEN_CPUS (as bench/run.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
site_bin=${SITE_BIN:-$build/mirel-site}
duration=${DURATION:-3}
threads=${THREADS:-4}
cpus=$(nproc)
server_count=$(( (cpus + 3) / 4 ))
server_cpus=${SERVER_CPUS:-0-$(( server_count - 1 ))}
loadgen_cpus=${LOADGEN_CPUS:-$server_count-$(( cpus - 1 ))}
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
for tool in "$site_bin" "$nginx_bin" "$(command -v wrk || echo wrk-missing)"; do
  [[ -x $tool ]] || { echo "missing $tool (make bench builds the site; scripts/install-deps --full installs nginx and wrk)" >&2; exit 2; }
done
ulimit -n 65536 2>/dev/null || true

work=$(mktemp -d /tmp/mirel-bench-tls.XXXXXX)
chmod 755 "$work"
site_pid=""
nginx_pid=""
stop_nginx() {
  if [[ -n $nginx_pid ]]; then kill -TERM "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  nginx_pid=""
}
cleanup() {
  stop_nginx
  if [[ -n $site_pid ]]; then kill -INT "$site_pid" 2>/dev/null || true; wait "$site_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

site_root=$work/root
cp -r "$root/site" "$site_root"
rm -f "$site_root"/data/db/data.db* "$site_root"/run/*
# The socket takes the group of run/: started as root, nginx's workers run as
# www-data and must reach it.
user_line=""
if [[ $(id -u) -eq 0 ]]; then
  chgrp www-data "$site_root/run"
  chmod 2750 "$site_root/run"
  user_line="user www-data www-data;"
fi
MIREL_MODE=release taskset -c "$server_cpus" "$site_bin" "$site_root" >"$work/site.out" 2>"$work/site.err" &
site_pid=$!
for _ in $(seq 1 200); do [[ -S $site_root/run/mirel.sock ]] && break; sleep 0.05; done
[[ -S $site_root/run/mirel.sock ]] || { echo "the site did not start: $(cat "$work/site.err")" >&2; exit 1; }

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
port=$(( 20000 + RANDOM % 12000 ))
pages=(${PAGES:-/ /albums /albums/rood-licht/zonder-jou})

# The same bytes as static files, with the site's type.
mkdir -p "$work/pages"
static_locations=""
i=0
for route in "${pages[@]}"; do
  i=$((i + 1))
  type=$(curl -s --unix-socket "$site_root/run/mirel.sock" -D - -o "$work/pages/body$i" "http://localhost$route" |
    grep -i '^content-type:' | cut -d' ' -f2- | tr -d '\r')
  chmod 644 "$work/pages/body$i"
  static_locations+="    location = $route { default_type \"$type\"; root $work/pages; try_files /body$i =500; }"$'\n'
done

site_conf() {  # cache|nocache: deploy/nginx.conf on this machine
  local drop_cache=""
  [[ $1 == nocache ]] && drop_cache='/proxy_cache mirel_pages;/d'
  sed -e "s#/var/www/mirelnew#$site_root#g" \
      -e "s#/var/cache/nginx/mirel-site#$work/nginx/cache#" \
      -e "s#/etc/letsencrypt/live/example.org/fullchain.pem#$work/cert.pem#" \
      -e "s#/etc/letsencrypt/live/example.org/privkey.pem#$work/key.pem#" \
      -e "s#/etc/letsencrypt/live/example.org/chain.pem#$work/cert.pem#" \
      -e "s#^\([[:space:]]*\)listen 443 ssl http2;#\1listen 127.0.0.1:$port ssl http2;#" \
      -e "s#^\([[:space:]]*\)listen 80;#\1listen 127.0.0.1:$(( port + 1 ));#" \
      -e '/listen \[::\]:/d' -e '/ssl_stapling/d' -e "$drop_cache" \
      "$root/deploy/nginx.conf"
}

static_conf() {  # the TLS settings of deploy/nginx.conf, the bytes from files
  cat <<CONF
server {
    listen 127.0.0.1:$port ssl http2;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
$(grep -E '^ *ssl_(protocols|ciphers|prefer_server_ciphers|ecdh_curve|session_cache|session_timeout|session_tickets) ' "$root/deploy/nginx.conf")
    keepalive_requests 100000000;
$static_locations}
CONF
}

start_nginx() {  # cache|nocache|static
  mkdir -p "$work/nginx/cache"
  if [[ $1 == static ]]; then static_conf >"$work/nginx/site.conf"; else site_conf "$1" >"$work/nginx/site.conf"; fi
  cat >"$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes $(( server_count ));
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 20000; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  keepalive_requests 100000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  include $work/nginx/site.conf;
}
CONF
  taskset -c "$server_cpus" "$nginx_bin" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" \
    -g 'daemon off;' &
  nginx_pid=$!
  for _ in $(seq 1 100); do
    curl -sk -o /dev/null "https://127.0.0.1:$port/" && return 0
    sleep 0.1
  done
  echo "nginx did not start: $(cat "$work/nginx/error.log")" >&2
  exit 1
}

rate() {  # route conns [header]: requests per second
  local extra=()
  [[ -n ${3:-} ]] && extra=(-H "$3")
  taskset -c "$loadgen_cpus" wrk -t "$threads" -c "$2" -d "${duration}s" "${extra[@]}" "https://127.0.0.1:$port$1" |
    awk '/^Requests\/sec:/ { printf "%d", $2 }'
}

declare -A rates
for setup in nocache cache static; do
  start_nginx "$setup"
  for route in "${pages[@]}"; do
    for conns in ${CONNS:-16 256}; do rates[$setup,$route,$conns]=$(rate "$route" "$conns"); done
  done
  if [[ $setup == cache ]]; then
    curl -sk -o /dev/null "https://127.0.0.1:$port/"
    cache_status=$(curl -sk -D - -o /dev/null "https://127.0.0.1:$port/" | tr -d '\r' | grep -i '^x-cache-status:' || true)
    echo "micro-cache: second request of / answered with ${cache_status:-no X-Cache-Status}"
  fi
  if [[ $setup != static ]]; then
    tag=$(curl -sk -D - -o /dev/null "https://127.0.0.1:$port/" | grep -i '^etag:' | cut -d' ' -f2 | tr -d '\r')
    for conns in ${CONNS:-16 256}; do rates[$setup,304,$conns]=$(rate / "$conns" "If-None-Match: $tag"); done
  fi
  stop_nginx
done

format='%-36s %5s %12s %12s %12s %11s %11s\n'
echo
echo "Through nginx over TLS (wrk, $threads threads, keep-alive, ${duration}s per cell); requests per second"
printf "$format" page conns site_nocache site_cached static_tls ratio_nocache ratio_cached
for route in "${pages[@]}"; do
  for conns in ${CONNS:-16 256}; do
    n=${rates[nocache,$route,$conns]}; c=${rates[cache,$route,$conns]}; s=${rates[static,$route,$conns]}
    printf "$format" "$route" "$conns" "$n" "$c" "$s" \
      "$(awk -v a="$n" -v b="$s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" \
      "$(awk -v a="$c" -v b="$s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
  done
done
for conns in ${CONNS:-16 256}; do
  printf "$format" "/ with If-None-Match (304)" "$conns" "${rates[nocache,304,$conns]}" "${rates[cache,304,$conns]}" \
    "-" "$(awk -v a="${rates[nocache,304,$conns]}" -v b="${rates[nocache,/,$conns]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" \
    "$(awk -v a="${rates[cache,304,$conns]}" -v b="${rates[cache,/,$conns]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done
echo "(ratio columns: against static_tls; in the 304 rows, against the 200 of / in the same set-up)"
