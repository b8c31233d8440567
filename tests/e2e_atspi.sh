#!/bin/bash
# End-to-end test through the accessibility bus: the real binary under Xvfb
# with Qt's AT-SPI bridge on, in a D-Bus session of its own, read and driven
# by e2e_atspi.py as a screen reader or a test robot would, against
# varlona-slave on a pseudo-terminal.
#
#   e2e_atspi.sh VARLONA SLAVE
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 VARLONA SLAVE" >&2
  exit 2
fi
varlona=$(readlink -f "$1")
slave=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
# The system's interpreter: pyatspi comes as a Debian package.
python=/usr/bin/python3

fail() {
  echo "e2e_atspi: FAIL: $*" >&2
  exit 1
}

for tool in Xvfb dbus-run-session timeout "$python"; do
  command -v "$tool" >/dev/null || fail "$tool not found (scripts/install-deps.sh test installs it)"
done
"$python" -c 'import pyatspi' 2>/dev/null ||
  fail "pyatspi not found (scripts/install-deps.sh test installs python3-pyatspi)"
[[ -x $varlona ]] || fail "not an executable: $varlona"
[[ -x $slave ]] || fail "not an executable: $slave"

work=$(mktemp -d /tmp/varlona-atspi.XXXXXX)
slave_pid="" xvfb_pid=""

stop() {
  local pid=$1
  [[ -n $pid ]] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  local rc=$?
  if [[ $rc -ne 0 ]]; then
    echo "--- requests logged by slave:" >&2
    cat "$work/slave.log" >&2 2>/dev/null || true
  fi
  stop "$slave_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

link="$work/link"
"$slave" --log "$work/slave.log" --link "$link" >"$work/slave.out" 2>&1 &
slave_pid=$!
wait_for 50 test -s "$work/slave.out" || fail "slave printed no device path"
[[ -L $link ]] || fail "slave made no link $link"

# Xvfb takes the first free display itself and writes its number once it
# listens: two tests started side by side never get the same one.
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.out" 2>&1 &
xvfb_pid=$!
wait_for 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.out")"
export DISPLAY=":$(head -n 1 "$work/display")"
unset XAUTHORITY

# Qt warns without a runtime directory, and root has none in CI. Scaling,
# themes and style overrides from the environment would change the window.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING \
  QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_ACCESSIBILITY NO_AT_BRIDGE
# The session bus starts the accessibility bus and its registry on demand
# and takes them down when it ends.
timeout 90 dbus-run-session -- "$python" "$here/e2e_atspi.py" "$varlona" "$link" "$work/slave.log"
