#!/usr/bin/env bash
# The update engines beside their peers on one generated release (default
# 200 MB in 2000 files, nested folders): a full server update beside curl
# fetching the same files from nginx on loopback, the check of an up-to-date
# folder beside "rsync -n -c", a share update beside "rsync -a". Each round
# runs ours and the peers one after the other on fresh folders; prints each
# round and the median and range of the ratio ours/peer (lower is better).
# Our updates flush the staged files to disk before they commit, the peers
# leave them in the page cache: the "+flush" ratios time the peers followed
# by "sync -f" on the same file system.
# Usage: scripts/bench-update.sh [megabytes] [files] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
MB=${1:-200}
FILES=${2:-2000}
ROUNDS=${3:-3}
BUILD_DIR=${BUILD_DIR:-build-bench}
[ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
nice -n 10 cmake --build "$BUILD_DIR" --target bench_update appserver >/dev/null

WORK=$(mktemp -d)
NGINX_PID=
cleanup() {
  [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

REL="$WORK/release"
mkdir -p "$REL"
python3 - "$REL" "$MB" "$FILES" <<'PY'
import os, sys, random
root, mb, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
size = mb * 1000 * 1000 // files
random.seed(1)
open(os.path.join(root, "durnex.dll"), "wb").write(os.urandom(size))
for i in range(1, files):
    folder = os.path.join(root, "m%02d" % (i % 20), "s%d" % (i % 3)) if i % 4 else root
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, "f%05d.bin" % i), "wb").write(os.urandom(size))
PY

secs() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$WORK/nginx.conf" <<CONF
daemon off; master_process off; worker_processes 1; pid $WORK/nginx.pid;
error_log $WORK/nginx.err;
events {}
http { access_log off; sendfile on; client_body_temp_path $WORK; proxy_temp_path $WORK;
  fastcgi_temp_path $WORK; uwsgi_temp_path $WORK; scgi_temp_path $WORK;
  server { listen 127.0.0.1:$PORT; root $REL; } }
CONF
/usr/sbin/nginx -p "$WORK" -c "$WORK/nginx.conf" &
NGINX_PID=$!
sleep 0.5

RUN="$WORK/run"
(cd "$REL" && find . -type f | sed 's|^\./||') | while read -r f; do
  printf 'url = "http://127.0.0.1:%s/%s"\noutput = "%s/curl/%s"\n' "$PORT" "$f" "$RUN" "$f"
done > "$WORK/curl.cfg"

ratio() { echo "$1 / $2" | bc -l; }
# One line per round: ours and the peers in seconds, then the five ratios.
one_round() {
  rm -rf "$RUN" && mkdir -p "$RUN/curl" "$RUN/rsync" && sync
  local ours update check share curl curl_flush rcheck rcopy rcopy_flush
  ours=$("$BUILD_DIR/bin/bench_update" "$REL" "$RUN" 2>/dev/null)
  update=$(echo "$ours" | awk '$1 == "server_update" { print $2 }')
  check=$(echo "$ours" | awk '$1 == "server_check" { print $2 }')
  share=$(echo "$ours" | awk '$1 == "share_update" { print $2 }')
  sync
  curl=$(secs curl -s --noproxy '*' --create-dirs -K "$WORK/curl.cfg")
  curl_flush=$(echo "$curl + $(secs sync -f "$RUN/curl")" | bc)
  rcheck=$(secs rsync -n -c -r "$REL/" "$RUN/from-server/")
  sync
  rcopy=$(secs rsync -a "$REL/" "$RUN/rsync/")
  rcopy_flush=$(echo "$rcopy + $(secs sync -f "$RUN/rsync")" | bc)
  echo "$update $curl $curl_flush $check $rcheck $share $rcopy $rcopy_flush" \
    "$(ratio "$update" "$curl") $(ratio "$update" "$curl_flush") $(ratio "$check" "$rcheck")" \
    "$(ratio "$share" "$rcopy") $(ratio "$share" "$rcopy_flush")"
}

echo "release: $MB MB in $FILES files, $ROUNDS rounds (seconds; ratio = ours / peer)"
printf '%-5s %7s %7s %7s | %7s %7s | %7s %7s %7s\n' round update curl +flush check rsync-nc share rsync-a +flush
: > "$WORK/rounds"
for ((r = 1; r <= ROUNDS; r++)); do
  line=$(one_round)
  echo "$line" >> "$WORK/rounds"
  read -r -a v <<< "$line"
  printf '%-5s %7.2f %7.2f %7.2f | %7.2f %7.2f | %7.2f %7.2f %7.2f\n' "$r" "${v[@]:0:8}"
done

# Median and range of one ratio column over the rounds.
summary() {
  local column=$1 label=$2 aim=$3
  sort -g <(awk -v c="$column" '{ print $c }' "$WORK/rounds") | awk -v label="$label" -v aim="$aim" '
    { v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%-36s %6.2f  (%.2f-%.2f)  %s\n", label, m, v[1], v[NR], aim }'
}
printf '%-36s %6s  %-11s  %s\n' ratio median range aim
summary 9 "server update / curl+nginx" "<= 1.5"
summary 10 "server update / curl+nginx, +flush" ""
summary 11 "no-change check / rsync -n -c" "<= 1.2"
summary 12 "share update / rsync -a" "<= 1.2"
summary 13 "share update / rsync -a, +flush" ""
