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

source "$repo/bench/share_model_mount.sh"
share_model_start run_trips
counts=$work/counts
mkdir -p "$server/data" "$work/conf"
printf 'ge:false' > "$work/conf/sys.hed"
printf '20231105140709' > "$work/conf/tt.hed"
printf 'one line of text\r\n' > "$server/data/a.txt"
share_model_mount "delay_ms=0,counts=$counts"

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
