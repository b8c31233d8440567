#!/bin/bash
# End-to-end test through the accessibility bus: the real binary under Xvfb
# with Qt's AT-SPI bridge on, in a D-Bus session of its own, read and driven
# by e2e_atspi.py as a screen reader or a test robot would, against
# varlona-slave on a pseudo-terminal.
#
#   e2e_atspi.sh VARLONA SLAVE
set -euo pipefail

here=$(dirname "$(readlink -f "$0")")
# The system's interpreter: pyatspi comes as a Debian package.
python=/usr/bin/python3

# Helpers shared with e2e_gui.sh.
# shellcheck source=tests/e2e_support.sh
source "$here/e2e_support.sh"

take_programs "$@"
need_tools Xvfb dbus-run-session timeout "$python"
"$python" -c 'import pyatspi' 2>/dev/null ||
  fail "pyatspi not found (scripts/install-deps.sh test installs python3-pyatspi)"

# What a failing run shows.
report_failure() {
  echo "--- requests logged by varlona-slave:" >&2
  cat "$work/slave.log" >&2 2>/dev/null || true
}
make_work varlona-atspi

start_slave "$slave"
# A second simulator that echoes every request, as a two-wire RS-485 adapter.
"$slave" --echo --link "$work/echo-link" >"$work/echo.out" 2>&1 &
echo_slave_pid=$!
wait_for 50 test -s "$work/echo.out" || fail "varlona-slave --echo printed no device path"
start_xvfb
qt_environment
# The accessibility bridge on, whatever the environment says.
unset QT_ACCESSIBILITY NO_AT_BRIDGE
# The session bus starts the accessibility bus and its registry on demand
# and takes them down when it ends.
timeout 90 dbus-run-session -- "$python" "$here/e2e_atspi.py" "$varlona" "$link" "$work/slave.log" \
  "$work/echo-link"
