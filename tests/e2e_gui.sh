#!/bin/bash
# End-to-end test: the real binary under Xvfb, driven with xdotool like an
# operator, against varlona-slave on a pseudo-terminal. Passes when the slave has
# received exactly the expected requests and the window closes cleanly.
#
#   e2e_gui.sh VARLONA SLAVE
set -euo pipefail

# Helpers shared with e2e_atspi.sh.
# shellcheck source=tests/e2e_support.sh
source "$(dirname "$(readlink -f "$0")")/e2e_support.sh"

take_programs "$@"
need_tools Xvfb xdotool xclip perl timeout

# What a failing run shows.
report_failure() {
  echo "--- requests logged by varlona-slave:" >&2
  cat "$work/slave.log" >&2 2>/dev/null || true
  echo "--- output of varlona:" >&2
  cat "$work/varlona.out" >&2 2>/dev/null || true
  if [[ -n $xvfb_pid ]]; then
    echo "--- visible windows:" >&2
    for w in $(timeout 5 xdotool search --onlyvisible --name '.' 2>/dev/null); do
      timeout 5 xdotool getwindowname "$w" >&2 2>/dev/null || true
    done
  fi
}
make_work varlona-e2e

exited() {
  ! running "$varlona_pid"
}

requests() {
  if [[ -f $work/slave.log ]]; then wc -l <"$work/slave.log"; else echo 0; fi
}

at_least_requests() {
  [[ $(requests) -ge $1 ]]
}

wait_requests() {
  wait_for 50 at_least_requests "$1" || fail "no $2 request reached the slave within 5 s"
}

