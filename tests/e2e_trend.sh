#!/bin/bash
# End-to-end test of the tab "Verlauf": the real binary under Xvfb records a
# cyclic read of the simulator's counting register, one answer in 25 spoilt,
# and the file holds a header and every read: the register counting up, the
# spoilt answers as failed rows.
#
#   e2e_trend.sh VARLONA SLAVE
set -euo pipefail

# shellcheck source=tests/e2e_support.sh
source "$(dirname "$(readlink -f "$0")")/e2e_support.sh"

take_programs "$@"
need_tools Xvfb xdotool timeout

report_failure() {
  echo "--- output of varlona:" >&2
  cat "$work/varlona.out" >&2 2>/dev/null || true
  echo "--- recording:" >&2
  head -n 20 "$work/home/Documents/aufzeichnung.csv" >&2 2>/dev/null || true
}
make_work varlona-e2e-trend

requests() {
  if [[ -f $work/slave.log ]]; then wc -l <"$work/slave.log"; else echo 0; fi
}
at_least_requests() {
  [[ $(requests) -ge $1 ]]
}

start_slave "$slave" --count-up 0 --fault bad-crc --fault-every 25
start_xvfb
qt_environment
start_and_open "$link"

# The tab "Verlauf", the fifth, then "Aufzeichnen..." (20,40 of its page):
# the save dialog opens on its file name field, where the path is typed.
recording="$work/home/Documents/aufzeichnung.csv"
click $((panel_x + 275)) $((panel_y + 12))
page_click 30 52
sleep 1
xdo key --clearmodifiers ctrl+a
xdo type --delay 15 "$recording"
xdo key Return
wait_for 50 test -s "$recording" || fail "the recording did not start: no header in $recording"

# Back on "Lesen": IntervalSpin (560,40) to 50 ms, "Zyklisch" on, "Lesen";
# after 60 requests "Stopp".
click $((panel_x + 28)) $((panel_y + 12))
page_type_into 600 52 50
page_click 490 52
page_click 415 52
wait_for 100 at_least_requests 60 || fail "the cyclic read did not reach 60 requests in 10 s"
xdo mousemove --sync $((area_x + page_x + 30)) $((area_y + page_y + 22))
page_click 415 52
sleep 0.3
sent=$(requests)

# "Verlauf" again: the box unticked ends the recording.
click $((panel_x + 275)) $((panel_y + 12))
page_click 30 52
sleep 0.3
close_window || fail "could not send the close request"
wait_for 50 eval '! running "$varlona_pid"' || fail "varlona did not exit"
varlona_pid=""

# Every request has its rows: two per good read (registers 0 and 1), one per
# spoilt answer; register 0 counts up from read to read.
header="Zeit;Slave-ID;Funktion;Adresse;Rohwert;Wert;Status;Antwortzeit (ms)"
[[ $(head -n 1 "$recording") == "$header" ]] || fail "the first line is not the header"
[[ $(grep -c '^Zeit;' "$recording") -eq 1 ]] || fail "more than one header"
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}'
good=$(grep -cE "^$stamp;1;FC03;0;[0-9]+;[0-9]+;OK;[0-9]+,[0-9]$" "$recording" || true)
second=$(grep -cE "^$stamp;1;FC03;1;1;1;OK;[0-9]+,[0-9]$" "$recording" || true)
failed=$(grep -cE "^$stamp;1;FC03;;;;[^;]+;$" "$recording" || true)
rows=$(($(wc -l <"$recording") - 1))
[[ $good -eq $second && $((good * 2 + failed)) -eq $rows ]] ||
  fail "rows other than reads: $good good, $second second registers, $failed failed of $rows"
[[ $((good + failed)) -eq $sent ]] || fail "$((good + failed)) reads recorded of $sent requests"
[[ $failed -ge 2 ]] || fail "only $failed spoilt answers recorded"
counts=$(grep -E ";FC03;0;" "$recording" | cut -d';' -f5)
sort -n -c <<<"$counts" 2>/dev/null && [[ $(sort -u <<<"$counts" | wc -l) -eq $good ]] ||
  fail "register 0 did not count up from read to read"

echo "e2e_trend: PASS: $sent requests recorded: $good good reads counting up, $failed failed"
