#!/usr/bin/env bash
# Measures the site's public pages against nginx serving the same bytes.
#
#   bench/run.sh            the table for the example site and a generated larger one
#   bench/run.sh --check    only checks the load generator (see below)
#
# For each site (a copy of the example root site/, and a generated root of
# ALBUMS x SONGS songs and SHOWS shows) it starts build/mirel-site
# (MIREL_MODE=release), fetches each page once, and lets Debian's nginx serve
# the same bytes as static files with the same Content-Type. Each cell (page x
# 1, 16, 256 keep-alive connections) is measured ROUNDS times for both servers,
# interleaved (site, nginx, nginx, site, ...), so that the load other programs
# put on the machine falls on both alike. The table shows medians with the
# spread (min-max), the ratio of the medians, the p99 latency and the servers'
# CPU time per answer.
#
# The servers run on SERVER_CPUS, the load generator on the disjoint
# LOADGEN_CPUS with as many threads as it has CPUs; both servers get one
# thread or worker per server CPU. --check verifies that the load generator is
# not the bottleneck (twice the threads and CPUs must not make nginx faster)
# and cross-checks it against the C load generator ULOADGEN_SRC.
#
# Builds and other programs on the same machine disturb the figures; run as
# root, servers and load generator run at the raised priority NICE (default -10)
# alike, so that they are not left waiting behind them.
#
# Environment: BUILD (default build), ROUNDS (3), DURATION seconds per
# measurement (2), WARMUP_MS (200), SERVER_CPUS, LOADGEN_CPUS, NICE, ALBUMS (8),
# SONGS (14), SHOWS (60), SITE_BIN, LOADGEN, ULOADGEN_SRC; for a quick look
# SITES (example large), PAGES (the four public pages, the calendar feed and the
# sitemap of each site), CONNS (1 16 256).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
site_bin=${SITE_BIN:-$build/mirel-site}
loadgen=${LOADGEN:-$build/bench/loadgen}
uloadgen_src=${ULOADGEN_SRC:-$root/../shared/tools/uloadgen.c}
rounds=${ROUNDS:-3}
duration=${DURATION:-2}
warmup_ms=${WARMUP_MS:-200}
idle_connections=10000
cpus=$(nproc)
server_count=$(( (cpus + 3) / 4 ))
loadgen_count=$(( server_count * 2 ))
(( server_count + loadgen_count <= cpus )) || loadgen_count=$(( cpus - server_count ))
(( loadgen_count >= 1 )) || loadgen_count=1
server_cpus=${SERVER_CPUS:-0-$(( server_count - 1 ))}
loadgen_cpus=${LOADGEN_CPUS:-$server_count-$(( server_count + loadgen_count - 1 ))}

cpu_count() {  # "0-3,6" -> 5
  local n=0 part
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then n=$(( n + ${part#*-} - ${part%-*} + 1 )); else n=$(( n + 1 )); fi
  done
  echo "$n"
}
server_threads=$(cpu_count "$server_cpus")
priority=${NICE:-$([[ $(id -u) -eq 0 ]] && echo -10 || echo 0)}
pinned() {  # cpus command... : becomes the command, on those CPUs at the bench's priority
  local on=$1
  shift
  exec nice -n "$priority" taskset -c "$on" "$@"
}
loadgen_threads=$(cpu_count "$loadgen_cpus")

for tool in "$site_bin" "$loadgen"; do
  [[ -x $tool ]] || { echo "missing $tool (make bench builds it)" >&2; exit 2; }
done
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x $nginx_bin ]] || { echo "nginx missing: scripts/install-deps --full" >&2; exit 2; }
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d /tmp/mirel-bench.XXXXXX)
chmod 755 "$work"
site_pid=""
nginx_pid=""
stop_servers() {
  if [[ -n $site_pid ]]; then kill -INT "$site_pid" 2>/dev/null || true; wait "$site_pid" 2>/dev/null || true; fi
  if [[ -n $nginx_pid ]]; then kill -TERM "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  site_pid=""
  nginx_pid=""
}
cleanup() {
  stop_servers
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

# A root with the example site's templates and settings, and a catalogue and
# tour of the given size, with lyrics and shows of a realistic length.
generate_site() {  # dir albums songs shows
  local dir=$1 a s i
  mkdir -p "$dir/data/albums" "$dir/data/db" "$dir/run"
  cp -r "$root/site/templates" "$dir/"
  cp -r "$root/site/data/config" "$dir/data/"
  for a in $(seq 1 "$2"); do
    local album=$dir/data/albums/$(( 2000 + a ))_Album_Nummer_$a
    mkdir -p "$album"
    printf '{"Name": "Album nummer %d", "Links": {"Spotify": "https://open.example/album/%d"}}\n' "$a" "$a" \
      >"$album/info.json"
    for s in $(seq 1 "$3"); do
      {
        for i in 1 2 3 4 5; do
          printf 'Regel %d van het lied, met woorden die blijven hangen\n' 1 2 3 4
          echo
        done
      } >"$album/$(printf '%02d' "$s")_Lied_Nummer_$s.lyric"
    done
  done
  {
    echo "date;city;venue;link;flags"
    for i in $(seq 1 "$4"); do
      printf '2040-%02d-%02d;Stad %d;Theater De Zaal %d;https://www.example.org/kaarten/%d;%s\n' \
        $(( (i - 1) / 28 % 12 + 1 )) $(( (i - 1) % 28 + 1 )) "$i" "$i" "$i" "$([[ $(( i % 5 )) == 0 ]] && echo uitverkocht)"
    done
  } >"$dir/data/solamira_tour.csv"
}

start_site() {  # root
  MIREL_MODE=release pinned "$server_cpus" "$site_bin" "$1" >"$work/site.out" 2>"$work/site.err" &
  site_pid=$!
  wait_for_socket "$1/run/mirel.sock"
}

# nginx answering each route with the site's status, type and bytes.
start_nginx() {  # site-socket route...
  local sock=$1 locations="" i=0 route
  shift
  mkdir -p "$work/nginx" "$work/pages"
  for route in "$@"; do
    i=$((i + 1))
    local body=$work/pages/body$i headers type
    headers=$(curl -s --unix-socket "$sock" -D - -o "$body" "http://localhost$route")
    type=$(echo "$headers" | grep -i '^content-type:' | cut -d' ' -f2- | tr -d '\r' || true)
    chmod 644 "$body"
    locations+="    location = $route { default_type \"${type:-text/html; charset=utf-8}\"; root $work/pages; try_files /body$i =500; }"$'\n'
  done
  cat >"$work/nginx.conf" <<CONF
worker_processes $server_threads;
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
  open_file_cache max=100;
  server {
    listen unix:$work/nginx.sock;
$locations  }
}
CONF
  pinned "$server_cpus" "$nginx_bin" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx.conf" \
    -g 'daemon off;' &
  nginx_pid=$!
  wait_for_socket "$work/nginx.sock"
}

