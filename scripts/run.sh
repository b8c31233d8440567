#!/bin/bash
# Installs what is missing, builds Varlona and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DVARLONA_TESTS=OFF
cmake --build build --target varlona -j"$(nproc)"
exec build/varlona
