#!/usr/bin/env bash
# Installs what is missing, checks the C++ files' format (.clang-format),
# builds (the program's own code with strict warnings as errors), and runs
# every test offscreen; then the desktop test,
# which drives the real program in an X session with a window manager, the
# accessibility check, which reads it through AT-SPI as a screen reader does, and
# (as root) the check on a Samba share; then
# builds again with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test once more, failing on any report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh python3-docx openbox xdotool x11-utils clang-format-14 python3-pyatspi at-spi2-core dbus
bash scripts/check-format.sh
export QT_QPA_PLATFORM=offscreen

bash scripts/build.sh build -DZELM_STRICT=ON
(cd build && ctest --output-on-failure --parallel "$(nproc)")
echo "== Desktop test: the real program under Xvfb and openbox, driven by xdotool"
bash tests/desktop/desktop_test.sh build
echo "== Accessibility: the real program read through AT-SPI, as a screen reader reads it"
bash tests/desktop/accessibility_test.sh build
if [ "$(id -u)" -eq 0 ] && [ -e /dev/fuse ]; then
  echo "== A shared folder: Samba on 127.0.0.1 through smbnetfs, two runs, kills, a writer"
  bash scripts/check-shared-folder.sh build/src/zelm-batch
else
  echo "== The shared-folder check needs root and /dev/fuse: not run"
fi

bash scripts/build.sh build-sanitize -DZELM_SANITIZE=ON -DZELM_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure --parallel "$(nproc)")
