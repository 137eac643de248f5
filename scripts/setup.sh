#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when
# any is missing. Works as root or through sudo.
set -euo pipefail

packages=(
  g++ cmake make pkg-config python3
  qt6-base-dev qt6-base-dev-tools libqt6test6 qt6-translations-l10n
  libzip-dev libdeflate-dev libbenchmark-dev
  fonts-noto-cjk xvfb xauth
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
