#!/bin/bash
# Installs the Debian packages that building (and, with "test", testing;
# with "bench", the benchmarks, which need the same) needs.
set -euo pipefail

# qt6-translations-l10n holds Qt's own German texts, which the tool loads;
# fonts-liberation2 the font the window is laid out for; fonts-freefont-ttf
# the pictures of CR and LF (U+240D, U+240A) that the log draws in ASCII
# frames, which neither Liberation nor DejaVu holds; qt6-wayland the plug-in
# that opens the window on a Wayland desktop.
packages=(g++ cmake make pkg-config qt6-base-dev qt6-translations-l10n fonts-liberation2
  fonts-freefont-ttf fonts-dejavu-core python3 qt6-wayland)
if [[ "${1:-}" == test || "${1:-}" == bench ]]; then
  # libmodbus is an independent peer of the interoperability tests;
  # Xvfb and xdotool drive the real binary in the end-to-end test; the
  # accessibility bus, a D-Bus session and pyatspi read it as a screen reader.
  # The package test builds the .deb (dpkg-shlibdeps from dpkg-dev, which
  # looks at the binaries with file), checks it with lintian and validates the
  # desktop files.
  # clang builds the tests under the sanitizers and the libFuzzer targets;
  # its sanitizer and fuzzer runtimes come apart from it.
  packages+=(libgtest-dev libbenchmark-dev libmodbus-dev socat xvfb xauth xdotool xclip clang libclang-rt-dev)
  packages+=(dpkg-dev file lintian desktop-file-utils appstream)
  # The font table sets the desktop's font as a user does, through qt6ct.
  packages+=(qt6ct)
  packages+=(at-spi2-core dbus-daemon python3-pyatspi)
  # Independent peers of the device queries: mbpoll asks for the server id
  # (function 17), pymodbus serves a device identification (function 43/14)
  # and the register functions (03, 06, 16, 22, 23).
  packages+=(mbpoll python3-pymodbus python3-serial python3-serial-asyncio)
  # A headless Wayland compositor for the end-to-end test on Wayland; a
  # window manager, which frames the window, and x11-utils, which read the
  # frame, for the end-to-end test on the common screens.
  packages+=(weston openbox x11-utils)
  # The network lines' peers: ser2net as a device server with the Telnet COM
  # port option; mbpoll also as a Modbus TCP master against the simulator,
  # and the terminal poller the cyclic read is measured against.
  packages+=(ser2net)
  # tshark opens the capture files of the tab "Mithören" and decodes their
  # frames as Modbus RTU; strace shows that listening never writes.
  packages+=(tshark strace)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
