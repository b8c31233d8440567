#!/bin/bash
# End-to-end test on Wayland: the real binary with only WAYLAND_DISPLAY set,
# under a headless weston of its own (its own runtime folder and socket).
# Passes when the window is made on the compositor (libwayland's own trace
# shows the top-level surface titled "Varlona" and the compositor's
# configure of it), the tool waits for events, and SIGTERM ends it with 0.
#
#   e2e_wayland.sh VARLONA SLAVE
set -euo pipefail

# shellcheck source=tests/e2e_support.sh
source "$(dirname "$(readlink -f "$0")")/e2e_support.sh"

take_programs "$@"
need_tools weston timeout

weston_pid=""
report_failure() {
  echo "--- weston:" >&2
  tail -n 20 "$work/weston.out" >&2 2>/dev/null || true
  echo "--- varlona (the Wayland trace left out):" >&2
  grep -v '^\[' "$work/varlona.out" >&2 2>/dev/null || true
}
make_work varlona-wayland
trap 'rc=$?; stop "$weston_pid"; cleanup "$rc"' EXIT
qt_environment

socket="varlona-test-$$"
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config \
  >"$work/weston.out" 2>&1 &
weston_pid=$!
wait_for 100 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston made no socket $socket"

# Under the sanitizers: Mesa's EGL driver, which keeps memory to the end, is
# built without frame pointers, so only the slow unwinder finds it in the
# stack, where tests/lsan.supp names it.
env -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=client \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0" \
  "$varlona" >"$work/varlona.out" 2>&1 &
varlona_pid=$!

# The trace: requests to the compositor as "-> xdg_toplevel@N.set_title(...)",
# its events as "xdg_toplevel@N.configure(...)" after the time stamp.
titled() {
  grep -q 'xdg_toplevel@[0-9]*\.set_title("Varlona")' "$work/varlona.out"
}
configured() {
  grep -qE '^\[[0-9. ]+\] xdg_toplevel@[0-9]+\.configure\(' "$work/varlona.out"
}
waiting() {
  local nr wchan
  read -r nr _ <"/proc/$varlona_pid/syscall" 2>/dev/null || return 1
  wchan=$(cat "/proc/$varlona_pid/wchan" 2>/dev/null || true)
  [[ $nr == 7 || $nr == 271 || $wchan == *poll* ]]
}
wait_for 300 titled || fail "no top-level surface titled Varlona on the compositor"
wait_for 100 configured || fail "the compositor never configured the window"
wait_for 100 waiting || fail "varlona never waited for an event under Wayland"
running "$varlona_pid" || fail "varlona ended by itself"

kill -TERM "$varlona_pid"
rc=0
wait_for 50 eval '! running "$varlona_pid"' || fail "varlona did not end within 5 s of SIGTERM"
wait "$varlona_pid" || rc=$?
varlona_pid=""
[[ $rc -eq 0 ]] || fail "varlona ended with code $rc on SIGTERM"
echo "e2e_wayland: PASS: the window Varlona made and configured on a headless weston; SIGTERM: code 0"
