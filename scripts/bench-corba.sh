#!/usr/bin/env bash
# Builds and runs the CORBA transport benchmark: ProcessJob round trips per
# second over CORBA (through the bridge library) beside the HTTP transport,
# against the same reference server (ratio = CORBA / HTTP; 1.0 or more: CORBA
# is no slower). Usage: scripts/bench-corba.sh [seconds per case]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target bench_corba appserver durnex
"$BUILD_DIR/bin/bench_corba" "${1:-2}"
