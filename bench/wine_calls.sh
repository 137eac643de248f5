#!/usr/bin/env bash
# The Windows file calls per file of zelm-batch.exe under Wine, on a local
# folder: Wine's trace of its NT file layer (WINEDEBUG=trace+file) for a run
# of 20 small files less one of 1 file, over 19, each run once to warm up.
# Every such call on a file server's share is a trip to it.
#   bash bench/wine_calls.sh path/to/zelm-batch.exe [more .exe to compare...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${ZELM_WIN_CACHE:-$HOME/.cache/zelm-win}
source "$repo/scripts/windows/wine-env.sh" "$cache" "$cache/mingw64" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/conf" "$work/d1" "$work/d20"
printf 'ge:false' > "$work/conf/sys.hed"
printf '20231105140709' > "$work/conf/tt.hed"
printf 'x' > "$work/d1/f01.txt"
for i in $(seq -w 1 20); do printf 'テキスト%s' "$i" > "$work/d20/f$i.txt"; done
calls=(NtCreateFile NtQueryAttributesFile NtQueryFullAttributesFile NtQueryInformationFile NtSetInformationFile NtReadFile NtFlushBuffersFile NtQueryDirectoryFile)
printf '%-28s' "per file"; printf '%s ' "${calls[@]}"; echo
for given in "$@"; do
  exe=$(realpath "$given")
  for d in d1 d20 d1 d20; do
    rm -f "$work/$d"/an_*
    (cd "$work" && WINEDEBUG=trace+file wine "$exe" encrypt "$d" 2> "$work/$d.trace" > /dev/null)
  done
  printf '%-28s' "$(basename "$(dirname "$exe")")/$(basename "$exe")"
  for call in "${calls[@]}"; do
    one=$(grep -c "trace:file:$call\b" "$work/d1.trace" || true)
    twenty=$(grep -c "trace:file:$call\b" "$work/d20.trace" || true)
    printf '%s ' "$(echo "scale=1; ($twenty - $one) / 19" | bc)"
  done
  echo
done
