#!/bin/bash
# End-to-end test of the tab "Mithören": mbpoll polls the simulator at
# 19200 8E1 while the real binary under Xvfb, traced by strace, listens on
# the simulator's bus, whose bytes come in 16 ms pieces as from a USB
# adapter. "Einstellungen erkennen" finds the line's settings from the
# traffic alone; then every transaction mbpoll makes is heard, paired and
# decoded in the log, a request nobody answers is named, the list saved as
# pcap decodes in tshark as Modbus RTU with good CRCs, and the process never
# wrote to the bus nor switched its modem lines.
#
#   e2e_monitor.sh VARLONA SLAVE
set -euo pipefail

# shellcheck source=tests/e2e_support.sh
source "$(dirname "$(readlink -f "$0")")/e2e_support.sh"

take_programs "$@"
need_tools Xvfb xdotool xclip timeout mbpoll strace tshark

report_failure() {
  echo "--- output of varlona:" >&2
  tail -n 20 "$work/varlona.out" >&2 2>/dev/null || true
  echo "--- the log copied last:" >&2
  tail -n 40 "$work/log.txt" >&2 2>/dev/null || true
  echo "--- requests the simulator saw (last 20):" >&2
  tail -n 20 "$work/slave.log" >&2 2>/dev/null || true
}
make_work varlona-e2e-monitor

start_slave "$slave" --ids 1,2 --baud 19200 --parity even --line-check \
  --bus "$work/bus" --bus-latency 16
