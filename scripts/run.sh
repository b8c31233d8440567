#!/bin/bash
# Installs what is missing, builds Varlona and its slave simulator, starts the
# simulator on a pseudo-terminal in the background and then the tool with the
# simulator's device in "Port", and stops the simulator when the tool ends
# (also on Ctrl-C).
#
#   scripts/run.sh                  the tool with the simulator
#   scripts/run.sh --no-simulator   the tool alone
#
# VARLONA_BUILD_DIR names the build folder (build/ by default).
set -euo pipefail
cd "$(dirname "$0")/.."

simulator=1
case "${1:-}" in
  "") ;;
  --no-simulator) simulator=0 ;;
  -h | --help)
    sed -n '2,10s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "usage: scripts/run.sh [--no-simulator]" >&2
    exit 2
    ;;
esac

build=${VARLONA_BUILD_DIR:-build}
scripts/install-deps.sh
cmake -S . -B "$build" -DVARLONA_TESTS=OFF >/dev/null
cmake --build "$build" --target varlona varlona-slave -j"$(nproc)"
# The programs' paths as the build gives them: $varlona and $varlona_slave.
# shellcheck source=/dev/null
source "$build/programs.sh"

if [[ $simulator -eq 0 ]]; then
  exec "$varlona"
fi

out=$(mktemp /tmp/varlona-run.XXXXXX)
slave=""
stop_slave() {
  if [[ -n $slave ]]; then
    kill -TERM "$slave" 2>/dev/null || true
    wait "$slave" 2>/dev/null || true
  fi
  rm -f "$out"
}
trap stop_slave EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$varlona_slave" >"$out" &
slave=$!
# The simulator prints its device as soon as the pseudo-terminal is open.
for _ in $(seq 50); do
  [[ -s $out ]] && break
  kill -0 "$slave" 2>/dev/null || break
  sleep 0.1
done
port=$(head -n 1 "$out")
if [[ $port != /dev/* ]]; then
  echo "run.sh: the slave simulator did not start" >&2
  exit 1
fi
echo "Slave simulator ready on $port, which \"Port\" holds: press \"Öffnen\", then \"Lesen\" shows the first registers (holding register N holds N)."

rc=0
"$varlona" "$port" || rc=$?
exit "$rc"