clock_ticks=$(getconf CLK_TCK)
cpu_ticks() {  # pid... -> user+system ticks of those processes, their threads included
  local total=0 pid
  for pid in "$@"; do total=$(( total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat") )); done
  echo "$total"
}

# Load on one socket: "rps p99_us cpu_us", the last the servers' CPU time per
# answer, from their clock ticks, so a figure that the machine's other load
# barely moves.
measure() {  # socket route connections pids threads cpus
  local threads=$5 on=$6 before out
  (( $3 < threads )) && threads=$3
  read -r -a pids <<<"$4"
  before=$(cpu_ticks "${pids[@]}")
  out=$(pinned "$on" "$loadgen" --unix "$1" --path "$2" -c "$3" -t "$threads" -d "$duration" -w "$warmup_ms")
  local used=$(( $(cpu_ticks "${pids[@]}") - before ))
  echo "$out" | sed -E 's/rps=([0-9]+) p50_us=([0-9]+) p99_us=([0-9]+).* answers=([0-9]+).*/\1 \3 \4/' |
    awk -v t="$used" -v hz="$clock_ticks" '{ printf "%s %s %.1f\n", $1, $2, ($3 > 0 ? t * 1e6 / hz / $3 : 0) }'
}

median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
spread() { tr ' ' '\n' | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }

# One table row per page and connection count.
measure_site() {  # label route...
  local label=$1 route conns r
  shift
  local sock=$work/$label/run/mirel.sock
  for route in "$@"; do
    for conns in ${CONNS:-1 16 256}; do
      local s_rps=() n_rps=() s_p99=() n_p99=() s_cpu=() n_cpu=()
      for r in $(seq 1 "$rounds"); do
        local order=(site nginx)
        (( r % 2 == 0 )) && order=(nginx site)
        for who in "${order[@]}"; do
          if [[ $who == site ]]; then
            read -r rps p99 cpu < <(measure "$sock" "$route" "$conns" "$site_pid" "$loadgen_threads" "$loadgen_cpus")
            s_rps+=("$rps"); s_p99+=("$p99"); s_cpu+=("$cpu")
          else
            read -r rps p99 cpu < <(measure "$work/nginx.sock" "$route" "$conns" "$(nginx_pids)" "$loadgen_threads" \
              "$loadgen_cpus")
            n_rps+=("$rps"); n_p99+=("$p99"); n_cpu+=("$cpu")
          fi
        done
      done
      local sm nm
      sm=$(echo "${s_rps[*]}" | median)
      nm=$(echo "${n_rps[*]}" | median)
      printf "$row_format" "$label" "$route" "$conns" \
        "$sm" "$(echo "${s_rps[*]}" | spread)" "$nm" "$(echo "${n_rps[*]}" | spread)" \
        "$(awk -v a="$sm" -v b="$nm" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')" \
        "$(echo "${s_p99[*]}" | median)" "$(echo "${n_p99[*]}" | median)" \
        "$(echo "${s_cpu[*]}" | median)" "$(echo "${n_cpu[*]}" | median)"
    done
  done
}

row_format='%-8s %-36s %5s %9s %15s %9s %15s %6s %9s %9s %9s %9s\n'
header() {
  printf "$row_format" site page conns site_rps "(spread)" nginx_rps "(spread)" ratio site_p99 nginx_p99 \
    site_cpu nginx_cpu
  printf "$row_format" "" "" "" req/s min-max req/s min-max "" us us us/req us/req
}

nginx_pids() { echo "$nginx_pid $(ps -o pid= --ppid "$nginx_pid" | tr '\n' ' ')"; }

rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

idle_memory() {  # label route
  local sock=$work/$1/run/mirel.sock before after idle_pid
  before=$(rss_kib "$site_pid")
  pinned "$loadgen_cpus" "$loadgen" --unix "$sock" --path "$2" --idle "$idle_connections" -d 10 \
    >"$work/idle.out" &
  idle_pid=$!
  for _ in $(seq 1 600); do
    grep -q '^idle=' "$work/idle.out" 2>/dev/null && break
    sleep 0.1
  done
  sleep 1
  after=$(rss_kib "$site_pid")
  echo "$1: site RSS $before KiB after load; $after KiB with $(cut -d' ' -f1 "$work/idle.out") connections:" \
    "$(( (after - before) * 1024 / idle_connections )) bytes per idle connection"
  kill "$idle_pid" 2>/dev/null || true
  wait "$idle_pid" 2>/dev/null || true
}

# Load generator checks on nginx, interleaved round by round like the table:
# more threads and CPUs for it must not raise nginx's rate, and the C load
# generator must see the same rate.
check_loadgen() {  # route
  local sock=$work/nginx.sock conns r rps p99 cpu
  local wide_threads=$(( loadgen_threads * 2 ))
  local wide_cpus=$server_threads-$(( server_threads + wide_threads - 1 ))
  (( server_threads + wide_threads <= cpus )) || wide_cpus=$server_threads-$(( cpus - 1 ))
  local ulg=$work/uloadgen
  gcc -O2 -pthread -o "$ulg" "$uloadgen_src"
  local warmup_s
  warmup_s=$(awk -v m="$warmup_ms" 'BEGIN { printf "%.1f", m / 1000 }')
  for conns in 16 256; do
    local ours=() wide=() theirs=()
    for r in $(seq 1 "$rounds"); do
      read -r rps p99 cpu < <(measure "$sock" "$1" "$conns" "$(nginx_pids)" "$loadgen_threads" "$loadgen_cpus")
      ours+=("$rps")
      read -r rps p99 cpu < <(measure "$sock" "$1" "$conns" "$(nginx_pids)" "$wide_threads" "$wide_cpus")
      wide+=("$rps")
      theirs+=("$(pinned "$loadgen_cpus" "$ulg" -u "$sock" -p "$1" -c "$conns" -T "$loadgen_threads" \
        -d "$duration" -w "$warmup_s" --json | sed -E 's/.*"rps":([0-9.]+).*/\1/')")
    done
    echo "nginx $1 c=$conns, req/s median (spread) of $rounds rounds:" \
      "loadgen $loadgen_threads threads on $loadgen_cpus $(echo "${ours[*]}" | median) ($(echo "${ours[*]}" | spread));" \
      "$wide_threads threads on $wide_cpus $(echo "${wide[*]}" | median) ($(echo "${wide[*]}" | spread));" \
      "uloadgen $(echo "${theirs[*]}" | median) ($(echo "${theirs[*]}" | spread))"
  done
}

pages_of() {  # label -> the public pages of that root
  if [[ -n ${PAGES:-} ]]; then
    echo "$PAGES"
  elif [[ $1 == example ]]; then
    echo / /albums /albums/rood-licht/zonder-jou /nothing /agenda.ics /sitemap.xml
  else
    echo / /albums /albums/album-nummer-3/lied-nummer-7 /nothing /agenda.ics /sitemap.xml
  fi
}

echo "servers on CPUs $server_cpus ($server_threads threads each), load generator on CPUs $loadgen_cpus" \
  "($loadgen_threads threads); $rounds rounds of ${duration}s per cell"
cp -r "$root/site" "$work/example"
generate_site "$work/large" "${ALBUMS:-8}" "${SONGS:-14}" "${SHOWS:-60}"
read -r -a labels <<<"${SITES:-example large}"
[[ ${1:-} == --check ]] && labels=(example)
[[ ${1:-} != --check ]] && header
for label in "${labels[@]}"; do
  read -r -a pages < <(pages_of "$label")
  start_site "$work/$label"
  start_nginx "$work/$label/run/mirel.sock" "${pages[@]}"
  if [[ ${1:-} == --check ]]; then
    check_loadgen /nothing
  else
    measure_site "$label" "${pages[@]}"
    idle_memory "$label" /nothing >>"$work/memory.txt"
  fi
  stop_servers
  rm -f "$work/nginx.sock"
done
[[ -f $work/memory.txt ]] && cat "$work/memory.txt"
exit 0