holds_device() {
  local fd
  for fd in /proc/"$varlona_pid"/fd/*; do
    [[ $(readlink "$fd" 2>/dev/null) == "$device" ]] && return 0
  done
  return 1
}

# Each run below: $1 tells the run apart in the failure messages.

# Starts varlona and waits for its main window; sets varlona_pid, window and
# the origin of the area below the menu bar (find_window).
start_tool() {
  QT_QPA_PLATFORM=xcb "$varlona" >"$work/varlona.out" 2>&1 &
  varlona_pid=$!
  find_window 15 || fail "the main window did not appear$1"
  # Docks match the window to its launcher by the class that the desktop
  # entry names as StartupWMClass.
  timeout 5 xdotool search --class '^Varlona$' | grep -qx "$window" ||
    fail "the main window's class is not Varlona$1"
}

# Port field (PortCombo at 10,28 210x24, its arrow on the right), then
# "Öffnen".
open_port() {
  type_into 100 40 "$link"
  press_open
  wait_for 50 holds_device || fail "the port $link was not opened$1 (no descriptor on $device)"
}

# Waits up to 5 s for varlona to end, after $1, with exit code 0.
expect_exit() {
  local rc=0
  wait_for 50 exited || fail "varlona did not exit within 5 s of $1"
  wait "$varlona_pid" || rc=$?
  varlona_pid=""
  [[ $rc -eq 0 ]] || fail "varlona exited with code $rc after $1"
}

start_slave "$slave"
start_xvfb
qt_environment

start_tool ""
open_port ""
[[ $(requests) -eq 0 ]] || fail "requests were sent before any command"

# "Lesen" page: start address, count, then the Lesen button.
page_type_into 200 52 0
page_type_into 330 52 2
page_click 415 52
wait_requests 1 "FC03"
sleep 0.3
expect_registers_0_and_1 "the result rows were not copied as expected"

# "Schreiben" tab, then one register (FC 06) and a list (FC 16).
click $((panel_x + 96)) $((panel_y + 12))
page_type_into 200 48 10
page_type_into 415 48 0x3E8
page_click 580 48
wait_requests 2 "FC06"
page_type_into 200 178 10
page_type_into 430 178 10,20,30
page_click 580 178
wait_requests 3 "FC16"

# The log at 720,129 below the logo: a click on its first line, End, then
# Shift+Up twice select the last three lines, the answer to the FC 16 write;
# Ctrl+C copies them as shown, time stamps included, one per line.
sleep 0.3
click 760 136
xdo key --clearmodifiers End shift+Up shift+Up ctrl+c
copied=$(clipboard)
stamp='\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\] '
unstamped=$(sed -E "s/^$stamp//" <<<"$copied")
if [[ $(grep -cE "^$stamp" <<<"$copied") -ne 3 || $unstamped != "RX (8 B): 01 10 00 0A 00 03 A0 0A
OK: FC16 – 3 Register ab 0x000A (10)
    0x000A (10) = \$000A (10), 0x000B (11) = \$0014 (20), 0x000C (12) = \$001E (30)" ]]; then
  printf -- '--- copied:\n%s\n' "$copied" >&2
  fail "the last three log lines were not copied as expected"
fi
expect_copied "$copied" primary "the primary selection does not hold the copied lines"

# Back on "Lesen": the type list (its popup opens on a click; two steps down
# is "Coils (FC 01)"), then 19 coils from 19.
click $((panel_x + 28)) $((panel_y + 12))
page_click 215 22
xdo key --delay 50 Down Down Return
page_type_into 200 52 19
page_type_into 330 52 19
page_click 415 52
wait_requests 4 "FC01"

# "Coils" tab, laid out as "Schreiben": coil 172 switched on (one step down
# in the value list is "EIN (1)"), then 10 coils from 19.
click $((panel_x + 160)) $((panel_y + 12))
page_type_into 200 48 172
page_click 415 48
xdo key --delay 50 Down Return
page_click 580 48
wait_requests 5 "FC05"
page_type_into 200 178 19
page_type_into 430 178 1,0,1,1,0,0,1,1,1,0
page_click 580 178
wait_requests 6 "FC15"

close_window || fail "could not send the close request"

expect_exit "closing its window"

# A stray byte would only be logged after the slave's 100 ms of silence.
sleep 0.3
expected="01 03 00 00 00 02 C4 0B
01 06 00 0A 03 E8 A9 76
01 10 00 0A 00 03 06 00 0A 00 14 00 1E 9E AD
01 01 00 13 00 13 8C 02
01 05 00 AC FF 00 4C 1B
01 0F 00 13 00 0A 02 CD 01 72 CB"
actual=$(cat "$work/slave.log")
if [[ $actual != "$expected" ]]; then
  echo "--- expected requests:" >&2
  echo "$expected" >&2
  fail "the slave received other requests than expected"
fi

# Started again with the port open, then ended by SIGTERM as at logout: exit
# code 0 and the port let go, its exclusive flag cleared (TIOCGEXCL).
exclusive() {
  perl -MFcntl -e '
    sysopen(my $f, $ARGV[0], O_RDWR | O_NOCTTY | O_NONBLOCK) or die "open $ARGV[0]: $!\n";
    my $flag = pack("i", 0);
    ioctl($f, 0x80045440, $flag) or die "TIOCGEXCL: $!\n";
    exit(unpack("i", $flag) ? 0 : 1)' "$device"
}
start_tool " a second time"
open_port " the second time"
exclusive || fail "the open port has no exclusive flag"
kill -TERM "$varlona_pid"
expect_exit "SIGTERM"
! exclusive || fail "the port kept its exclusive flag after SIGTERM"

# A cyclic read at 50 ms: IntervalSpin (560,10 110x24) typed to 50,
# "Zyklisch" (560,40) on, then "Lesen"; after some reads the same button,
# now "Stopp", ends them. Started again, SIGTERM ends the tool during the run.
# The same for a point clicked just before: --sync waits for the pointer to
# move, so it goes over the "Typ:" caption first.
page_click_again() {
  xdo mousemove --sync $((area_x + page_x + 30)) $((area_y + page_y + 22))
  page_click "$@"
}
only_reads_since() {
  tail -n +$(($1 + 1)) "$work/slave.log" | grep -qv '^01 03 00 00 00 02 C4 0B$' && return 1
  return 0
}
start_tool " for a cyclic read"
open_port " for the cyclic read"
before=$(requests)
page_type_into 600 52 50
page_click 490 52
page_click 415 52
wait_requests $((before + 5)) "cyclic FC03"
page_click_again 415 52
sleep 0.2
stopped=$(requests)
sleep 0.3
[[ $(requests) -eq $stopped ]] || fail "the cyclic read went on after Stopp"
only_reads_since "$before" || fail "the cyclic read sent another request than its FC03"
page_click_again 415 52
wait_requests $((stopped + 3)) "cyclic FC03 after a restart"
kill -TERM "$varlona_pid"
expect_exit "SIGTERM during a cyclic read"
ended=$(requests)
sleep 0.2
[[ $(requests) -eq $ended ]] || fail "requests came after the tool had ended"

# 3,5 written as a float with FC 16 in each byte order and read back in the
# same format. The format lists are reached from the keyboard, where Home
# and Down pick an entry without a popup: WriteFormatCombo by Tab from the
# values field, FormatCombo by Shift+Tab from the start address;
# their fifth entry is "32 Bit Gleitkomma (ABCD)", then CDAB, BADC, DCBA.
choose_format() {
  local order=$1 downs=() i
  shift
  for ((i = 0; i < 4 + order; i++)); do downs+=(Down); done
  xdo key --clearmodifiers --delay 30 "$@" Home "${downs[@]}"
}
start_tool " for the floats"
open_port " for the floats"
floats_from=$(requests)
for order in 0 1 2 3; do
  click $((panel_x + 96)) $((panel_y + 12))
  page_type_into 200 178 20
  page_type_into 430 178 "3,5"
  choose_format "$order" Tab
  page_click 580 178
  wait_requests $((floats_from + 2 * order + 1)) "FC16 of a float"
  click $((panel_x + 28)) $((panel_y + 12))
  page_type_into 330 52 2
  page_type_into 200 52 20
  choose_format "$order" shift+Tab
  page_click 415 52
  wait_requests $((floats_from + 2 * order + 2)) "FC03 of a float"
  sleep 0.3
  copy_two_rows
  row=$(clipboard | sed -n 2p)
  [[ $row == "0x0014${tab}20${tab}"*"${tab}3,5" ]] ||
    fail "the float written in byte order $order reads back as: $row"
done
kill -TERM "$varlona_pid"
expect_exit "SIGTERM after the floats"
expected="01 10 00 14 00 02 04 40 60 00 00 E6 8E
01 03 00 14 00 02 84 0F
01 10 00 14 00 02 04 00 00 40 60 C2 B8
01 03 00 14 00 02 84 0F
01 10 00 14 00 02 04 60 40 00 00 EC 84
01 03 00 14 00 02 84 0F
01 10 00 14 00 02 04 00 00 60 40 DA A0
01 03 00 14 00 02 84 0F"
actual=$(tail -n +$((floats_from + 1)) "$work/slave.log")
if [[ $actual != "$expected" ]]; then
  printf -- '--- expected requests:\n%s\n--- received:\n%s\n' "$expected" "$actual" >&2
  fail "the floats went out in other requests than expected"
fi

echo "e2e_gui: PASS: FC03, FC06, FC16, FC01, FC05 and FC15 requests as expected;" \
  "result rows and log lines copied; window closed, exit code 0;" \
  "SIGTERM with the port open: exit code 0, port let go;" \
  "cyclic read: $((stopped - before)) reads until Stopp, then none; SIGTERM during one: exit code 0;" \
  "3,5 written as a float in each byte order and read back"
