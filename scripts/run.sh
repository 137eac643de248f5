#!/usr/bin/env bash
# Installs what is missing, builds, and starts zelm in the working folder run/,
# which holds a copy of dist/conf made on first use and kept afterwards (so the
# key made at the first start stays). Without a display it starts under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
mkdir -p run
[ -d run/conf ] || cp -r dist/conf run/conf
cd run
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ../build/src/zelm
fi
echo "No display found: starting zelm under Xvfb (display :99)."
exec xvfb-run --server-num=99 --server-args="-screen 0 1366x768x24" ../build/src/zelm
