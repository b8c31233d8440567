#!/bin/bash
# Builds the fuzz targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan) and runs each for the given number of seconds, from its seeds
# in fuzz/corpus and what earlier runs found in build-asan/fuzz.
#
#   scripts/fuzz.sh SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS}
scripts/install-deps.sh test
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
CC=clang CXX=clang++ cmake -S . -B build-asan -DVARLONA_TESTS=ON -DVARLONA_SANITIZE=ON -DVARLONA_FUZZ=ON
cmake --build build-asan --target parse_fuzz transactions_fuzz framing_fuzz frame_cutter_fuzz -j"$(nproc)"
for target in parse_fuzz transactions_fuzz framing_fuzz frame_cutter_fuzz; do
  echo "== $target for $seconds s"
  build-asan/fuzz/$target -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build-asan/fuzz/$target-" "build-asan/fuzz/$target.found" "fuzz/corpus/$target"
done
