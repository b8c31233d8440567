#!/bin/bash
# The README's first commands as a new user types them: scripts/run.sh, then
# scripts/run.sh --no-simulator, on a build folder of their own (so that the
# build tree under test is left alone), under an X server of the test's own.
# With the simulator: its device printed and in "Port", "Öffnen" and "Lesen"
# give its registers, and closing the window ends the script with code 0 and
# the simulator with it. Alone: the window, and the close ends it with 0.
#
#   run_script_test.sh SOURCE_DIR
set -euo pipefail

# shellcheck source=tests/e2e_support.sh
source "$(dirname "$(readlink -f "$0")")/e2e_support.sh"

[[ $# -eq 1 && -x $1/scripts/run.sh ]] || {
  echo "usage: $0 SOURCE_DIR" >&2
  exit 2
}
source_dir=$(readlink -f "$1")
need_tools Xvfb xdotool xclip perl timeout

report_failure() {
  echo "--- output of scripts/run.sh:" >&2
  cat "$work/run.out" >&2 2>/dev/null || true
}
make_work varlona-run
# The script, and the tool and simulator it started, are ended too when the
# test fails midway, also before its window appeared: the script waits for
# the tool before it takes a signal, and would leave both running.
run_pid="" tool="" simulator=""
stop_run() {
  local child
  [[ -n $run_pid ]] || return 0
  for child in $(pgrep -P "$run_pid"); do
    stop "$child"
  done
  stop "$run_pid"
}
trap 'rc=$?; stop "$tool"; stop "$simulator"; stop_run; cleanup "$rc"' EXIT

start_xvfb
qt_environment
export VARLONA_BUILD_DIR="$work/build"

# Starts the script as the README gives it, with arguments $@, and waits for
# the window: the first run builds the two programs.
start_run() {
  (cd "$source_dir" && exec scripts/run.sh "$@") >"$work/run.out" 2>&1 &
  run_pid=$!
  for _ in $(seq 600); do
    find_window 1 && return 0
    running "$run_pid" || fail "scripts/run.sh $* ended before its window appeared"
  done
  fail "no window of scripts/run.sh $* within 10 minutes"
}

# Closes the window and expects the script to end with code 0 within 10 s.
expect_close_ends_run() {
  local rc=0
  close_window || fail "could not send the close request"
  wait_for 100 eval '! running "$run_pid"' || fail "scripts/run.sh $1 did not end on the close"
  wait "$run_pid" || rc=$?
  run_pid=""
  [[ $rc -eq 0 ]] || fail "scripts/run.sh $1 ended with code $rc"
}

holds() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    [[ $(readlink "$fd" 2>/dev/null) == "$2" ]] && return 0
  done
  return 1
}

start_run
device=$(sed -n 's/^Slave simulator ready on \(\/dev\/[^ ,]*\).*/\1/p' "$work/run.out")
[[ -n $device ]] || fail "scripts/run.sh printed no device"
tool=$(timeout 5 xdotool getwindowpid "$window") || fail "the window names no process"
simulator=$(pgrep -P "$run_pid" -x varlona-slave) || fail "no simulator runs under scripts/run.sh"
! holds "$tool" "$device" || fail "the port was opened before \"Öffnen\""
# "Port" holds the device: "Öffnen" opens it.
press_open
wait_for 50 holds "$tool" "$device" || fail "\"Öffnen\" did not open $device from \"Port\""
# "Lesen", then the two rows of the result list copied: holding register N
# of the simulator holds N.
page_click 415 52
sleep 0.5
expect_registers_0_and_1 "\"Lesen\" did not show the simulator's registers"
expect_close_ends_run ""
! running "$simulator" || fail "the simulator outlived scripts/run.sh"

start_run --no-simulator
[[ $(timeout 5 xdotool getwindowpid "$window") == "$run_pid" ]] ||
  fail "scripts/run.sh --no-simulator does not run the tool itself"
expect_close_ends_run --no-simulator

echo "run_script_test: PASS: scripts/run.sh built, printed $device, which \"Port\" held and" \
  "opened, read registers 0 and 1; closed with code 0 and the simulator gone;" \
  "--no-simulator opened the window and closed with code 0"
