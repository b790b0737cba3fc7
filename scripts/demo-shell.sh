#!/usr/bin/env bash
# The shell end to end, part of the demo (run-demo.sh calls it with the
# reference server running): an older client is installed beside the
# server's release and Torvane.exe is started with the demo user preset. It
# finds the newer release, hands the folder over to the updater, is started
# again by it, logs in, loads its data behind the splash window and shows its
# main window; a toolbar command then opens a client module, and the session
# end closes the shell. Every stage is saved as a screenshot of the screen.
# Needs an X display (run-demo.sh provides Xvfb when there is none).
# Usage: scripts/demo-shell.sh <program folder> <demo folder> <server URL>
set -euo pipefail
BIN=$1
DEMO=$2
URL=$3
export QT_QPA_PLATFORM=xcb
CLIENT=$DEMO/shell-client
SHOTS=$DEMO/screenshots
SHELL_LOG=$XDG_DATA_HOME/KELDA2/ClientLog/KeldaBoot.log
UPDATER_LOG=$XDG_DATA_HOME/ClientUpdater/ClientLog/KeldaBoot.log
rm -rf "$CLIENT" "$SHOTS" && mkdir -p "$CLIENT" "$SHOTS"

# The installed client: the release's files, the themes and the help, and a
# shell one build older than the release's.
cp -p "$DEMO/server/release"/* "$CLIENT/"
for folder in themes Help; do
  if [[ -d "$BIN/$folder" ]]; then cp -rp "$BIN/$folder" "$CLIENT/"; fi
done
cp "$BIN/Torvane.exe" "$CLIENT/Torvane.exe"
"$BIN/ksverstamp" "$CLIENT/Torvane.exe" 2.6.0.1 "ProductName=Kelda 2" >/dev/null
cat > "$CLIENT/Kelda2Clnt.ini" <<INI
[SERVER]
ServerMode=HTTP
[HTTP]
URL=$URL
INI
echo "== installed an older client in $CLIENT (its Torvane.exe is 2.6.0.1, older than the release's)"

# The processes running a program of the client folder (found by name
# first: the watch below must be quick to catch a window that shows briefly).
pids_of() {
  local pid
  for pid in $(pgrep -x "$(basename "$1")"); do
    if [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == "$1" ]]; then echo "$pid"; fi
  done
}
visible_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null || true; }
window_size() { xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/.*Geometry: //p'; }

declare -A TAKEN=()
SHOT_NO=0
# The process is held still while its screen is saved, so a window that
# shows only for a moment is caught as it is.
shoot() { # <stage> [pid to hold]
  [[ -n "${TAKEN[$1]:-}" ]] && return 0
  SHOT_NO=$((SHOT_NO + 1))
  local file
  file=$SHOTS/$(printf '%02d' "$SHOT_NO")-$1.png
  if [[ -n "${2:-}" ]]; then kill -STOP "$2" 2>/dev/null || true; fi
  import -window root "$file"
  if [[ -n "${2:-}" ]]; then kill -CONT "$2" 2>/dev/null || true; fi
  TAKEN[$1]=1
  echo "== screenshot: $file"
}

echo "== Torvane.exe /USER:demo /PASSWORD:demo in $CLIENT"
(cd "$CLIENT" && exec ./Torvane.exe /USER:demo /PASSWORD:demo </dev/null >"$DEMO/shell-first.out" 2>&1) &
deadline=$((SECONDS + 90))
main_shown=
while ((SECONDS < deadline)); do
  for pid in $(pids_of "$CLIENT/updater.exe"); do
    if [[ -n "$(visible_windows "$pid")" ]]; then shoot update "$pid"; fi
  done
  for pid in $(pids_of "$CLIENT/Torvane.exe"); do
    for window in $(visible_windows "$pid"); do
      if [[ "$(window_size "$window")" == 600x298 ]]; then
        # Let it draw its first progress before the picture is taken.
        [[ -z "${TAKEN[splash]:-}" ]] && sleep 0.6
        shoot splash "$pid"
      elif xdotool getwindowname "$window" 2>/dev/null | grep -q "^Вход в систему"; then
        shoot login "$pid"
      elif [[ -z "${TAKEN[login-question]:-}" ]] && ! xdotool getwindowname "$window" 2>/dev/null | grep -q "("; then
        # A question titled with the program's name (the main window's caption
        # names the user in brackets): no budget is remembered for the demo
        # user yet, the login asks whether to go on without one, the demo answers Yes.
        sleep 0.5
        shoot login-question
        xdotool windowfocus --sync "$window" 2>/dev/null || true
        xdotool key Return
      fi
    done
  done
  if grep -q "Main window shown" "$SHELL_LOG" 2>/dev/null && grep -q "/AFTERUPDATE\|Update commit" "$UPDATER_LOG" 2>/dev/null; then
    main_shown=1
    break
  fi
  sleep 0.02
done
echo "== the updater's log ($UPDATER_LOG):"
cat "$UPDATER_LOG" 2>/dev/null || echo "(none)"
if [[ -z "$main_shown" ]]; then
  echo "== the shell did not reach its main window in time; its log:" >&2
  cat "$SHELL_LOG" >&2 2>/dev/null || true
  echo "== what the first shell and the updater it started printed:" >&2
  cat "$DEMO/shell-first.out" >&2 2>/dev/null || true
  if [[ -s "$DEMO/xvfb.log" ]]; then
    echo "== the virtual display's log:" >&2
    cat "$DEMO/xvfb.log" >&2
  fi
  for pid in $(pids_of "$CLIENT/Torvane.exe") $(pids_of "$CLIENT/updater.exe"); do kill "$pid" 2>/dev/null || true; done
  exit 1
fi
SHELL_PID=$(pids_of "$CLIENT/Torvane.exe" | head -n 1)
sleep 1
shoot main-window

# A toolbar command opens a client module through the kernel.
MAIN_WINDOW=$(visible_windows "$SHELL_PID" | head -n 1)
xdotool windowfocus --sync "$MAIN_WINDOW" 2>/dev/null || true
xdotool key F5
for _ in $(seq 1 100); do
  if (($(visible_windows "$SHELL_PID" | wc -l) > 1)); then break; fi
  sleep 0.1
done
# Xvfb has no window manager to place it: the module goes below the main window.
for window in $(visible_windows "$SHELL_PID"); do
  if [[ "$window" != "$MAIN_WINDOW" ]]; then xdotool windowmove "$window" 40 100 2>/dev/null || true; fi
done
sleep 1
shoot module

echo "== the session ends (SIGTERM): the shell finalises and quits"
kill -TERM "$SHELL_PID"
for _ in $(seq 1 100); do
  if ! kill -0 "$SHELL_PID" 2>/dev/null; then break; fi
  sleep 0.1
done
echo "== the shell's log ($SHELL_LOG):"
cat "$SHELL_LOG"
echo "== screenshots of each stage in $SHOTS:"
ls "$SHOTS"
