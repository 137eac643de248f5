#!/usr/bin/env bash
# The Windows build, on Debian: installs the MinGW-w64 cross compilers, Wine
# and NSIS; builds Qt (qtbase) and libzip for Windows from Debian's
# own source packages into a cache outside the clone (once per version);
# cross-builds zelm.exe, zelm-batch.exe and every test program; runs the
# whole test suite under Wine in a Japanese locale (code page 932); makes the
# portable zip and the installer in build-windows/packages; and checks the
# installer and the batch program the way a user would meet them.
#   ZELM_WIN_CACHE   the cache folder (default: ~/.cache/zelm-win)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
cache=${ZELM_WIN_CACHE:-$HOME/.cache/zelm-win}
build=$repo/build-windows
started=$(date +%s)

bash scripts/windows/setup.sh
bash scripts/windows/build-deps.sh "$cache"
prefix=$cache/mingw64

echo "== Cross-building zelm for Windows"
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DZELM_WINDOWS_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DQT_HOST_PATH=/usr -DZELM_BENCH=OFF > "$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --parallel "$(nproc)"

# Wine: a prefix of our own in the cache, Japanese, quiet, with the Qt and
# MinGW runtime libraries on its path.
source scripts/windows/wine-env.sh "$cache" "$prefix"

echo "== Tests under Wine (LANG=$LANG)"
(cd "$build" && ctest --output-on-failure --timeout 600)

echo "== Desktop test: the real zelm.exe under Wine, Xvfb and openbox, driven by xdotool"
[ -x "$repo/build/tests/drag_source" ] || bash scripts/build.sh build
cmake --build "$repo/build" --target drag_source >/dev/null
bash scripts/windows/desktop-test.sh "$cache" "$prefix" "$build" "$repo/build"

echo "== Packages"
(cd "$build" && cpack > "$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; exit 1; }
ls -l "$build/packages"/zelm-*-win64.zip "$build/packages"/zelm-*-setup.exe

bash scripts/windows/check-packages.sh "$build"
echo "== Windows build, tests and packages took $(( ($(date +%s) - started) / 60 )) minutes"
