#!/bin/bash
# Installs the Debian packages that building (and, with "test", testing;
# with "bench", the benchmarks) needs.
set -euo pipefail

packages=(g++ cmake make pkg-config qt6-base-dev fonts-dejavu-core)
if [[ "${1:-}" == test || "${1:-}" == bench ]]; then
  # libmodbus is only the independent peer of the interoperability tests;
  # Xvfb and xdotool drive the real binary in the end-to-end test.
  packages+=(libgtest-dev libbenchmark-dev libmodbus-dev socat xvfb xauth xdotool)
fi
if [[ "${1:-}" == bench ]]; then
  # scripts/bench.sh writes bench/RESULTS.md with a Python script.
  packages+=(python3)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
