#!/usr/bin/env bash
# The Debian packages from the built tree: built with CPack, checked with
# lintian (no error), unpacked with dpkg -x into a scratch root, and run from
# there: every installed program and library finds its libraries beside
# itself, the installed server answers the installed ksexec over HTTP and
# over CORBA (through the installed bridge), and the installed updater runs
# from its client folder.
#   package_test.sh <build folder>
# Exit status 77 (a skip) only when a packaging tool is not installed.
set -euo pipefail
BUILD=$(cd "$1" && pwd)

for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli readelf ldd; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  if [[ -n "$SERVER_PID" ]]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

echo "== packages"
cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/packages" >"$WORK/cpack.log" 2>&1 || {
  cat "$WORK/cpack.log" >&2
  exit 1
}
declare -A DEB
for package in kelda2-client kelda2-appserver kelda2-admin-tools; do
  DEB[$package]=$(ls "$WORK/packages/${package}_"*.deb 2>/dev/null || true)
  [[ -n "${DEB[$package]}" ]] || { fail "no package $package"; continue; }
  echo "$(basename "${DEB[$package]}"): $(dpkg-deb -f "${DEB[$package]}" Depends)"
done
[[ $failures -eq 0 ]] || exit 1

echo "== dependencies"
# Libraries from Debian are found by dpkg-shlibdeps; ours are private and none.
client_depends=$(dpkg-deb -f "${DEB[kelda2-client]}" Depends)
for needed in libqt6widgets6 libqt6core6 libomniorb4 libcurl4 libsqlite3-0 qt6-qpa-plugins; do
  [[ "$client_depends" == *"$needed"* ]] || fail "kelda2-client does not depend on $needed"
done
[[ "$(dpkg-deb -f "${DEB[kelda2-appserver]}" Depends)" == *libsqlite3-0* ]] || fail "kelda2-appserver does not depend on libsqlite3-0"
for package in "${!DEB[@]}"; do
  [[ "$(dpkg-deb -f "${DEB[$package]}" Depends)" != *kelda* ]] || fail "$package depends on a package of ours"
done

echo "== lintian"
if ! lintian --fail-on error --tag-display-limit 0 "${DEB[@]}" >"$WORK/lintian.log" 2>&1; then
  fail "lintian reports errors"
fi
cat "$WORK/lintian.log"

