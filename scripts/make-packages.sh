#!/usr/bin/env bash
# Builds the Debian packages kelda2-client, kelda2-appserver and
# kelda2-admin-tools from the build (built first, incrementally) into a
# folder, and checks them with lintian.
#   scripts/make-packages.sh [folder]     (default: build/packages)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/build.sh
OUT=${1:-$BUILD_DIR/packages}
rm -f "$OUT"/*.deb
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$OUT" >/dev/null
lintian --fail-on error "$OUT"/*.deb
ls -l "$OUT"/*.deb
