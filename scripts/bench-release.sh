#!/usr/bin/env bash
# Builds and runs the release benchmark: a file fetched from the reference
# server in get_file parts as the update engine fetches it, beside nginx
# serving the same file to libcurl (ratio = nginx time / ours).
# Usage: scripts/bench-release.sh [megabytes]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target bench_release appserver
"$BUILD_DIR/bin/bench_release" "${1:-64}"
