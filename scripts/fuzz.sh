#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# minute (FUZZ_SECONDS to change). Fails when a target finds a crash.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-60}"
targets="fuzz_TextToArray fuzz_ServerError fuzz_ResultLoader fuzz_CommonParsers fuzz_ServerEnvelope"

bash "$root/scripts/install-deps.sh" --fuzz

# Every library is instrumented, so that the fuzzers see the coverage of the code under test.
sanitize="-fsanitize=fuzzer-no-link,address,undefined"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKS_FUZZ=ON -DKS_BUILD_TESTS=OFF -DKS_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize"
cmake --build "$build" --target $targets

for target in $targets; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  # A target's seed inputs, kept in the tree, are read besides the growing corpus.
  seeds=""
  if [ -d "$root/fuzz/corpus/$target" ]; then seeds="$root/fuzz/corpus/$target"; fi
  echo "== $target: ${seconds}s"
  (cd "$build" && "$build/bin/$target" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 "$corpus" $seeds)
done
