#!/usr/bin/env bash
# Runs the demo from an existing build (see demo.sh): the reference server with
# its built-in data, the updater in a demo client folder connecting to it and
# its log, ksexec running one task on the server over HTTP and over CORBA
# (through the bridge library), an older folder brought to the release, the
# shell started in an older installation (scripts/demo-shell.sh: update,
# restart, login, main window, a module; screenshots of each stage), and the
# error for a missing settings file. Everything ends by itself; the server is stopped on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$(pwd)/${BUILD_DIR:-build}/bin
DEMO=$(pwd)/${BUILD_DIR:-build}/demo
rm -rf "$DEMO" && mkdir -p "$DEMO/client" "$DEMO/home" "$DEMO/server"
cp "$BIN"/*.so* "$DEMO/client/" 2>/dev/null || true
cp "$BIN/updater.exe" "$BIN/durnex.dll" "$BIN/Torvane.exe" "$DEMO/client/"

# The demo's own user folders (log, registry, lock files): the user's stay untouched.
export XDG_DATA_HOME="$DEMO/home/data" XDG_CONFIG_HOME="$DEMO/home/config" \
  XDG_CACHE_HOME="$DEMO/home/cache" XDG_RUNTIME_DIR="$DEMO/home/runtime" TMPDIR="$DEMO/home/tmp"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The demo user's certificate and key (and their authority) in the user's certificate folder.
mkdir -p "$XDG_DATA_HOME/Ormit/Certificates" && cp Client/CertStore/demo/* "$XDG_DATA_HOME/Ormit/Certificates/"
# No window waits for a click: without a real display the programs print
# their messages on standard error, and the demo ends by itself.
export QT_QPA_PLATFORM=offscreen
LOG="$XDG_DATA_HOME/ClientUpdater/ClientLog/KeldaBoot.log"
SERVER_LOG="$DEMO/server/appserver.log"

# The client release the server publishes, made from this build.
bash scripts/make-release.sh "${BUILD_DIR:-build}" "$DEMO/server/release" >/dev/null
echo "== release published by the server: $(ls "$DEMO/server/release" | tr '\n' ' ')"

# The reference server on free loopback ports; its first lines are "PORT <n>"
# and "CORBA <n>" (the port of its CORBA objects).
SERVER_PID=
stop_server() {
  if [[ -n "$SERVER_PID" ]] && kill "$SERVER_PID" 2>/dev/null; then
    wait "$SERVER_PID" 2>/dev/null || true
    echo "== reference server stopped"
  fi
}
trap stop_server EXIT
start_server() {
  coproc APPSERVER { exec "$BIN/appserver" --port 0 --corba-port 0 --db "$DEMO/server.db" --data-dir "$DEMO/server" \
    --release "$DEMO/server/release" --fetch-delay-ms 250 --quiet; }
  SERVER_PID=$APPSERVER_PID
  local line=
  if ! read -r -t 15 line <&"${APPSERVER[0]}" || [[ "$line" != PORT\ * ]]; then
    echo "== the reference server did not start: ${line:-no answer}" >&2
    cat "$SERVER_LOG" >&2 2>/dev/null || true
    exit 1
  fi
  PORT=${line#PORT }
  if ! read -r -t 15 line <&"${APPSERVER[0]}" || [[ "$line" != CORBA\ * ]]; then
    echo "== the reference server did not report its CORBA port: ${line:-no answer}" >&2
    exit 1
  fi
  CORBA_PORT=${line#CORBA }
}
start_server
URL="http://127.0.0.1:$PORT/kelda"
echo "== reference server (pid $SERVER_PID) listening at $URL and for CORBA on 127.0.0.1:$CORBA_PORT, database $DEMO/server.db"

cat > "$DEMO/client/Kelda2Clnt.ini" <<INI
[SERVER]
ServerMode=HTTP
[HTTP]
URL=$URL
INI

# Standard input is not a terminal, so no question waits for an answer.
run_updater() {
  local status=0
  (cd "$DEMO/client" && timeout 60 ./updater.exe "$@" </dev/null) || status=$?
  echo "== updater exited with status $status"
}

echo
echo "== updater in $DEMO/client (settings mode), connecting to $URL"
run_updater
echo "== its log ($LOG):"
cat "$LOG"
echo "== the connection as the server saw it ($SERVER_LOG):"
grep -E "session=" "$SERVER_LOG" || echo "(no requests)"

echo
TASK="<PUBLIC action='get_finyears'/>"
echo "== ksexec with one task in the anonymous session: $TASK"
status=0
timeout 60 "$BIN/ksexec" "/INI:$DEMO/client/Kelda2Clnt.ini" "$TASK" </dev/null || status=$?
echo "== ksexec exited with status $status"

echo
cat > "$DEMO/client/corba.ini" <<INI
[SERVER]
ServerMode=CORBA
[CORBA]
Server=127.0.0.1:$CORBA_PORT
INI
echo "== the same task over CORBA (ServerMode=CORBA, the bridge durnex.dll beside ksexec)"
status=0
timeout 60 "$BIN/ksexec" "/INI:$DEMO/client/corba.ini" "$TASK" </dev/null || status=$?
echo "== ksexec exited with status $status"
echo "== the CORBA calls as the server saw them:"
grep -E " corba " "$SERVER_LOG" || echo "(no calls)"

echo
echo "== update end to end: an older client folder brought to the published release"
# The release gets the shell of a newer version and a package the old folder
# lacks; the old folder has an older shell, no bridge library, and a plug-in
# the release no longer has.
OLD=$DEMO/old-client
rm -rf "$OLD" && mkdir -p "$OLD"
make_shell() { # <file> <version>
  cp "$BIN/Torvane.exe" "$1" && "$BIN/ksverstamp" "$1" "$2" "ProductName=Kelda 2" >/dev/null
}
make_shell "$DEMO/server/release/Torvane.exe" 2.6.0.2
echo "package of the release" > "$DEMO/server/release/reports.bpl"
cp -p "$DEMO/server/release"/* "$OLD/"
make_shell "$OLD/Torvane.exe" 2.6.0.1
rm "$OLD/durnex.dll"
echo "plug-in of an older release" > "$OLD/charts.ocx"
cp "$DEMO/client/Kelda2Clnt.ini" "$OLD/"
echo "== differences before the update:"
diff -rq "$OLD" "$DEMO/server/release" | grep -v Kelda2Clnt.ini || true
echo "== updater /UPDATEMODE in $OLD, its progress as it logs it:"
: > "$LOG"
tail -n +1 -F "$LOG" 2>/dev/null &
TAIL_PID=$!
status=0
(cd "$OLD" && timeout 120 ./updater.exe /UPDATEMODE </dev/null) || status=$?
sleep 0.5
kill "$TAIL_PID" 2>/dev/null || true
wait "$TAIL_PID" 2>/dev/null || true
echo "== updater exited with status $status"
echo "== differences after the update (none expected besides the settings file):"
differences=$(diff -rq "$OLD" "$DEMO/server/release" | grep -v "Only in $OLD: Kelda2Clnt.ini" || true)
if [[ -n "$differences" ]]; then
  echo "$differences"
  echo "== the folder differs from the release" >&2
  exit 1
fi
echo "== the folder equals the release"
# The updater started the folder's new shell again; without a user it waits in
# its login window (offscreen here): the end of the session closes it.
restarted=
for _ in $(seq 1 100); do
  for proc in /proc/[0-9]*; do
    if [[ "$(readlink "$proc/exe" 2>/dev/null)" == "$OLD/Torvane.exe" ]]; then restarted=${proc#/proc/}; fi
  done
  [[ -n "$restarted" ]] && break
  sleep 0.1
done
if [[ -n "$restarted" ]]; then
  sleep 1
  kill -TERM "$restarted" 2>/dev/null || true
  while kill -0 "$restarted" 2>/dev/null; do sleep 0.1; done
  echo "== the shell the updater started again (pid $restarted) ended with the session; its log:"
  cat "$XDG_DATA_HOME/KELDA2/ClientLog/KeldaBoot.log"
fi

echo
echo "== the shell end to end: update, restart, login, data behind the splash, main window, a module"
if [[ -n "${DISPLAY:-}" ]]; then
  bash scripts/demo-shell.sh "$BIN" "$DEMO" "$URL"
else
  # No display here: a virtual one, whose screen the screenshots show. Xvfb
  # picks a free display number itself (-displayfd), so demos and tests that
  # start their own at the same time never share one.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$DEMO/xvfb.display" 2>"$DEMO/xvfb.log" &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    [[ -s "$DEMO/xvfb.display" ]] && break
    sleep 0.1
  done
  status=0
  DISPLAY=:$(head -n 1 "$DEMO/xvfb.display") bash scripts/demo-shell.sh "$BIN" "$DEMO" "$URL" || status=$?
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  if ((status != 0)); then exit "$status"; fi
fi

echo
echo "== the same updater without its settings file"
rm "$DEMO/client/Kelda2Clnt.ini"
: > "$LOG"
run_updater /UPDATEMODE 2>&1
echo "== its log:"
cat "$LOG"
