#!/bin/bash
# End-to-end test of the tab "Suchlauf": the real binary under Xvfb searches
# every baud rate and parity for the simulator, set to 19200 baud, even
# parity and slave 17 where the window starts at 9600 8N1 and slave 1, finds
# it, asks what it is, takes it over with a double click on its row, and
# then reads it.
#
#   e2e_search.sh VARLONA SLAVE
set -euo pipefail

# shellcheck source=tests/e2e_support.sh
source "$(dirname "$(readlink -f "$0")")/e2e_support.sh"

take_programs "$@"
need_tools Xvfb xdotool xclip timeout

report_failure() {
  echo "--- requests logged by varlona-slave:" >&2
  tail -n 20 "$work/slave.log" >&2 2>/dev/null || true
  echo "--- output of varlona:" >&2
  cat "$work/varlona.out" >&2 2>/dev/null || true
}
make_work varlona-e2e-search

identified() {
  grep -q '^11 2B 0E ' "$work/slave.log" 2>/dev/null
}

start_slave "$slave" --line-check --baud 19200 --parity even --slave-id 17 --identity "ACME;Pumpe P7;2.1"
start_xvfb
qt_environment
start_and_open "$link"

# The tab "Suchlauf", the fourth: ids 10 to 20 into "Slave-IDs" (85,10),
# "Alle Baudraten und Paritäten" (260,10) ticked, "Beim ersten Fund
# anhalten" left on, "Suchen" (580,10).
click $((panel_x + 213)) $((panel_y + 12))
page_type_into 165 22 "10-20"
page_click 268 22
page_click 630 22
# The find is identified by FC 43/14 once the search has found it.
wait_for 600 identified || fail "the search did not find and identify slave 17 within 60 s"
sleep 1

# A double click on the find's row, the first below the list's header,
# takes it over and reopens the port at its settings.
xdo mousemove --sync $((area_x + page_x + 100)) $((area_y + page_y + 127))
xdo click --repeat 2 --delay 80 1
sleep 1

# "Lesen": two registers from 0 (the tab's start values), which the slave
# answers only at its own settings; the rows copied show them.
click $((panel_x + 28)) $((panel_y + 12))
page_click 415 52
sleep 1
expect_registers_0_and_1 "the read after taking the find over did not answer"

close_window || fail "could not send the close request"
wait_for 50 eval '! running "$varlona_pid"' || fail "varlona did not exit"
varlona_pid=""
echo "e2e_search: PASS: slave 17 found at 19200 8E1, identified, taken over and read"
