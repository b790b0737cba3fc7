#!/usr/bin/env bash
# Peak memory of the updater while it brings one large file (default 1 GB)
# from the reference server into a client folder in update mode; prints the
# maximum resident set size the kernel reports for the updater process.
# Not part of the test suite (it moves a gigabyte).
#   scripts/update-memory.sh [MB of the file]
set -euo pipefail
cd "$(dirname "$0")/.."
MB=${1:-1024}
# shellcheck source=scripts/release-server.sh
source scripts/release-server.sh update-memory "$MB"
mkdir -p "$WORK/client"

# The updater and its libraries as the shell leaves them before it hands over.
cp -p "$RELEASE"/updater.exe "$RELEASE"/lib*.so* "$WORK/client/"
cp /bin/true "$WORK/client/Torvane.exe" && "$BIN/ksverstamp" "$WORK/client/Torvane.exe" 2.6.0.1 >/dev/null
printf '[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:%s/kelda\r\n' "$PORT" > "$WORK/client/Kelda2Clnt.ini"

(cd "$WORK/client" && /usr/bin/time -f '%M %e' -o "$WORK/time.txt" ./updater.exe /UPDATEMODE </dev/null >/dev/null 2>&1)
cmp -s "$RELEASE/big.ocx" "$WORK/client/big.ocx" || { echo "the file was not brought over" >&2; exit 1; }
read -r peak seconds < "$WORK/time.txt"
echo "updated one file of $MB MB in $seconds s; peak resident memory of the updater: $((peak / 1024)) MB ($peak kB)"
