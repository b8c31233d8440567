#!/bin/bash
# End-to-end test of the tab "Datenpunkte": the real binary under Xvfb opens
# a list file of three slaves of the simulator through its dialog, reads it
# cyclically in a request per slave and function, writes one row and sees
# the value read back, and saves the list again, the same to the byte.
#
#   e2e_points.sh VARLONA SLAVE
set -euo pipefail

# shellcheck source=tests/e2e_support.sh
source "$(dirname "$(readlink -f "$0")")/e2e_support.sh"

take_programs "$@"
need_tools Xvfb xdotool xclip timeout cmp

report_failure() {
  echo "--- output of varlona:" >&2
  cat "$work/varlona.out" >&2 2>/dev/null || true
  echo "--- requests the simulator saw (last 20):" >&2
  tail -n 20 "$work/slave.log" >&2 2>/dev/null || true
}
make_work varlona-e2e-points

# Requests that begin with the bytes given, as the simulator logged them.
seen() {
  if [[ -f $work/slave.log ]]; then grep -c "^$1" "$work/slave.log" || true; else echo 0; fi
}
seen_at_least() {
  [[ $(seen "$1") -ge $2 ]]
}

start_slave "$slave" --ids 1-3 --own-maps --count-up 2
start_xvfb
qt_environment
list="$work/home/Documents/liste.csv"
again="$work/home/Documents/wieder.csv"
cat >"$list" <<'LIST'
Name;Slave-ID;Bereich;Adresse;Format;Faktor;Einheit
Zähler;1;Holding;2;Hex / Dezimal;1;
Sollwert;2;Holding;10;Hex / Dezimal;0,1;V
Temperatur;3;Input;100;Vorzeichenbehaftet (16 Bit);0,1;°C
Freigabe;3;Coils;1;;1;
LIST
start_and_open "$link"

# The tab "Datenpunkte", the sixth, then "Liste öffnen..." (449,74 of its
# page): the file dialog opens on its name field, where the path is typed.
click $((panel_x + 345)) $((panel_y + 12))
page_click 504 86
sleep 1
xdo key --clearmodifiers ctrl+a
xdo type --delay 15 "$list"
xdo key Return
sleep 0.5

# The interval (205 of the bottom row, 15 above the page's end) to 100 ms,
# then "Zyklisch": four requests a round, one per slave and function.
bottom=529
page_type_into 260 $bottom 100
page_click 125 $bottom
wait_for 100 seen_at_least "03 04 00 64 00 01" 5 ||
  fail "the cyclic read did not reach five rounds in 10 s"
for request in "01 03 00 02 00 01" "02 03 00 0A 00 01" "03 01 00 01 00 01" "03 04 00 64 00 01"; do
  [[ $(seen "$request") -ge 4 ]] || fail "no request $request in each round"
done
[[ $(seen "03 03") -eq 0 ]] || fail "slave 3's input register read with the wrong function"

# The second row, "Sollwert" of slave 2 with factor 0,1, holds its own
# holding register 10, 1010: 101 V. 12,3 V writes 123 by FC 06 and is read
# back in the cycle's next round. Ctrl+C in the list copies the selected row
# under the column titles.
# The click goes a pixel to the side each time: a pointer that is already
# where it is sent raises no motion, which mousemove --sync waits for.
# Sets value to the row's "Wert".
copies=0
copy_value() {
  copies=$((copies + 1))
  page_click $((100 + copies % 2)) 145
  xdo key --clearmodifiers ctrl+c
  value=$(clipboard | sed -n 2p | cut -f6)
}
copy_value
[[ $value == "101" ]] || fail "slave 2's row shows \"$value\", not its own 101"
page_type_into 500 $bottom "12,3"
xdo key Return
wait_for 50 seen_at_least "02 06 00 0A 00 7B" 1 || fail "the write of 12,3 V (123 = 00 7B) was not sent"
writes=$(grep -n "^02 06 00 0A 00 7B" "$work/slave.log" | head -n 1 | cut -d: -f1)
read_back() {
  tail -n +"$writes" "$work/slave.log" | grep -q "^02 03 00 0A 00 01"
}
wait_for 50 read_back || fail "the row written was not read again"
sleep 0.3
shows_written() {
  copy_value
  [[ $value == "12,3" ]]
}
wait_for 30 shows_written || fail "the row shows \"$value\", not the 12,3 written"

# "Zyklisch" off, then "Liste speichern..." (565,74) under another name.
page_click 125 $bottom
sleep 0.3
page_click 622 86
sleep 1
xdo key --clearmodifiers ctrl+a
xdo type --delay 15 "$again"
xdo key Return
wait_for 50 test -s "$again" || fail "the list was not saved"
cmp "$list" "$again" || fail "the list saved again differs from the one opened"

close_window || fail "could not send the close request"
wait_for 50 eval '! running "$varlona_pid"' || fail "varlona did not exit"
varlona_pid=""

echo "e2e_points: PASS: $(wc -l <"$work/slave.log") requests, four a round; 12,3 V written and read back; the list saved again byte for byte"
