#!/usr/bin/env bash
# Kills the updater (SIGKILL) at random moments of a real update from the
# reference server, runs it once more to the end, and checks every time that
# the client folder then equals the release. Prints the count of kills and
# failures. Not part of the test suite (it takes minutes).
#   scripts/kill-test.sh [rounds] [MB of the large file]
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-30}
MB=${2:-64}
# shellcheck source=scripts/release-server.sh
source scripts/release-server.sh kill-test "$MB"
for i in 1 2 3 4 5; do head -c 300000 /dev/urandom > "$RELEASE/part$i.bpl"; done

# An old folder: the release's updater and libraries (the shell brings those
# up to date before it hands over), the client files old, missing or extra.
make_old_client() {
  rm -rf "$WORK/client" && mkdir -p "$WORK/client"
  cp -p "$RELEASE"/updater.exe "$RELEASE"/lib*.so* "$WORK/client/"
  cp /bin/true "$WORK/client/Torvane.exe" && "$BIN/ksverstamp" "$WORK/client/Torvane.exe" 2.6.0.1 >/dev/null
  head -c $((MB * 1024 * 1024 / 2)) /dev/urandom > "$WORK/client/big.ocx"
  cp -p "$RELEASE/part1.bpl" "$RELEASE/part2.bpl" "$WORK/client/"
  echo old > "$WORK/client/part3.bpl"
  echo gone > "$WORK/client/gone.ocx"
  printf '[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:%s/kelda\r\n' "$PORT" > "$WORK/client/Kelda2Clnt.ini"
}

# One plain run's length, to spread the kills over it.
make_old_client
start=$(date +%s%N)
(cd "$WORK/client" && ./updater.exe /UPDATEMODE </dev/null >/dev/null 2>&1) || true
FULL_MS=$(( ($(date +%s%N) - start) / 1000000 ))
echo "one update takes ${FULL_MS} ms; $ROUNDS rounds"

kills=0 failures=0
for ((round = 1; round <= ROUNDS; round++)); do
  make_old_client
  delay=$((RANDOM % (FULL_MS + 1)))
  (cd "$WORK/client" && exec ./updater.exe /UPDATEMODE </dev/null >/dev/null 2>&1) &
  pid=$!
  sleep "$(awk -v ms="$delay" 'BEGIN { printf "%.3f", ms / 1000 }')"
  if kill -KILL "$pid" 2>/dev/null; then kills=$((kills + 1)); fi
  wait "$pid" 2>/dev/null || true
  status=0
  (cd "$WORK/client" && ./updater.exe /UPDATEMODE </dev/null >/dev/null 2>&1) || status=$?
  differences=$(diff -rq "$WORK/client" "$RELEASE" | grep -v "Only in $WORK/client: Kelda2Clnt.ini" || true)
  if [[ $status -ne 0 || -n "$differences" ]]; then
    echo "$differences" >&2
    failures=$((failures + 1))
    echo "round $round (killed after ${delay} ms): the second run ended with $status or the folder differs" >&2
  fi
done
echo "kills: $kills of $ROUNDS rounds, failures: $failures"
[[ $failures -eq 0 ]]
