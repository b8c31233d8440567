# shellcheck shell=bash
# What the end-to-end scripts share: the slave simulator on a pseudo-terminal,
# an X server of their own, Qt's environment under it, and the helpers for
# the processes they start (which the package test takes too). Sourced after
# set -euo pipefail; the functions that start something write into $work
# (make_work).

fail() {
  echo "$(basename "$0" .sh): FAIL: $*" >&2
  exit 1
}

# VARLONA SLAVE, the arguments of each script: absolute paths in varlona
# and slave, both executables.
take_programs() {
  if [[ $# -ne 2 ]]; then
    echo "usage: $0 VARLONA SLAVE" >&2
    exit 2
  fi
  varlona=$(readlink -f "$1")
  slave=$(readlink -f "$2")
  [[ -x $varlona ]] || fail "not an executable: $varlona"
  [[ -x $slave ]] || fail "not an executable: $slave"
}

# Fails unless every command named is found.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool not found (scripts/install-deps.sh test installs it)"
  done
}

# Alive and not yet a zombie waiting for us.
running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [[ -n $state && $state != Z ]]
}

# Ends a process started here: SIGTERM, up to 5 s to go, then SIGKILL.
stop() {
  local pid=$1
  [[ -n $pid ]] || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    running "$pid" || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The scratch folder $work, named after $1. On exit every process started
# here is stopped and the folder removed; a failing run first shows what the
# script's report_failure prints.
make_work() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  slave_pid="" xvfb_pid="" varlona_pid=""
  trap cleanup EXIT
  trap 'exit 130' INT TERM
}

cleanup() {
  local rc=$?
  if [[ $rc -ne 0 ]]; then
    report_failure
  fi
  stop "$varlona_pid"
  stop "$slave_pid"
  stop "${echo_slave_pid:-}"
  stop "$xvfb_pid"
  rm -rf "$work"
  exit "$rc"
}

# Polls a command until it succeeds; tenths of a second as the bound.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# varlona-slave $1, logging each request to $work/slave.log. It prints its
# device once the pseudo-terminal is ready. Sets slave_pid, link (the name
# to type as the port) and device.
start_slave() {
  link="$work/link"
  "$1" --log "$work/slave.log" --link "$link" >"$work/slave.out" 2>&1 &
  slave_pid=$!
  wait_for 50 test -s "$work/slave.out" || fail "varlona-slave printed no device path"
  device=$(head -n 1 "$work/slave.out")
  [[ $device == /dev/* && -L $link ]] || fail "varlona-slave gave no usable device: $device"
}

# A display of our own: Xvfb takes the first free number itself and writes
# it once it listens, so two tests started side by side never get the same
# one. Without -auth the server takes local clients, which e2e_gui.sh's
# close request relies on. Sets xvfb_pid and DISPLAY.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.out" 2>&1 &
  xvfb_pid=$!
  wait_for 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.out")"
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
  unset XAUTHORITY
}

# Qt warns without a runtime directory, and root has none in CI. Scaling,
# themes and style overrides from the environment would move the controls.
qt_environment() {
  mkdir -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
  unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR \
    QT_ENABLE_HIGHDPI_SCALING QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
}
