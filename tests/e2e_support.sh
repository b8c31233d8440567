# shellcheck shell=bash
# What the end-to-end scripts share: the slave simulator on a pseudo-terminal,
# an X server of their own, Qt's environment under it, the helpers for the
# processes they start (which the package test takes too), and the clicks,
# typing, clipboard and close request that drive the window. Sourced after
# set -euo pipefail; the functions that start something write into $work
# (make_work).

# The caller's displays and session bus are not the tests': with them a
# window would open on the caller's screen, or nowhere at all under
# QT_QPA_PLATFORM=offscreen, and a second run at the same time would share
# them. Each script starts an X server or a compositor of its own.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS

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

# The exit code is $1 where a script's own trap stopped processes first.
cleanup() {
  local rc=${1:-$?}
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

# varlona-slave $1 with the options after it, logging each request to
# $work/slave.log. It prints its device once the pseudo-terminal is ready. Sets slave_pid, link (the name
# to type as the port) and device.
start_slave() {
  link="$work/link"
  "$1" "${@:2}" --log "$work/slave.log" --link "$link" >"$work/slave.out" 2>&1 &
  slave_pid=$!
  wait_for 50 test -s "$work/slave.out" || fail "varlona-slave printed no device path"
  device=$(head -n 1 "$work/slave.out")
  [[ $device == /dev/* && -L $link ]] || fail "varlona-slave gave no usable device: $device"
}

# A display of our own, of 1400x900 pixels or the size given as WxH: Xvfb
# takes the first free number itself and writes it once it listens, so two
# tests started side by side never get the same one. Without -auth the
# server takes local clients, which e2e_gui.sh's close request relies on.
# Sets xvfb_pid and DISPLAY.
start_xvfb() {
  # The number of a display before it, which the wait below must not take.
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${1:-1400x900}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.out" 2>&1 &
  xvfb_pid=$!
  wait_for 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.out")"
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
  unset XAUTHORITY
}

# Qt warns without a runtime directory, and root has none in CI. Scaling,
# themes and style overrides from the environment would move the controls.
# Nothing is written into the user's home: the settings Qt keeps of its own
# (QtProject.conf of the file dialogs), caches and the documents folder are
# in a home of the run's own.
qt_environment() {
  mkdir -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$work/home/Documents"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
    XDG_DATA_HOME="$work/home/.local/share"
  unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR \
    QT_ENABLE_HIGHDPI_SCALING QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
}

# Controls are placed in the area below the menu bar, whose height Qt takes
# from the font: 18 pixels with the Fusion style and the 11-pixel font that
# the tool takes where, as here, no desktop names one.
menu_bar_height=18
# ModePanel sits at 10,88; its pages start 2 pixels right of it and 25 below,
# under the tab bar.
panel_x=10 panel_y=88
page_x=$((panel_x + 2)) page_y=$((panel_y + 25))

xdo() {
  timeout 10 xdotool "$@" || fail "xdotool $* failed"
}

# Clicks at a point of the area below the menu bar.
click() {
  xdo mousemove --sync $((area_x + $1)) $((area_y + $2))
  xdo click 1
}

# Clicks into a text field, selects what it holds and types over it.
type_into() {
  click "$1" "$2"
  xdo key --clearmodifiers ctrl+a
  xdo type --delay 15 "$3"
}

# The same for a point of the tab page.
page_click() {
  click $((page_x + $1)) $((page_y + $2))
}

page_type_into() {
  type_into $((page_x + $1)) $((page_y + $2)) "$3"
}

# What Ctrl+C put on the clipboard, or into the primary selection with
# "primary".
clipboard() {
  timeout 5 xclip -o -selection "${1:-clipboard}" 2>/dev/null || true
}

expect_copied() {
  local copied
  copied=$(clipboard "$2")
  if [[ $copied != "$1" ]]; then
    printf -- '--- expected in the %s:\n%s\n--- copied:\n%s\n' "${2:-clipboard}" "$1" "$copied" >&2
    fail "$3"
  fi
}

# The cells of a copied row are apart by tabs.
tab=$'\t'

# Copies the first two rows of the result list with its header: a click into
# its first row (the list at 10,80 of the page, below its header) and
# Shift+Down select both, Ctrl+C copies them.
copy_two_rows() {
  page_click 100 107
  xdo key --clearmodifiers shift+Down ctrl+c
}

# Copies the first two rows and expects holding registers 0 and 1 of the
# simulator (register N holds N) there; fails with $1 otherwise.
expect_registers_0_and_1() {
  copy_two_rows
  expect_copied "Adresse${tab}Adresse dez.${tab}Hex${tab}Dezimal
0x0000${tab}0${tab}\$0000${tab}0
0x0001${tab}1${tab}\$0001${tab}1" clipboard "$1"
}

# Waits up to $1 seconds for the main window to be shown; sets window and
# area_x, area_y: the origin of the area below its menu bar.
find_window() {
  local geometry
  window=$(timeout "$1" xdotool search --sync --onlyvisible --name '^Varlona$' | head -n 1) || return 1
  [[ -n $window ]] || return 1
  geometry=$(timeout 5 xdotool getwindowgeometry --shell "$window") || fail "no geometry for window $window"
  eval "$geometry"
  area_x=$X
  area_y=$((Y + menu_bar_height))
}

# Presses "Öffnen", 88 wide at 104 right of TimeoutSpin's right edge
# (690 + 80).
press_open() {
  click $((690 + 80 + 104 + 44)) 40
}

# Starts varlona with $1 in "Port", waits for its main window and presses
# "Öffnen"; sets varlona_pid.
start_and_open() {
  QT_QPA_PLATFORM=xcb "$varlona" "$1" >"$work/varlona.out" 2>&1 &
  varlona_pid=$!
  find_window 15 || fail "the main window did not appear"
  press_open
}

# Asks $window to close as a window manager would: WM_DELETE_WINDOW in a
# WM_PROTOCOLS client message. There is no window manager here, and xdotool's
# windowclose destroys the window without telling the tool.
close_window() {
  perl -MIO::Socket::UNIX -e '
    my ($path, $window) = @ARGV;
    # The abstract socket first, as Xlib takes it: the file in /tmp/.X11-unix
    # is taken over by any server started later on the same number without
    # an abstract socket of its own, and is missing where /tmp/.X11-unix is
    # not writable.
    my $x = IO::Socket::UNIX->new(Peer => "\0$path") || IO::Socket::UNIX->new(Peer => $path)
      or die "connect $path: $!\n";
    sub get { my $n = shift; my $buf = ""; while (length($buf) < $n) {
      sysread($x, $buf, $n - length($buf), length($buf)) or die "X server closed\n"; } $buf }
    syswrite($x, pack("a1 x v v v v x2", "l", 11, 0, 0, 0));
    my ($ok, undef, undef, $more) = unpack("C x v v v", get(8));
    $ok == 1 or die "X server refused the connection\n";
    get(4 * $more);
    sub atom { my $name = shift; my $pad = (4 - length($name) % 4) % 4;
      syswrite($x, pack("C C v v x2 a* x$pad", 16, 0, 2 + (length($name) + $pad) / 4,
                        length($name), $name));
      my $reply = get(32); ord($reply) == 1 or die "InternAtom $name failed\n";
      unpack("x8 V", $reply) }
    my ($protocols, $delete) = (atom("WM_PROTOCOLS"), atom("WM_DELETE_WINDOW"));
    my $event = pack("C C v V V V V x12", 33, 32, 0, $window, $protocols, $delete, 0);
    syswrite($x, pack("C C v V V a32", 25, 0, 11, $window, 0, $event));
    syswrite($x, pack("C x v", 43, 1));
    ord(get(32)) == 1 or die "SendEvent failed\n";
  ' "/tmp/.X11-unix/X${DISPLAY#:}" "$window"
}
