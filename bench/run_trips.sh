#!/usr/bin/env bash
# The trips to the file server that one run pays once, whatever its size:
# zelm-batch encrypts, then decrypts, a folder of one file on the share model
# (bench/share_model.c, no delay), and the model's calls of each whole run
# (listing, sweep, claim, the file, the end) are printed by operation. What a
# run does per folder (sweeping it, proving that it takes outputs, claiming
# it) shows here; bench/model_speed.sh counts what it does per file.
# Needs root (it mounts) and /dev/fuse; installs libfuse3-dev and fuse3 when missing.
#   bash bench/run_trips.sh [path/to/zelm-batch]
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
[ "$(id -u)" -eq 0 ] || { echo "run_trips: needs root"; exit 2; }
[ -e /dev/fuse ] || { echo "run_trips: needs /dev/fuse"; exit 2; }
[ -x "$batch" ] || { echo "run_trips: no zelm-batch at $batch"; exit 2; }
bash "$repo/scripts/setup.sh" libfuse3-dev fuse3 >/dev/null

work=$(mktemp -d /dev/shm/zelm-trips.XXXXXX)
model=$work/share_model
read -r -a fuseFlags <<< "$(pkg-config --cflags --libs fuse3)"
cc -O2 -Wall -o "$model" "$repo/bench/share_model.c" "${fuseFlags[@]}" -lpthread ||
  { echo "run_trips: the model did not build"; rm -rf "$work"; exit 1; }
server=$work/server
share=$work/mnt
counts=$work/counts
mkdir -p "$server/data" "$share" "$work/conf"
printf 'ge:false' > "$work/conf/sys.hed"
printf '20231105140709' > "$work/conf/tt.hed"
printf 'one line of text\r\n' > "$server/data/a.txt"
modelPid=
cleanup() {
  if [ -n "$modelPid" ]; then
    fusermount3 -u "$share" 2>/dev/null || umount -l "$share" 2>/dev/null
    for _ in $(seq 1 100); do kill -0 "$modelPid" 2>/dev/null || break; sleep 0.05; done
    kill "$modelPid" 2>/dev/null
    wait "$modelPid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
"$model" -f -o "delay_ms=0,counts=$counts" "$server" "$share" 2> "$work/model.err" &
modelPid=$!
for _ in $(seq 1 100); do mountpoint -q "$share" && break; sleep 0.05; done
mountpoint -q "$share" || { echo "run_trips: the model did not mount"; cat "$work/model.err"; exit 1; }

# The model's counts once every call has come back: asked until two in a row agree.
snapshot() {  # file to write
  local previous='' current=''
  for _ in $(seq 1 100); do
    rm -f "$counts"
    kill -USR1 "$modelPid"
    for _ in $(seq 1 200); do [ -s "$counts" ] && break; sleep 0.005; done
    current=$(grep -v 'in_flight' "$counts")
    if [ "$current" = "$previous" ]; then
      echo "$current" > "$1"
      return 0
    fi
    previous=$current
    sleep 0.1
  done
  echo "$current" > "$1"
}
callsBetween() {  # before after: "op count" of the calls between, those not 0
  awk 'NR == FNR {before[$1] = $2; next} $2 - before[$1] > 0 {printf " %s %d", $1, $2 - before[$1]}' "$1" "$2"
}

snapshot "$work/c0"
(cd "$work" && "$batch" encrypt "$share/data") > "$work/enc.out" 2>&1
snapshot "$work/c1"
grep -q '^a\.txt: 正常終了' "$work/enc.out" || { echo "run_trips: the encryption failed"; cat "$work/enc.out"; }
mkdir "$server/back" && mv "$server/data"/an_* "$server/back/"
snapshot "$work/c2"
(cd "$work" && "$batch" decrypt "$share/back") > "$work/dec.out" 2>&1
snapshot "$work/c3"
grep -q '正常終了' "$work/dec.out" || { echo "run_trips: the decryption failed"; cat "$work/dec.out"; }
echo "run_trips: the model's calls of one run of one file, by operation"
echo "encryption:$(callsBetween "$work/c0" "$work/c1")"
echo "decryption:$(callsBetween "$work/c2" "$work/c3")"
