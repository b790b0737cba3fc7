#!/usr/bin/env bash
# Runs the demo from an existing build (see demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$(pwd)/${BUILD_DIR:-build}/bin
DEMO=$(pwd)/${BUILD_DIR:-build}/demo
rm -rf "$DEMO" && mkdir -p "$DEMO/client"
cp "$BIN"/*.so* "$DEMO/client/" 2>/dev/null || true
cp "$BIN/updater.exe" "$DEMO/client/"
cat > "$DEMO/client/Kelda2Clnt.ini" <<INI
[SERVER]
ServerMode=HTTP
[HTTP]
URL=http://127.0.0.1:0/kelda
INI
echo "== updater in $DEMO/client"
status=0
(cd "$DEMO/client" && ./updater.exe) || status=$?
echo "== updater exited with status $status; its log:"
find "$DEMO" "${XDG_DATA_HOME:-$HOME/.local/share}/ClientUpdater" -name 'KeldaBoot*.log' -exec tail -n 20 {} \; 2>/dev/null || true
