# Sourced by the update scripts that drive a real update (kill-test.sh,
# update-memory.sh): a scratch folder $WORK with its own user folders, the
# project's release in $RELEASE with a stand-in shell of a newer version and
# one random file of $1 MB ("big.ocx"), and the reference server publishing
# it on $PORT (stopped, and $WORK removed, when the script ends).
#   source scripts/release-server.sh <scratch name> <MB>
BIN=$(pwd)/${BUILD_DIR:-build}/bin
WORK=$(mktemp -d "/tmp/$1.XXXXXX")
SERVER_PID=
trap '[ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
mkdir -p "$WORK"/home/{data,config,cache,runtime,tmp} "$WORK/server"
chmod 700 "$WORK/home/runtime"
export XDG_DATA_HOME="$WORK/home/data" XDG_CONFIG_HOME="$WORK/home/config" XDG_CACHE_HOME="$WORK/home/cache" \
  XDG_RUNTIME_DIR="$WORK/home/runtime" TMPDIR="$WORK/home/tmp" QT_QPA_PLATFORM=offscreen
RELEASE=$WORK/server/release
bash scripts/make-release.sh "${BUILD_DIR:-build}" "$RELEASE" >/dev/null
cp /bin/true "$RELEASE/Torvane.exe" && "$BIN/ksverstamp" "$RELEASE/Torvane.exe" 2.6.0.2 >/dev/null
head -c $(($2 * 1024 * 1024)) /dev/urandom > "$RELEASE/big.ocx"

coproc SERVER { exec "$BIN/appserver" --port 0 --db "$WORK/server.db" --data-dir "$WORK/server" --release "$RELEASE" --quiet; }
SERVER_PID=$SERVER_PID
read -r line <&"${SERVER[0]}"
PORT=${line#PORT }
