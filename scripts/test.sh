#!/usr/bin/env bash
# Installs what is missing, builds (the program's own code with strict
# warnings as errors), and runs every test offscreen; then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test once
# more, failing on any report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh python3-docx
export QT_QPA_PLATFORM=offscreen

bash scripts/build.sh build -DZELM_STRICT=ON
(cd build && ctest --output-on-failure --parallel "$(nproc)")

bash scripts/build.sh build-sanitize -DZELM_SANITIZE=ON -DZELM_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure --parallel "$(nproc)")
