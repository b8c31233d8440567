#!/bin/bash
# End-to-end test under a window manager: the real binary on the common
# screens, each an X server of that size with openbox, which puts a title
# bar and borders around the window some time after it is shown. Passes
# when on every screen the window, its frame and title bar included, comes
# to lie within the screen, centred on it for the frame it got: 1280 x 720
# is the screen on which a window placed for a frame it only assumed
# ended below the screen.
#
#   e2e_window_manager.sh VARLONA SLAVE
set -euo pipefail

# shellcheck source=tests/e2e_support.sh
source "$(dirname "$(readlink -f "$0")")/e2e_support.sh"

take_programs "$@"
need_tools Xvfb openbox xdotool xwininfo xprop timeout

# The screens, each with the scaling of a desktop at 100, 125 or 150 %.
screens=(
  "1024x768"
  "1280x720"
  "1366x768"
  "1366x768 QT_FONT_DPI=120"
  "1366x768 QT_FONT_DPI=144"
  "1366x768 QT_SCALE_FACTOR=1.25"
  "1366x768 QT_SCALE_FACTOR=1.5"
  "1920x1080 QT_FONT_DPI=144"
  "1920x1080 QT_SCALE_FACTOR=1.5"
)

wm_pid="" frame=""
report_failure() {
  echo "--- the frame last seen (left top right bottom): $frame" >&2
  echo "--- varlona:" >&2
  cat "$work/varlona.out" >&2 2>/dev/null || true
  echo "--- openbox:" >&2
  tail -n 20 "$work/openbox.out" >&2 2>/dev/null || true
  echo "--- Xvfb on $DISPLAY:" >&2
  tail -n 20 "$work/xvfb.out" >&2 2>/dev/null || true
  running "$xvfb_pid" || echo "(Xvfb has ended)" >&2
}
make_work varlona-window-manager
trap 'rc=$?; stop "$wm_pid"; cleanup "$rc"' EXIT
qt_environment

# The window manager's own check window: openbox manages the screen.
managing() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# The frame around window $1 on the screen, as "left top right bottom", once
# the window manager has told its extents. Sets frame.
frame_of() {
  local extents x y w h l r t b
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null) || return 1
  [[ $extents == *=* ]] || return 1
  read -r l r t b <<<"${extents#*=}"
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print "x=" $4}
    /Absolute upper-left Y/ {print "y=" $4} /Width:/ {print "w=" $2} /Height:/ {print "h=" $2}')"
  frame="$((x - ${l%,})) $((y - ${t%,})) $((x + w + ${r%,})) $((y + h + b))"
}

# The shown window titled Varlona. Sets window.
find_window() {
  window=$(xdotool search --onlyvisible --name '^Varlona$' 2>/dev/null | head -n 1)
  [[ -n $window ]]
}

# Whether the frame of window $1 lies within a screen of $2 x $3.
framed_within() {
  frame_of "$1" || return 1
  local left top right bottom
  read -r left top right bottom <<<"$frame"
  ((left >= 0 && top >= 0 && right <= $2 && bottom <= $3))
}

# Whether the frame of window $1 lies within a screen of $2 x $3 and in its
# middle: as far from the left edge as from the right, and from the top as
# from the bottom, give or take the pixel or two that rounding to the
# screen's scale leaves.
framed_centred() {
  framed_within "$@" || return 1
  local left top right bottom
  read -r left top right bottom <<<"$frame"
  local across=$((left - ($2 - right))) down=$((top - ($3 - bottom)))
  ((across >= -2 && across <= 2 && down >= -2 && down <= 2))
}

# The servers, window manager and tool of one screen ended.
end_screen() {
  stop "$varlona_pid"
  varlona_pid=""
  stop "$wm_pid"
  wm_pid=""
  stop "$xvfb_pid"
  xvfb_pid=""
}

# One screen: its X server, openbox on it, the tool under it, until the
# window shows. Fails when the X server does not take openbox or the tool,
# as a server of its own that other tests' servers disturbed does now and
# then on a loaded machine.
start_screen() {
  start_xvfb "$size"
  openbox >"$work/openbox.out" 2>&1 &
  wm_pid=$!
  wait_for 100 managing || return 1
  env ${scaling:+"$scaling"} "$varlona" >"$work/varlona.out" 2>&1 &
  varlona_pid=$!
  wait_for 100 find_window
}

for screen in "${screens[@]}"; do
  read -r size scaling <<<"$screen"
  width=${size%x*} height=${size#*x}
  for attempt in 1 2 3; do
    start_screen && break
    echo "e2e_window_manager: $screen: no window under openbox, another server ($attempt)" >&2
    [[ $attempt -lt 3 ]] || fail "$screen: no window Varlona under openbox"
    end_screen
  done
  wait_for 50 framed_centred "$window" "$width" "$height" ||
    fail "$screen: the window with its frame is not whole and centred on the screen of $width x $height"
  echo "e2e_window_manager: $screen: the frame at $frame"
  end_screen
done
echo "e2e_window_manager: PASS: on every screen the window with its frame and title bar centred within the screen"
