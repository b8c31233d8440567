#!/bin/bash
# Configures and builds the tree in a scratch folder with settings of its
# own, for a build that must succeed beside the test build: serial/,
# modbus/ and the simulator with Qt out of reach, or the release build
# without a warning. The folder goes when the build succeeds.
#   scratch_build.sh SOURCE_DIR SCRATCH_DIR JOBS TARGETS [CMAKE_OPTION]...
# TARGETS: the targets, separated by commas, or "all".
set -euo pipefail
source=$1 scratch=$2 jobs=$3 targets=$4
shift 4
rm -rf "$scratch"
cmake -S "$source" -B "$scratch" "$@" >"$scratch.log" 2>&1 || { cat "$scratch.log"; exit 1; }
build=(cmake --build "$scratch" -j"$jobs")
if [[ $targets != all ]]; then
  IFS=, read -ra names <<<"$targets"
  build+=(--target "${names[@]}")
fi
"${build[@]}" >>"$scratch.log" 2>&1 || { tail -n 200 "$scratch.log"; exit 1; }
rm -rf "$scratch" "$scratch.log"
