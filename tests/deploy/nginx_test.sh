#!/usr/bin/env bash
# deploy/nginx.conf from outside, as a visitor's browser and the operator's
# tools see it. Every process started here is stopped by its pid.
#
#   nginx_test.sh SOURCE_DIR DEMO_BINARY NGINX
set -euo pipefail

source_dir=$1
demo_binary=$2
nginx_bin=$3
work=$(mktemp -d /tmp/mirel-deploy-test.XXXXXX)
chmod 755 "$work"
demo_pid=""
failures=0

cleanup() {
  if [[ -n $demo_pid ]]; then
    kill -TERM "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- nginx -t on the shipped file, with a self-signed pair made here
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
mkdir -p "$work/t"
sed -e "s#/etc/letsencrypt/live/example.org/fullchain.pem#$work/cert.pem#" \
    -e "s#/etc/letsencrypt/live/example.org/privkey.pem#$work/key.pem#" \
    -e "s#/etc/letsencrypt/live/example.org/chain.pem#$work/cert.pem#" \
    -e "s#/var/cache/nginx/mirel-site#$work/t/cache#" \
    "$source_dir/deploy/nginx.conf" >"$work/t/site.conf"
cat >"$work/t/nginx.conf" <<CONF
pid $work/t/nginx.pid;
error_log $work/t/error.log;
events {}
http {
  include /etc/nginx/mime.types;
  access_log off;
  include $work/t/site.conf;
}
CONF
if ! checked=$("$nginx_bin" -t -q -p "$work/t" -e "$work/t/error.log" -c "$work/t/nginx.conf" 2>&1); then
  fail "nginx -t refuses deploy/nginx.conf: $checked"
fi

# --- the demo behind the same file, serving as it does live
MIREL_MODE=release bash "$source_dir/scripts/run-demo" --binary "$demo_binary" --work "$work/demo" --ready "$work/ready.json" \
  >"$work/demo.log" 2>&1 &
demo_pid=$!
for _ in $(seq 1 1500); do
  [[ -s $work/ready.json ]] && break
  kill -0 "$demo_pid" 2>/dev/null || { cat "$work/demo.log" >&2; echo "FAIL: run-demo ended" >&2; exit 1; }
  sleep 0.1
done
[[ -s $work/ready.json ]] || { cat "$work/demo.log" >&2; echo "FAIL: run-demo not ready" >&2; exit 1; }
field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$work/ready.json" "$1"; }
site=$(field site)
plain=$(field http)
ca=$(field ca)
root=$(field root)
acme=$(field acme)
tls_port=${site##*:}
tls_port=${tls_port%/}

head_of() {  # curl arguments...: the answer's status line and headers
  curl -sS --cacert "$ca" --max-time 20 -o /dev/null -D - "$@" | tr -d '\r'
}
has() {  # text pattern what
  grep -Eiq -- "$2" <<<"$1" || fail "$3: no line matching /$2/ in:
$1"
}
lacks() {
  if grep -Eiq -- "$2" <<<"$1"; then fail "$3: a line matches /$2/ in:
$1"; fi
}

# Every answer carries the site's security headers over https with HSTS:
# pages, the shop, redirects, unknown addresses, static files, the 429 page.
security=(
  '^strict-transport-security: max-age=[0-9]{8}'
  "^content-security-policy: (default-src 'none'|.*script-src 'self';)"
  "^content-security-policy: .*frame-ancestors 'none'"
  '^x-content-type-options: nosniff'
  '^referrer-policy: strict-origin-when-cross-origin'
)
for route in "" albums albums/ preorder bestaat-niet static/favicon.svg static/even-wachten.html static/pauze.css; do
  head=$(head_of "$site$route")
  for pattern in "${security[@]}"; do has "$head" "$pattern" "/$route"; done
  has "$head" '^server: nginx$' "/$route: no version"
done
has "$(head_of "$site")" "form-action 'self' http://127\.0\.0\.1:[0-9]+" "the checkout is an allowed form target"
has "$(head_of "${site}static/pauze.css")" '^content-type: text/css' "the stand-alone pages' style sheet"

# Port 80 sends everyone to https, the certificate authority's challenge excepted.
head=$(curl -sS --max-time 20 -o /dev/null -D - "${plain}albums?x=1" | tr -d '\r')
has "$head" '^HTTP/1.1 301' 'http redirects'
has "$head" "^location: https://127\.0\.0\.1:$tls_port/albums\?x=1$" 'http redirects to the same page over https'
echo "token-for-the-ca" >"$acme/abc"
answer=$(curl -sS --max-time 20 "${plain}.well-known/acme-challenge/abc")
[[ $answer == token-for-the-ca ]] || fail "the challenge over http answered: $answer"

# Public pages: compressed, a strong ETag, a short public lifetime; 304 for
# the tag, through nginx and from the site itself; HEAD gets the headers alone.
for route in "" albums; do
  head=$(head_of --compressed "$site$route")
  has "$head" '^content-encoding: gzip' "/$route compressed"
  # Compressing, nginx marks the tag weak: the bytes sent are not the site's.
  has "$head" '^etag: (W/)?"[0-9a-f]+-[0-9a-f]{16}"$' "/$route ETag"
  has "$head" '^cache-control: public, max-age=60$' "/$route lifetime"
  tag=$(grep -i '^etag:' <<<"$head" | cut -d' ' -f2)
  has "$(head_of -H "If-None-Match: $tag" "$site$route")" '^HTTP/[0-9.]+ 304' "/$route revalidated through nginx"
  direct=$(curl -sS --unix-socket "$root/run/mirel.sock" -D - -o "$work/body" -H "If-None-Match: $tag" \
    "http://localhost/$route" | tr -d '\r')
  has "$direct" '^HTTP/1.1 304' "/$route revalidated at the site"
  [[ ! -s $work/body ]] || fail "/$route: the site's 304 has a body"
  has "$(head_of -I "$site$route")" '^etag: ' "/$route HEAD"
done
head=$(head_of --compressed "${site}static/sola-mira-cd.svg")
has "$head" '^content-encoding: gzip' 'SVG compressed'

# The shop: never stored, never compressed.
head=$(head_of --compressed "${site}preorder")
has "$head" '^cache-control: no-store' 'shop page no-store'
lacks "$head" '^content-encoding:' 'shop page not compressed'

# Too many order forms: the Dutch page, under 429.
status=""
for _ in $(seq 1 14); do
  status=$(curl -sS --cacert "$ca" --max-time 20 -o "$work/answer" -w '%{http_code}' \
    -d product_count=1 "${site}preorder/bestellen")
  [[ $status == 429 ]] && break
done
[[ $status == 429 ]] || fail "fourteen order forms in a row were never refused (last $status)"
grep -q 'Wacht heel even' "$work/answer" || fail "the 429 page is not the Dutch one: $(head -c 300 "$work/answer")"
lacks "$(cat "$work/answer")" 'nginx/' '429 page'

# TLS: 1.2 and 1.3 only, strong ciphers only (what an A grade asks).
if command -v sslscan >/dev/null; then
  scan=$(sslscan --no-colour "127.0.0.1:$tls_port" 2>&1)
  for old in 'SSLv2' 'SSLv3' 'TLSv1\.0' 'TLSv1\.1'; do has "$scan" "^ *$old +disabled" "$old off"; done
  for new in 'TLSv1\.2' 'TLSv1\.3'; do has "$scan" "^ *$new +enabled" "$new on"; done
  lacks "$scan" '^(Preferred|Accepted).*(RC4|3DES|DES-CBC|NULL|EXPORT|MD5|CBC|SHA +)' 'weak ciphers'
  lacks "$scan" '^TLSv[0-9.]+ vulnerable to heartbleed' 'heartbleed'
  has "$scan" 'Server supports TLS Fallback SCSV' 'downgrade protection'
else
  fail "sslscan is missing (scripts/install-deps --full installs it)"
fi

if ((failures > 0)); then
  echo "$failures failures; run-demo said:" >&2
  tail -20 "$work/demo.log" >&2
  exit 1
fi
echo "deploy/nginx.conf: all checks passed"
