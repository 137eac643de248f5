#!/usr/bin/env bash
# A source still being written when a run reads it: another program appends
# a piece to it every INTERVAL ms for about 1.2 s, and zelm-batch encrypts
# its folder at a random moment meanwhile. A trial is "half" when the run
# reports 正常終了 for an an file that does not decrypt to the whole text the
# writer left; "whole" when it does; "refused" when the run says it is being
# written (or anything else but 正常終了). 20 trials for each interval.
#   bash bench/writer_trials.sh [path/to/zelm-batch] [folder] [intervals in ms...]
# The folder (default: a new one on tmpfs) is where the source is written.
# WRITER=held (default): the writer keeps the file open between its writes,
# as an export does; WRITER=reopened: it opens, appends and closes each time.
# TRIALS (default 20) sets the count.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
shift || true
root=${1:-}
shift || true
intervals=("$@")
[ ${#intervals[@]} -gt 0 ] || intervals=(100 60 30)
trials=${TRIALS:-20}
mode=${WRITER:-held}
work=$(mktemp -d /dev/shm/zelm-writer-trials.XXXXXX)
[ -n "$root" ] || root=$work/src
folder=$root/busy-$$
mkdir -p "$work/wd/conf" "$work/check" "$folder"
printf 'ge:false' > "$work/wd/conf/sys.hed"
printf '20231105140709' > "$work/wd/conf/tt.hed"
trap 'rm -rf "$work" "$folder"' EXIT

# Writes the source a piece at a time; the last piece says it is the end.
writer() {  # path, interval in ms
  python3 - "$1" "$2" "$mode" <<'PY'
import os, sys, time
path, interval, mode = sys.argv[1], int(sys.argv[2]) / 1000, sys.argv[3]
pieces = max(2, int(1.2 / interval))
flags = os.O_WRONLY | os.O_CREAT | os.O_APPEND
fd = os.open(path, flags | os.O_TRUNC, 0o644)
for i in range(pieces):
    if mode == 'reopened' and i > 0:
        fd = os.open(path, flags)
    os.write(fd, ('piece %03d ' % i).encode() + b'x' * 40 + b'\n')
    if mode == 'reopened':
        os.close(fd)
    time.sleep(interval)
if mode == 'reopened':
    fd = os.open(path, flags)
os.write(fd, b'end\n')
os.close(fd)
PY
}

echo "a writer appending every INTERVAL ms for about 1.2 s ($mode), $trials trials each, in $root"
for interval in "${intervals[@]}"; do
  half=0 whole=0 refused=0 causes=
  for _ in $(seq "$trials"); do
    rm -f "$folder"/*
    writer "$folder/busy.txt" "$interval" &
    w=$!
    for _ in $(seq 100); do [ -s "$folder/busy.txt" ] && break; sleep 0.01; done
    sleep "0.$((1 + RANDOM % 7))"
    out=$(cd "$work/wd" && "$batch" encrypt "$folder" 2>/dev/null | head -n 1)
    wait "$w"
    if [ "$out" = "busy.txt: 正常終了" ]; then
      rm -f "$work/check"/*
      cp "$folder"/an_* "$work/check/"
      (cd "$work/wd" && "$batch" decrypt "$work/check" >/dev/null 2>&1)
      if cmp -s "$work/check"/fu_* "$folder/busy.txt"; then whole=$((whole + 1)); else half=$((half + 1)); fi
    else
      refused=$((refused + 1))
      causes="${out#busy.txt: }"
    fi
  done
  echo "every $interval ms: $half half as 正常終了, $whole whole, $refused refused${causes:+ (as: $causes)}"
done
