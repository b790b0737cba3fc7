#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test suite with CTest.
#   --sanitize  builds with the address and undefined-behaviour sanitizers in
#               build-san/ (KS_SANITIZE=ON) and runs the suites there; any
#               further arguments go to ctest (e.g. -L unit).
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=false
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=true
  shift
fi
bash scripts/install-deps.sh
if $sanitize; then
  export BUILD_DIR=${BUILD_DIR:-build-san}
  bash scripts/build.sh -DKS_SANITIZE=ON -DKS_BUILD_BENCH=OFF
  # A finding fails the test that met it; leaks are reported at the end of each program.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
else
  bash scripts/build.sh
fi
cd "${BUILD_DIR:-build}"
# Sanitized programs run several times slower: the timeout grows with them.
timeout=600
if $sanitize; then timeout=1800; fi
ctest --output-on-failure -j "$(nproc)" --timeout "$timeout" "$@"
