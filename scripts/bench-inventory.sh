#!/usr/bin/env bash
# Builds and runs the file inventory benchmark: TFilesList with CRC-32 of a
# generated 2000-file, 200 MB folder beside `find | xargs cksum` over the
# same folder (ratio = peer time / inventory time; above 1 is faster).
# Usage: scripts/bench-inventory.sh [folder for the generated files] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target bench_inventory
"$BUILD_DIR/bin/bench_inventory" "${1:-${TMPDIR:-/tmp}}" "${2:-5}"
