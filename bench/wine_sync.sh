#!/usr/bin/env bash
# How long zelm-batch.exe takes under Wine to encrypt and then decrypt 200
# text files of 8,000 characters on disk, for each of the builds given, side
# by side in one go (median of ROUNDS rounds, default 5; the process start-up
# under Wine included). Made to compare the outputs' syncs of two builds: one
# file after another, or side by side.
#   bash bench/wine_sync.sh BUILD-WINDOWS [BUILD-WINDOWS...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=${ROUNDS:-5}
source "$repo/scripts/windows/wine-env.sh" "${ZELM_WIN_CACHE:-$HOME/.cache/zelm-win}" \
  "${ZELM_WIN_CACHE:-$HOME/.cache/zelm-win}/mingw64"
work=$(mktemp -d "$repo/build/wine-sync.XXXXXX")   # on the disk the build is on
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/conf" "$work/data"
cp -r "$repo/dist/conf/." "$work/conf/"
printf '20231105140709' > "$work/conf/tt.hed"
python3 - "$work/data" <<'PY'
import os, sys
for i in range(200):
    text = "".join(chr(0x4E00 + (k * 31 + i) % 5000) for k in range(8000))
    open(os.path.join(sys.argv[1], "f%03d.txt" % i), "wb").write(text.encode())
PY
wine "$(realpath "$1")/src/zelm-batch.exe" --help >/dev/null 2>&1 || true   # Wine started once
seconds() {  # command...: the wall time of one run, in ms
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A encrypt decrypt
for _ in $(seq "$rounds"); do
  for build in "$@"; do
    exe="Z:$(realpath "$build")/src/zelm-batch.exe"
    encrypt[$build]+="$(cd "$work" && seconds wine "${exe//\//\\}" encrypt 'Z:'"${work//\//\\}"'\data') "
    decrypt[$build]+="$(cd "$work" && seconds wine "${exe//\//\\}" decrypt 'Z:'"${work//\//\\}"'\data') "
    rm -f "$work/data"/an_* "$work/data"/fu_*
  done
done
for build in "$@"; do
  echo "$build: encrypt $(tr ' ' '\n' <<< "${encrypt[$build]}" | grep . | median) ms, decrypt $(tr ' ' '\n' <<< "${decrypt[$build]}" | grep . | median) ms (median of $rounds)"
done
