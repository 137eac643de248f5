#!/usr/bin/env bash
# Whether the program answers while a run window lists a folder on a slow
# share. The share is bench/share_model.c (every call one round trip of the
# delay given, default 10 ms one way) over a folder of the 200 files of
# bench/make_sources.py, and, for the decryption, 200 an files. For each
# direction and round, zelm_window_answer (bench/window_answer.cpp) opens the
# run window of the folder as a drop does and prints how long the opening
# call took, the longest the GUI thread did not answer (its 5 ms timer's
# longest gap: what a key press on the main window waits at most), and when
# the first screen after the listing showed.
# Needs root (it mounts) and /dev/fuse; installs libfuse3-dev and fuse3 when missing.
#   bash bench/window_answer.sh [build folder] [delay in ms] [rounds]
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$repo/build}")
delay=${2:-10}
rounds=${3:-3}
probe=$build/bench/zelm_window_answer
[ "$(id -u)" -eq 0 ] || { echo "window_answer: needs root"; exit 2; }
[ -e /dev/fuse ] || { echo "window_answer: needs /dev/fuse"; exit 2; }
[ -x "$probe" ] || { echo "window_answer: no probe at $probe (cmake --build $build --target zelm_window_answer)"; exit 2; }
bash "$repo/scripts/setup.sh" libfuse3-dev fuse3 >/dev/null

source "$repo/bench/share_model_mount.sh"
share_model_start window_answer
mkdir -p "$work/conf"
printf 'ge:false' > "$work/conf/sys.hed"

python3 "$repo/bench/make_sources.py" "$work/sources"
share_model_mount "delay_ms=$delay"

echo "window_answer: 200 files on the share model at $delay ms one way; ms per round"
for direction in encrypt decrypt; do
  for round in $(seq 1 "$rounds"); do
    # A fresh folder each round, made behind the model: nothing the kernel keeps helps.
    here=$server/$direction$round
    mkdir -p "$here"
    if [ "$direction" = encrypt ]; then
      cp "$work/sources"/* "$here/"
    else
      for f in "$work/sources"/*; do
        name=$(basename "$f")
        cp "$f" "$here/an_${name%.*}_2023-11-05_14-07-09.${name##*.}"
      done
    fi
    printf '%s round %s: ' "$direction" "$round"
    (cd "$work" && XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen timeout 300 "$probe" "$direction" "$share/$direction$round" "$work/conf") ||
      echo "(the probe failed)"
  done
done