echo "== unpacked with dpkg -x"
ROOT=$WORK/root
for deb in "${DEB[@]}"; do dpkg -x "$deb" "$ROOT"; done
# The client folder holds what the build puts beside the programs: the
# programs, libraries and plug-ins a release carries, the themes and the help.
shopt -s nullglob nocaseglob
for file in "$BUILD"/bin/updater.exe "$BUILD"/bin/Torvane.exe "$BUILD"/bin/durnex.dll "$BUILD"/bin/lib*.so \
            "$BUILD"/bin/*.ocx "$BUILD"/bin/*.bpl "$BUILD"/bin/themes/* "$BUILD"/bin/Help/*; do
  [[ -e "$file" ]] || continue
  [[ -e "$ROOT/opt/kelda2/${file#"$BUILD"/bin/}" ]] || fail "missing opt/kelda2/${file#"$BUILD"/bin/}"
done
shopt -u nullglob nocaseglob
for file in opt/kelda2/updater.exe opt/kelda2/durnex.dll opt/kelda2/libTessal.so \
            etc/kelda2/Kelda2Clnt.ini usr/bin/kelda2-updater usr/sbin/kelda2-appserver usr/bin/ksexec \
            usr/lib/kelda2/tools/durnex.dll lib/systemd/system/kelda2-appserver.service etc/default/kelda2-appserver \
            usr/share/applications/ru.ormit.kelda2.updater.desktop usr/share/man/man8/kelda2-appserver.8.gz \
            usr/share/man/man1/ksexec.1.gz usr/share/man/man1/kelda2-updater.1.gz \
            usr/share/icons/hicolor/48x48/apps/ru.ormit.kelda2.png usr/share/icons/hicolor/scalable/apps/ru.ormit.kelda2.svg; do
  [[ -e "$ROOT/$file" || -L "$ROOT/$file" ]] || fail "missing $file"
done
[[ "$(readlink "$ROOT/opt/kelda2/Kelda2Clnt.ini")" == /etc/kelda2/Kelda2Clnt.ini ]] ||
  fail "the client folder's settings file is not the link to /etc/kelda2"
if [[ -e "$BUILD/bin/Torvane.exe" ]]; then
  for file in opt/kelda2/Torvane.exe usr/bin/torvane usr/share/applications/ru.ormit.kelda2.desktop \
              usr/share/metainfo/ru.ormit.kelda2.metainfo.xml usr/share/man/man1/torvane.1.gz; do
    [[ -e "$ROOT/$file" || -L "$ROOT/$file" ]] || fail "missing $file"
  done
fi

echo "== cmake --install gives the same tree"
cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null
tree() { (cd "$1" && find . ! -path './DEBIAN*' ! -path . ! -path './usr/share/lintian*' | sort); }
differences=$(diff <(tree "$ROOT") <(tree "$WORK/prefix") || true)
[[ -z "$differences" ]] || fail "cmake --install and the packages differ: $differences"

echo "== libraries found beside each program"
elves=0
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q $'\x7fELF' || continue
  elves=$((elves + 1))
  runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [[ "$runpath" == '$ORIGIN' ]] || fail "$file has run path '$runpath'"
  missing=$(ldd "$file" 2>&1 | grep -E "not found|$BUILD" || true)
  [[ -z "$missing" ]] || fail "$file: $missing"
done < <(find "$ROOT" -type f -print0)
[[ $elves -ge 10 ]] || fail "only $elves programs and libraries found"
echo "$elves programs and libraries checked"

echo "== desktop entries and AppStream data"
for entry in "$ROOT"/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
done
metainfo=$ROOT/usr/share/metainfo/ru.ormit.kelda2.metainfo.xml
[[ -e "$metainfo" ]] || metainfo=$BUILD/packaging/ru.ormit.kelda2.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"

echo "== the server's systemd unit"
if command -v systemd-analyze >/dev/null 2>&1; then
  # Verified as installed, its program looked for in the scratch root.
  sed "s|/usr/sbin/kelda2-appserver|$ROOT/usr/sbin/kelda2-appserver|" \
    "$ROOT/lib/systemd/system/kelda2-appserver.service" >"$WORK/kelda2-appserver.service"
  verify=$(systemd-analyze verify --man=no "$WORK/kelda2-appserver.service" 2>&1) || fail "systemd-analyze verify: $verify"
  [[ -z "$verify" ]] || fail "systemd-analyze verify: $verify"
  grep -q '^DynamicUser=yes' "$WORK/kelda2-appserver.service" || fail "the service has no dynamic user"
else
  echo "systemd-analyze is not installed: the unit is not verified"
fi

# From a folder that is neither the build nor the scratch root.
cd "$WORK"
mkdir -p run/server home/data home/config home/cache home/runtime home/tmp
chmod 700 home/runtime
export XDG_DATA_HOME=$WORK/home/data XDG_CONFIG_HOME=$WORK/home/config XDG_CACHE_HOME=$WORK/home/cache \
  XDG_RUNTIME_DIR=$WORK/home/runtime TMPDIR=$WORK/home/tmp QT_QPA_PLATFORM=offscreen
unset LD_LIBRARY_PATH

echo "== the installed server"
coproc SERVER { exec "$ROOT/usr/sbin/kelda2-appserver" --port 0 --corba-port 0 --db "$WORK/run/server/appserver.db" \
  --data-dir "$WORK/run/server" --quiet; }
SERVER_PID=$SERVER_PID
read -r -t 20 line <&"${SERVER[0]}" || line=
[[ "$line" == PORT\ * ]] || { fail "the installed server did not start: '$line'"; exit 1; }
PORT=${line#PORT }
read -r -t 20 line <&"${SERVER[0]}" || line=
[[ "$line" == CORBA\ * ]] || { fail "the installed server did not report its CORBA port: '$line'"; exit 1; }
CORBA_PORT=${line#CORBA }
echo "listening on $PORT (CORBA $CORBA_PORT)"

printf '[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=http://127.0.0.1:%s/kelda\n' "$PORT" >run/http.ini
printf '[SERVER]\nServerMode=CORBA\n[CORBA]\nServer=127.0.0.1:%s\n' "$CORBA_PORT" >run/corba.ini
TASK="<PUBLIC action='get_finyears'/>"
for mode in http corba; do
  echo "== the installed ksexec over $mode"
  status=0
  output=$(timeout 60 "$ROOT/usr/bin/ksexec" "/INI:$WORK/run/$mode.ini" "$TASK" </dev/null 2>&1) || status=$?
  echo "$output" | head -5
  [[ $status -eq 0 && "$output" == *"<FINYEAR "* ]] || fail "ksexec over $mode: status $status"
done
grep -q " corba " run/server/appserver.log || fail "the server saw no CORBA call"

echo "== the installed updater"
# Its settings link points at /etc/kelda2 of the machine, not of the scratch root.
cp run/http.ini "$ROOT/etc/kelda2/Kelda2Clnt.ini"
status=0
timeout 60 "$ROOT/opt/kelda2/updater.exe" "/INI:$ROOT/etc/kelda2/Kelda2Clnt.ini" </dev/null >run/updater.out 2>&1 ||
  status=$?
log=$XDG_DATA_HOME/ClientUpdater/ClientLog/KeldaBoot.log
[[ $status -eq 0 ]] || fail "updater.exe ended with $status: $(cat run/updater.out)"
grep -q "Connection open" "$log" 2>/dev/null || fail "the updater did not connect: $(cat "$log" 2>/dev/null)"
grep -q "session=" run/server/appserver.log || fail "the server saw no session"

if [[ -e "$ROOT/opt/kelda2/Torvane.exe" ]]; then
  echo "== the installed shell registers its automation server"
  status=0
  timeout 60 "$ROOT/opt/kelda2/Torvane.exe" "/INI:$ROOT/etc/kelda2/Kelda2Clnt.ini" /REGSERVER </dev/null \
    >run/shell.out 2>&1 || status=$?
  [[ $status -eq 0 ]] || fail "Torvane.exe /REGSERVER ended with $status: $(cat run/shell.out)"
  [[ -s "$XDG_CONFIG_HOME/Ormit/registry/HKEY_CLASSES_ROOT.db" ]] || fail "Torvane.exe /REGSERVER registered nothing"
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "packages built, checked and run from $ROOT"
