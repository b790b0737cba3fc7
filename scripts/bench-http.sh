#!/usr/bin/env bash
# Builds and runs the HTTP transport benchmark: ProcessJob round trips per
# second over both libraries beside a plain libcurl loop (ratio = libcurl / transport).
# Usage: scripts/bench-http.sh [seconds per case]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target bench_http appserver
"$BUILD_DIR/bin/bench_http" "${1:-2}"
