#!/usr/bin/env bash
# Builds and runs the start-up benchmark: Torvane.exe from its launch to its
# main window shown (demo user preset, the reference server's demo data, the
# update check against a release equal to the client folder) beside an empty
# Qt window program, in the same run (ratio = shell time / empty window time).
# Offscreen unless a display is set. Usage: scripts/bench-startup.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target bench_startup
"$BUILD_DIR/bin/bench_startup" "${1:-5}"
