#!/usr/bin/env bash
# Peak memory of the updater while it brings one large file (default 1 GB)
# from the reference server into a client folder in update mode; prints the
# maximum resident set size the kernel reports for the updater process.
# Not part of the test suite (it moves a gigabyte).
#   scripts/update-memory.sh [MB of the file]
set -euo pipefail
cd "$(dirname "$0")/.."
MB=${1:-1024}
BIN=$(pwd)/${BUILD_DIR:-build}/bin
WORK=$(mktemp -d /tmp/update-memory.XXXXXX)
SERVER_PID=
trap '[ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
mkdir -p "$WORK"/home/{data,config,cache,runtime,tmp} "$WORK/server" "$WORK/client"
chmod 700 "$WORK/home/runtime"
export XDG_DATA_HOME="$WORK/home/data" XDG_CONFIG_HOME="$WORK/home/config" XDG_CACHE_HOME="$WORK/home/cache" \
  XDG_RUNTIME_DIR="$WORK/home/runtime" TMPDIR="$WORK/home/tmp" QT_QPA_PLATFORM=offscreen
RELEASE=$WORK/server/release
bash scripts/make-release.sh "${BUILD_DIR:-build}" "$RELEASE" >/dev/null
cp /bin/true "$RELEASE/Torvane.exe" && "$BIN/ksverstamp" "$RELEASE/Torvane.exe" 2.6.0.2 >/dev/null
head -c $((MB * 1024 * 1024)) /dev/urandom > "$RELEASE/big.ocx"

coproc SERVER { exec "$BIN/appserver" --port 0 --db "$WORK/server.db" --data-dir "$WORK/server" --release "$RELEASE" --quiet; }
SERVER_PID=$SERVER_PID
read -r line <&"${SERVER[0]}"
PORT=${line#PORT }

# The updater and its libraries as the shell leaves them before it hands over.
cp -p "$RELEASE"/updater.exe "$RELEASE"/lib*.so* "$WORK/client/"
cp /bin/true "$WORK/client/Torvane.exe" && "$BIN/ksverstamp" "$WORK/client/Torvane.exe" 2.6.0.1 >/dev/null
printf '[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:%s/kelda\r\n' "$PORT" > "$WORK/client/Kelda2Clnt.ini"

(cd "$WORK/client" && /usr/bin/time -f '%M %e' -o "$WORK/time.txt" ./updater.exe /UPDATEMODE </dev/null >/dev/null 2>&1)
cmp -s "$RELEASE/big.ocx" "$WORK/client/big.ocx" || { echo "the file was not brought over" >&2; exit 1; }
read -r peak seconds < "$WORK/time.txt"
echo "updated one file of $MB MB in $seconds s; peak resident memory of the updater: $((peak / 1024)) MB ($peak kB)"
