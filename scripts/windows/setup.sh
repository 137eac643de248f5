#!/usr/bin/env bash
# Installs the Debian packages that the Windows build and its tests need:
# the MinGW-w64 cross compilers with POSIX threads, Wine, NSIS, 7-Zip (the
# package check reads the installer's files with it), and a Japanese locale
# so that Wine reports code page 932.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh dpkg-dev ninja-build \
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev \
  wine wine64 nsis locales zip unzip p7zip-full openbox xdotool x11-utils icoutils

if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$'; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen >/dev/null
fi
