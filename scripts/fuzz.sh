#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# minute with its seeds (fuzz/corpus/<target>/) and dictionary
# (fuzz/dict/<target>.dict). Fails when a target finds a crash.
#   FUZZ_SECONDS  seconds per target (60); 0 builds the targets and runs none
#   arguments     the targets to run (all of fuzz/CMakeLists.txt by default)
# New inputs a run finds stay in build-fuzz/corpus/<target>/ for the next run;
# each target's last "cov:" line is printed at the end.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-60}"
all=$(sed -n '/^set(KS_FUZZ_TARGETS/,/)/p' "$root/fuzz/CMakeLists.txt" | grep -o 'fuzz_[A-Za-z0-9_]*')
targets="${*:-$all}"

bash "$root/scripts/install-deps.sh" --fuzz

# Every library is instrumented, so that the fuzzers see the coverage of the code under test.
sanitize="-fsanitize=fuzzer-no-link,address,undefined"
launcher=""
if command -v ccache >/dev/null 2>&1; then
  launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi
# shellcheck disable=SC2086
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKS_FUZZ=ON -DKS_BUILD_TESTS=OFF -DKS_BUILD_BENCH=OFF $launcher \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $targets

if [ "$seconds" -eq 0 ]; then
  echo "FUZZ_SECONDS=0: targets built, none run"
  exit 0
fi

summary=""
for target in $targets; do
  corpus="$build/corpus/$target"
  seeds="$root/fuzz/corpus/$target"
  dict="$root/fuzz/dict/$target.dict"
  log="$build/$target.log"
  mkdir -p "$corpus"
  set -- -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1
  if [ -f "$dict" ]; then set -- "$@" -dict="$dict"; fi
  echo "== $target: ${seconds}s"
  # New inputs go to the first folder; the shipped seeds are only read.
  status=0
  (cd "$build" && "$build/bin/$target" "$@" "$corpus" "$seeds") >"$log" 2>&1 || status=$?
  tail -n 3 "$log"
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
  summary="$summary
$target: ${cov:-cov: ?} (status $status)"
  if [ "$status" -ne 0 ]; then
    echo "$target failed; its log: $log"
    exit "$status"
  fi
done
echo "== coverage reached$summary"
