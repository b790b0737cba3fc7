#!/usr/bin/env bash
# Runs the demo from an existing build (see demo.sh): the updater in a demo
# client folder, its log, and the error for a missing settings file.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$(pwd)/${BUILD_DIR:-build}/bin
DEMO=$(pwd)/${BUILD_DIR:-build}/demo
rm -rf "$DEMO" && mkdir -p "$DEMO/client" "$DEMO/home"
cp "$BIN"/*.so* "$DEMO/client/" 2>/dev/null || true
cp "$BIN/updater.exe" "$DEMO/client/"
if [[ -x "$BIN/Torvane.exe" ]]; then
  cp "$BIN/Torvane.exe" "$DEMO/client/"
else
  # Until the shell is built: a file carrying only the shell's version note,
  # which names the updater's registry root.
  "$BIN/ksverstamp" --new "$DEMO/client/Torvane.exe" 2.6.0.0 "ProductName=Kelda 2"
fi
cat > "$DEMO/client/Kelda2Clnt.ini" <<INI
[SERVER]
ServerMode=HTTP
[HTTP]
URL=http://127.0.0.1:0/kelda
INI

# The demo's own user folders (log, registry, lock files): the user's stay untouched.
export XDG_DATA_HOME="$DEMO/home/data" XDG_CONFIG_HOME="$DEMO/home/config" \
  XDG_CACHE_HOME="$DEMO/home/cache" XDG_RUNTIME_DIR="$DEMO/home/runtime" TMPDIR="$DEMO/home/tmp"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No message box waits for a click: the demo must end by itself.
export QT_QPA_PLATFORM=offscreen
LOG="$XDG_DATA_HOME/ClientUpdater/ClientLog/KeldaBoot.log"

run_updater() {
  local status=0
  (cd "$DEMO/client" && timeout 60 ./updater.exe "$@") || status=$?
  echo "== updater exited with status $status"
}

echo "== updater in $DEMO/client (settings mode)"
run_updater
echo "== its log ($LOG):"
cat "$LOG"

echo
echo "== the same updater without its settings file"
rm "$DEMO/client/Kelda2Clnt.ini"
: > "$LOG"
run_updater /UPDATEMODE 2>&1
echo "== its log:"
cat "$LOG"