wait_for 50 test "$(wc -l <"$work/slave.out")" -ge 2 || fail "varlona-slave printed no bus device"
bus=$(sed -n 2p "$work/slave.out")
[[ $bus == /dev/pts/* && -L $work/bus ]] || fail "varlona-slave gave no usable bus: $bus"
start_xvfb
qt_environment

QT_QPA_PLATFORM=xcb strace -f -y -qq -o "$work/trace" \
  -e trace=write,writev,pwrite64,pwritev,pwritev2,ioctl "$varlona" "$work/bus" \
  >"$work/varlona.out" 2>&1 &
varlona_pid=$!
find_window 30 || fail "the main window did not appear"

# The log as it stands: a click into it, Ctrl+A and Ctrl+C. The click goes
# to one of two points in turn: a move with --sync to where the pointer
# already is would wait for a motion that never comes.
log_y=300
copy_log() {
  log_y=$((650 - log_y))
  click 1000 $log_y
  xdo key --clearmodifiers ctrl+a ctrl+c
  clipboard >"$work/log.txt"
}
logged() {
  copy_log
  grep -qF -- "$1" "$work/log.txt"
}
# mbpoll once with the options given, then the values to write after "--".
mb() {
  local options=() values=()
  while [[ $# -gt 0 && $1 != -- ]]; do
    options+=("$1")
    shift
  done
  [[ $# -gt 0 ]] && shift
  values=("$@")
  timeout 10 mbpoll -m rtu -b 19200 -P even -d 8 -s 1 -0 -1 -o 0.3 "${options[@]}" "$work/link" \
    "${values[@]}" >/dev/null 2>&1 || true
}

# The tab "Mithören", the seventh; its buttons "Start" (10,10 of the page)
# and "Einstellungen erkennen" (110,10).
click $((panel_x + 425)) $((panel_y + 12))
# mbpoll polls until the settings are found, each request in a run of its own.
( while [[ ! -e $work/found ]]; do mb -a 1 -r 0 -c 2 -t 4; sleep 0.05; done ) &
poller=$!
page_click 200 22
wait_for 300 logged "Verkehr erkannt bei 19200 Baud, 8E1" ||
  fail "the settings were not found from the traffic"
touch "$work/found"
wait "$poller"
sleep 0.5

# Listening at the settings found: each function once, and a request to
# slave 9, which nobody answers. "Start" and "Stopp" are pressed at two
# points of the button.
page_click 45 22
wait_for 100 logged "Mithören: $work/bus, 19200 Baud, 8E1" || fail "the listening did not start"
mb -a 1 -r 0 -c 10 -t 4
mb -a 2 -r 5 -t 4 -- 1234
mb -a 1 -r 0 -t 4 -- 7 8 9
mb -a 1 -r 100 -c 3 -t 3
mb -a 2 -r 1 -c 12 -t 0
mb -a 2 -r 3 -t 0 -- 1
mb -a 1 -r 0 -c 5 -t 1
mb -a 1 -u
mb -a 9 -r 0 -t 4
sleep 1.5
page_click 65 22
sleep 0.5
copy_log

heard=$(grep -cE '\] BUS \([0-9]+ B\): ' "$work/log.txt" || true)
for line in "BUS (8 B): 01 03 00 00 00 0A C5 CD" \
  "Anfrage an Slave 1: FC03 – 10 Register ab 0x0000 (0) lesen" \
  "Antwort von Slave 1: OK: FC03 – 10 Register ab 0x0000 (0)" \
  "Anfrage an Slave 2: FC06 – Reg 0x0005 (5) := \$04D2 (1234)" \
  "Anfrage an Slave 1: FC16 – 3 Register ab 0x0000 (0) schreiben" \
  "Anfrage an Slave 1: FC04 – 3 Register ab 0x0064 (100) lesen" \
  "Anfrage an Slave 2: FC01 – 12 Coils ab 0x0001 (1) lesen" \
  "Anfrage an Slave 2: FC05 – Coil 0x0003 (3) := EIN" \
  "Anfrage an Slave 1: FC02 – 5 Eingänge ab 0x0000 (0) lesen" \
  "Anfrage an Slave 1: FC17 – Kennung abfragen" \
  "Anfrage an Slave 9: FC03 – 1 Register ab 0x0000 (0) lesen" \
  "Keine Antwort innerhalb von"; do
  grep -qF -- "$line" "$work/log.txt" || fail "the log lacks: $line"
done
grep -q "Mithören beendet. Gehört: " "$work/log.txt" || fail "no counters at the end"
[[ $heard -ge 17 ]] || fail "only $heard frames heard"

# "Als pcap speichern..." from the list's context menu (its fourth item,
# after "Kopieren", "Alles auswählen" and a separator): the save dialog
# opens on its name field, where the path is typed.
capture="$work/home/Documents/mitschnitt.pcap"
page_click 300 150
xdo click 3
sleep 0.5
xdo key Down Down Down Return
sleep 1
xdo key --clearmodifiers ctrl+a
xdo type --delay 15 "$capture"
xdo key Return
wait_for 50 test -s "$capture" || fail "the capture was not saved"
tshark -o mbrtu.udp.port:502 -o mbrtu.crc_verification:TRUE -r "$capture" -T fields \
  -e mbrtu.unit_id -e modbus.func_code -e mbrtu.crc16.status -e _ws.col.Info \
  >"$work/decoded.txt" 2>/dev/null || fail "tshark did not read the capture"
frames=$(wc -l <"$work/decoded.txt")
decoded=$(grep -cE $'^[0-9]+\t[0-9]+\t1\t' "$work/decoded.txt" || true)
# Every frame but the request of function 17, which Wireshark takes for no
# Modbus RTU frame, decodes with a good CRC.
[[ $frames -ge 17 && $decoded -eq $((frames - 1)) ]] ||
  fail "$decoded of $frames frames decoded with a good CRC: $(cat "$work/decoded.txt")"
[[ $(grep -c 'Query' "$work/decoded.txt") -ge 8 && $(grep -c 'Response' "$work/decoded.txt") -ge 8 ]] ||
  fail "requests and answers not told apart: $(cat "$work/decoded.txt")"

close_window || fail "could not send the close request"
wait_for 100 eval '! running "$varlona_pid"' || fail "varlona did not exit"
varlona_pid=""

# Not one write to the bus, and its modem lines never raised nor RS-485 set.
if grep -E "(write|writev|pwrite64|pwritev2?)\([0-9]+<$bus>" "$work/trace" >&2; then
  fail "varlona wrote to the bus"
fi
if grep -E "ioctl\([0-9]+<$bus>, (TIOCMBIS|TIOCMSET|TIOCSRS485)" "$work/trace" >&2; then
  fail "varlona raised a modem line or switched RS-485 mode on the bus"
fi
grep -qE "ioctl\([0-9]+<$bus>, TIOCEXCL" "$work/trace" || fail "the trace shows no open of the bus"

echo "e2e_monitor: PASS: settings found from the traffic; $heard frames heard and decoded; $frames frames in the capture, $decoded decoded by tshark with a good CRC; no write to the bus"
