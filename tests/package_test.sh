#!/bin/bash
# Package test: builds the .deb with CPack from a build folder, has lintian
# check it as a Debian packager would, unpacks it into a scratch folder, checks
# that the programs, the manual pages, the desktop entry, the metainfo, the
# icons, the copyright file, the changelog and the README are inside (the
# desktop entry and the metainfo as the build configured them, which the tests
# desktop_entry_valid and metainfo_valid validate), and starts the unpacked
# program offscreen until its main thread waits for its first event.
#
#   package_test.sh BUILD_DIR APP_ID SANITIZED
#
# SANITIZED is 1 for a build under the sanitizers, which check the C
# library's calls themselves and so are built without fortified calls.
set -euo pipefail
# fail, need_tools, make_work and stop, shared with the end-to-end scripts.
# shellcheck source=tests/e2e_support.sh
source "$(dirname "$(readlink -f "$0")")/e2e_support.sh"

if [[ $# -ne 3 ]]; then
  echo "usage: $0 BUILD_DIR APP_ID SANITIZED" >&2
  exit 2
fi
build=$(readlink -f "$1")
id=$2
hardening_tags=(hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro)
lintian_options=()
if [[ $3 == 1 ]]; then
  hardening_tags=(hardening-no-bindnow hardening-no-relro)
  lintian_options=(--suppress-tags hardening-no-fortify-functions)
fi

need_tools cpack dpkg-deb lintian

report_failure() {
  if [[ -s $work/varlona.out ]]; then
    echo "--- output of varlona:" >&2
    cat "$work/varlona.out" >&2
  fi
}
make_work varlona-package

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.out" 2>&1 ||
  { cat "$work/cpack.out" >&2; fail "cpack -G DEB failed"; }
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single .deb"
deb=${debs[0]}

# The control fields that a Debian package needs, and the library
# dependencies that dpkg-shlibdeps found.
for field in Package Version Architecture Maintainer Section Description; do
  [[ -n $(dpkg-deb -f "$deb" "$field") ]] || fail "no $field in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6widgets6; do
  [[ $depends == *"$lib ("* ]] || fail "Depends lacks $lib: $depends"
done
# Qt's German texts come from Debian's translations package, the font that
# the window is laid out for from Liberation's, the pictures of CR and LF in
# ASCII frames from FreeFont's, the Wayland plug-in from qt6-wayland.
for package in qt6-translations-l10n fonts-liberation2 fonts-freefont-ttf qt6-wayland; do
  [[ $depends == *"$package"* ]] || fail "Depends lacks $package: $depends"
done

# Every check lintian has, pedantic ones too: no error, no warning, and none
# of the informational tags of a binary built without Debian's hardening or
# with the compiler's notes left in.
lintian_out=$(lintian -EvIL +pedantic "${lintian_options[@]}" --fail-on error,warning "$deb" 2>&1) ||
  { echo "$lintian_out" >&2; fail "lintian reports errors or warnings"; }
for tag in "${hardening_tags[@]}" binary-has-unneeded-section no-manual-page no-changelog; do
  if grep -q "$tag" <<<"$lintian_out"; then
    echo "$lintian_out" >&2
    fail "lintian reports $tag"
  fi
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
expected=(
  usr/bin/varlona
  usr/bin/varlona-slave
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  usr/share/doc/varlona/copyright
  usr/share/doc/varlona/changelog.gz
  usr/share/doc/varlona/README.md
  usr/share/man/man1/varlona.1.gz
  usr/share/man/man1/varlona-slave.1.gz
  usr/share/man/de/man1/varlona.1.gz
  usr/share/man/de/man1/varlona-slave.1.gz
)
for f in "${expected[@]}"; do
  [[ -s $root/$f ]] || fail "missing in the package: /$f"
done
for size in 16 32 48 64 128 256; do
  icon="usr/share/icons/hicolor/${size}x$size/apps/$id.png"
  [[ -s $root/$icon ]] || fail "missing in the package: /$icon"
  info=$(file -b "$root/$icon")
  [[ $info == "PNG image data, $size x $size,"* ]] || fail "the ${size} px icon is $info"
done
for program in varlona varlona-slave; do
  [[ -x $root/usr/bin/$program ]] || fail "/usr/bin/$program is not executable"
done
copyright="$root/usr/share/doc/varlona/copyright"
for line in 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  'Files: *' 'Copyright: 2026 Varlona-Projekt' 'License: Expat'; do
  grep -qxF "$line" "$copyright" || fail "the copyright file lacks the line: $line"
done
grep -qxF ' Permission is hereby granted, free of charge, to any person obtaining a copy' \
  "$copyright" || fail "the copyright file lacks the licence text"
cmp -s "$build/$id.desktop" "$root/usr/share/applications/$id.desktop" ||
  fail "the packaged desktop entry is not the one the build configured"
cmp -s "$build/$id.metainfo.xml" "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the packaged metainfo is not the one the build configured"
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "desktop entry names another icon"
# The window's class on X11, which the end-to-end test checks.
grep -qx "StartupWMClass=Varlona" "$root/usr/share/applications/$id.desktop" ||
  fail "the desktop entry names no StartupWMClass Varlona"
# Read whole before grep looks: grep -q leaves at the first line, and a help
# text longer than stdio's buffer would then end its writer by SIGPIPE.
slave_help=$("$root/usr/bin/varlona-slave" --help) || true
grep -q '^Aufruf: varlona-slave' <<<"$slave_help" ||
  fail "the unpacked varlona-slave does not run"

# Both programs answer --version, and varlona --help, with no display.
version=$(dpkg-deb -f "$deb" Version)
[[ $(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/varlona" --version) == \
  "Varlona $version" ]] || fail "varlona --version does not print Varlona $version"
[[ $("$root/usr/bin/varlona-slave" --version) == "varlona-slave $version" ]] ||
  fail "varlona-slave --version does not print varlona-slave $version"
# Read whole too: the help is longer than stdio's buffer.
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/varlona" --help) || true
grep -q '^Aufruf: varlona' <<<"$help" || fail "varlona --help prints no usage"

# The README's pictures are where its links lead, and the metainfo lists
# each as a screenshot.
doc="$root/usr/share/doc/varlona"
for picture in $(grep -oE '!\[[^]]*\]\([^)]+\)' "$doc/README.md" | sed -E 's/.*\((.*)\)/\1/'); do
  [[ -s $doc/$picture ]] || fail "the installed README shows $picture, which is not installed"
  grep -qF "/$picture</image>" "$root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo lists no screenshot $picture"
done

# The manual pages, English and German: well-formed for man, and each option
# that a program's --help names is in its page.
manual() {
  zcat "$root/usr/share/man/$2man1/$1.1.gz" | sed 's/\\-/-/g'
}
options() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$1" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u
}
for language in "" de/; do
  for program in varlona varlona-slave; do
    page=$(manual "$program" "$language")
    [[ $page == .TH* ]] || fail "the manual page ${language}$program does not start with .TH"
    count=0
    for option in $(options "$program"); do
      grep -qF -- "$option" <<<"$page" || fail "the manual page ${language}$program lacks $option"
      count=$((count + 1))
    done
    [[ $count -ge 4 ]] || fail "only $count options found in $program --help"
  done
done

# The unpacked program, offscreen, until its main thread sleeps in poll: the
# toolkit's event wait, reached only after the main window is built. The
# platform comes from Qt's own command-line option, with no display to fall
# back on.
mkdir -m 700 "$work/runtime"
env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/runtime" \
  "$root/usr/bin/varlona" -platform offscreen >"$work/varlona.out" 2>&1 &
varlona_pid=$!
waiting() {
  local nr wchan
  read -r nr _ <"/proc/$varlona_pid/syscall" 2>/dev/null || return 1
  wchan=$(cat "/proc/$varlona_pid/wchan" 2>/dev/null || true)
  # poll and ppoll on x86-64, or the kernel's poll sleep on any architecture.
  [[ $nr == 7 || $nr == 271 || $wchan == *poll* ]]
}
# A busy machine may take long to start it, and may find it awake again at
# a second look (a timer's turn): the first look that finds it waiting counts.
waited=""
for _ in $(seq 600); do
  waiting && waited=yes && break
  kill -0 "$varlona_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n $waited ]] || fail "the unpacked varlona never waited for an event"
# Still running a while later, and stopped by SIGTERM: either its own clean
# exit or the default action of the signal.
sleep 2
kill -0 "$varlona_pid" 2>/dev/null || fail "varlona ended by itself"
kill -TERM "$varlona_pid"
rc=0
wait "$varlona_pid" || rc=$?
varlona_pid=""
[[ $rc -eq 0 || $rc -eq 143 ]] || fail "varlona ended with code $rc on SIGTERM"

size=$(stat -c %s "$deb")
echo "package_test: PASS: $(basename "$deb"), $size bytes; Depends: $depends"
echo "lintian -EvIL +pedantic: ${lintian_out:-no tags}"
