#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and demos with.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libisal-dev libpugixml-dev qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libcpp-httplib-dev libssl-dev libcurl4-openssl-dev curl
  tinyproxy nginx-light
  libsqlite3-dev libomniorb4-dev omniidl omniorb-nameserver
  xvfb xauth fonts-dejavu-core libgl1-mesa-dev
  # screenshots of the demo's stages under Xvfb
  xdotool x11-utils imagemagick
  # metafile pictures; libwmf draws nothing until it has loaded its standard fonts
  libwmf-dev fonts-urw-base35
  binutils file
  rsync bc python3 openssl
  qt6-tools-dev qt6-documentation-tools libqt6help6 libqt6sql6-sqlite
  dpkg-dev fakeroot lintian desktop-file-utils appstream
)
# Fuzzing is opt-in (scripts/fuzz.sh): clang with libFuzzer.
if [ "${1:-}" = "--fuzz" ]; then PACKAGES+=(clang libclang-rt-14-dev); fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
