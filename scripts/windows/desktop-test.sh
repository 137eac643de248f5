#!/usr/bin/env bash
# The desktop test on the Windows build: the real zelm.exe under Wine, in an
# X session with a window manager, driven as a user does (a folder dragged in
# from another program, Enter on the screens, the exit question), and it must
# end within 5 s of はい.
#   bash scripts/windows/desktop-test.sh CACHE PREFIX BUILD-WINDOWS NATIVE-BUILD
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/scripts/windows/wine-env.sh" "$1" "$2"
# Wine's programs draw through the display driver of the wineserver's desktop
# process. One left from a headless run (the test suite runs offscreen, with
# no display) would take this run's windows too, and none would reach X: the
# server is ended first, so that it starts anew on this display.
# Wine brings its prefix up to date at the first start after Wine itself has
# changed, which takes a while on a loaded machine: done here, before any
# window is waited for (without a display, so it leaves no desktop behind).
env -u DISPLAY wineboot --update >/dev/null 2>&1 || true
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
export ZELM_COMMAND="wine $(realpath "$3")/src/zelm.exe"
export ZELM_LOCKER="wine $(realpath "$3")/tests/locker.exe"
bash "$repo/tests/desktop/desktop_test.sh" "$(realpath "$4")"
