#!/usr/bin/env bash
# Runs the example site's public pages through the Nu HTML Checker (vnu-jar from
# npm, on a Debian Java runtime): any error fails the test.
#
#   html_check.sh SITE_BINARY SOURCE_DIR BROWSER_DEPS
set -euo pipefail

site_binary=$1
source_dir=$2
deps=$3
jar="$deps/node_modules/vnu-jar/build/dist/vnu.jar"
[[ -f "$jar" ]] || { echo "html_check: $jar missing (npm ci in $deps)" >&2; exit 1; }

work=$(mktemp -d)
server=
cleanup() {
  if [[ -n "$server" ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

root="$work/root"
cp -r "$source_dir/site" "$root"
rm -f "$root"/data/db/data.db* "$root"/run/*
mkdir -p "$root/run"
# A song whose file name holds blanks, as artists name them.
cp "$root/data/albums/2016_Rood_Licht/01_Rood_Licht.lyric" "$root/data/albums/2016_Rood_Licht/13 Met Spaties.lyric"

MIREL_MODE=release "$site_binary" "$root" >"$work/site.out" 2>&1 &
server=$!
socket="$root/run/mirel.sock"
for _ in $(seq 1 200); do
  [[ -S "$socket" ]] && break
  sleep 0.05
done
[[ -S "$socket" ]] || { echo "html_check: the site did not start" >&2; cat "$work/site.out" >&2; exit 1; }

pages=(/ /albums /albums/rood-licht/zonder-jou /albums/rood-licht/13-met-spaties /preorder /geen-pagina)
mkdir "$work/pages"
for page in "${pages[@]}"; do
  name=$(echo "$page" | tr '/' '_')
  status=$(curl -sS --unix-socket "$socket" -o "$work/pages/page$name.html" -w '%{http_code}' "http://localhost$page")
  case "$page" in
    /geen-pagina) want=404 ;;
    *) want=200 ;;
  esac
  [[ "$status" == "$want" ]] || { echo "html_check: $page answered $status, not $want" >&2; exit 1; }
done

java -jar "$jar" --errors-only --format text "$work"/pages/*.html
echo "html_check: ${#pages[@]} pages without errors"
