#!/bin/bash
# serial/, modbus/ and the slave simulator configure and build on their own
# with Qt out of reach: no window code below the toolkit can hide there.
#   wire_only_build.sh SOURCE_DIR SCRATCH_DIR CXX_COMPILER
set -euo pipefail
source=$1 scratch=$2 compiler=$3
rm -rf "$scratch"
cmake -S "$source" -B "$scratch" -DCMAKE_CXX_COMPILER="$compiler" -DVARLONA_WIRE_ONLY=ON \
  -DVARLONA_TESTS=OFF -DVARLONA_WERROR=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON >"$scratch.log" 2>&1 ||
  { cat "$scratch.log"; exit 1; }
cmake --build "$scratch" -j4 --target varlona_serial varlona_modbus varlona-slave >>"$scratch.log" 2>&1 ||
  { cat "$scratch.log"; exit 1; }
rm -rf "$scratch" "$scratch.log"
