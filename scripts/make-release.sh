#!/usr/bin/env bash
# Makes a client release folder from a build, as the reference server
# publishes it (appserver --release <out>): the updater, the shared libraries
# it and the shell load, the shell when it is built, the bridge library and
# the plug-ins. File times are kept, so a client folder copied from the same
# build is in line with the release.
#   scripts/make-release.sh <build folder> <release folder>
set -euo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: $0 <build folder> <release folder>" >&2
  exit 2
fi
BIN=$1/bin
OUT=$2
if [[ ! -x "$BIN/updater.exe" ]]; then
  echo "$BIN/updater.exe is missing: build the project first" >&2
  exit 1
fi
# A folder with something else in it is not overwritten.
if [[ -e "$OUT" ]] && [[ -n "$(ls -A "$OUT")" ]]; then
  echo "$OUT is not empty" >&2
  exit 1
fi
mkdir -p "$OUT"
shopt -s nullglob nocaseglob
files=("$BIN/updater.exe" "$BIN"/lib*.so "$BIN"/lib*.so.*)
for optional in "$BIN/Torvane.exe" "$BIN/durnex.dll" "$BIN"/*.bpl "$BIN"/*.ocx; do
  [[ -f "$optional" ]] && files+=("$optional")
done
cp -p "${files[@]}" "$OUT/"
echo "release in $OUT:"
(cd "$OUT" && ls -l)
