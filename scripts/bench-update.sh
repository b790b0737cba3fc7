#!/usr/bin/env bash
# The update engines beside their peers on one generated release (default
# 200 MB in 2000 files, nested folders): a full server update beside curl
# fetching the same files from nginx on loopback, the check of an up-to-date
# folder beside "rsync -n -c", a share update beside "rsync -a". Prints each
# time and the ratio ours/peer (lower is better).
# Usage: scripts/bench-update.sh [megabytes] [files]
set -euo pipefail
cd "$(dirname "$0")/.."
MB=${1:-200}
FILES=${2:-2000}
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

OURS=$("$BUILD_DIR/bin/bench_update" "$REL" "$WORK")
ours() { echo "$OURS" | awk -v k="$1" '$1 == k { print $2 }'; }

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
mkdir -p "$WORK/curl"
(cd "$REL" && find . -type f | sed 's|^\./||') | while read -r f; do
  printf 'url = "http://127.0.0.1:%s/%s"\noutput = "%s/curl/%s"\n' "$PORT" "$f" "$WORK" "$f"
done > "$WORK/curl.cfg"
CURL=$(secs curl -s --noproxy '*' --create-dirs -K "$WORK/curl.cfg")
RSYNC_CHECK=$(secs rsync -n -c -r "$REL/" "$WORK/from-server/")
mkdir -p "$WORK/rsync"
RSYNC_COPY=$(secs rsync -a "$REL/" "$WORK/rsync/")

echo "release: $MB MB in $FILES files"
printf '%-28s %8s %8s %7s %s\n' step ours peer ratio aim
row() { printf '%-28s %8.2f %8.2f %7.2f %s\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)" "$4"; }
row "server update / curl+nginx" "$(ours server_update)" "$CURL" "<= 1.5"
row "no-change check / rsync -nc" "$(ours server_check)" "$RSYNC_CHECK" "<= 1.2"
row "share update / rsync -a" "$(ours share_update)" "$RSYNC_COPY" "<= 1.2"
