#!/bin/bash
# Builds in Release (build-release/) and runs every benchmark in one run on
# this machine, then rewrites bench/RESULTS.md with the figures. Not part of
# CI; takes about five minutes, and the bus search twenty more.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVARLONA_TESTS=OFF -DVARLONA_BENCH=ON
cmake --build build-release -j4 \
  --target varlona varlona-slave exchange_bench startup_bench log_append_bench trend_bench \
  cyclic_read_bench search_bench points_bench monitor_bench

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "== transactions against libmodbus" >&2
build-release/bench/exchange_bench >"$out/exchange.txt"
echo "== start-up and idle memory" >&2
build-release/bench/startup_bench build-release/app/varlona >"$out/startup.txt"
echo "== log and result list" >&2
build-release/bench/log_append_bench \
  --benchmark_repetitions=5 --benchmark_out="$out/log.json" --benchmark_out_format=json >&2

echo "== cyclic read beside mbpoll -l" >&2
build-release/bench/cyclic_read_bench >"$out/cyclic.txt"
echo "== trend plot and recording" >&2
build-release/bench/trend_bench --benchmark_out="$out/trend.json" --benchmark_out_format=json >&2

echo "== data points beside libmodbus" >&2
build-release/bench/points_bench >"$out/points.txt"

echo "== listening to a bus" >&2
build-release/bench/monitor_bench >"$out/monitor.txt"

echo "== bus search" >&2
build-release/bench/search_bench >"$out/search.txt"

python3 bench/write_results.py "$out" >bench/RESULTS.md
echo "bench/RESULTS.md written" >&2
