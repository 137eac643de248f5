#!/usr/bin/env bash
# The trips to the file server that one run pays once, whatever its size:
# zelm-batch encrypts, then decrypts, a folder of one file on the share model
# (bench/share_model.c, no delay), and the model's calls of each whole run
# (listing, sweep, claim, the file, the end) are printed by operation. What a
# run does per folder (sweeping it, proving that it takes outputs, claiming
# it) shows here; bench/model_speed.sh counts what it does per file at a delay.
# Then where the calls of one file go with one file in flight
# (ZELM_FILES_IN_FLIGHT=1): runs of FILES (default 20) of bench/run_speed.sh's
# sources, dated an hour back, less the run of one, over FILES - 1, beside
# cp -r of the same bytes (the sources off the share, the outputs onto it);
# with STRACE=1 also the system calls per file of each (strace -f -c).
# Needs root (it mounts) and /dev/fuse; installs libfuse3-dev and fuse3 when missing.
#   bash bench/run_trips.sh [path/to/zelm-batch]
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
[ "$(id -u)" -eq 0 ] || { echo "run_trips: needs root"; exit 2; }
[ -e /dev/fuse ] || { echo "run_trips: needs /dev/fuse"; exit 2; }
[ -x "$batch" ] || { echo "run_trips: no zelm-batch at $batch"; exit 2; }
files=${FILES:-20}
[ "$files" -ge 2 ] || { echo "run_trips: FILES must be 2 or more"; exit 2; }
bash "$repo/scripts/setup.sh" libfuse3-dev fuse3 >/dev/null
[ "${STRACE:-0}" = 1 ] && bash "$repo/scripts/setup.sh" strace >/dev/null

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

# One file's calls with one file in flight, against a copy's.
python3 "$repo/bench/make_sources.py" "$work/sources" > /dev/null
syscalls() {  # strace summary: "call count" lines
  awk '$NF ~ /^[a-z_0-9]+$/ && $(NF-1) ~ /^[0-9]+$/ && $1 != "total" {print $NF, $(NF - 1 - ($(NF-2) ~ /^[0-9]+$/ && NF == 6))}' "$1"
}
traced() {  # label, command...: the command, with strace -f -c where asked
  if [ "${STRACE:-0}" = 1 ]; then strace -f -c -o "$work/sys.$1" "${@:2}"; else "${@:2}"; fi
}
roundOf() {  # n: its calls step by step in $work/r<n>.<step>
  local n=$1 here=$server/n$1 there=$share/n$1
  mkdir -p "$here/data" "$here/decrypt" "$work/pc$n/an"
  find "$work/sources" -name 'f*' | sort | head -n "$n" | xargs -I{} cp {} "$here/data/"
  touch -d '-1 hour' "$here/data"/*
  snapshot "$work/r$n.0"
  (cd "$work" && ZELM_FILES_IN_FLIGHT=1 traced "enc$n" "$batch" encrypt "$there/data") > "$work/enc$n.out" 2>&1
  snapshot "$work/r$n.1"
  [ "$(grep -c ': 正常終了' "$work/enc$n.out")" -eq "$n" ] || { echo "run_trips: an encryption failed"; tail -3 "$work/enc$n.out"; }
  cp "$here/data"/an_* "$work/pc$n/an/"
  mv "$here/data"/an_* "$here/decrypt/"
  (cd "$work" && ZELM_FILES_IN_FLIGHT=1 traced "dec$n" "$batch" decrypt "$there/decrypt") > "$work/dec$n.out" 2>&1
  snapshot "$work/r$n.2"
  [ "$(grep -c ': 正常終了' "$work/dec$n.out")" -eq "$n" ] || { echo "run_trips: a decryption failed"; tail -3 "$work/dec$n.out"; }
  traced "in$n" cp -r "$there/data" "$work/pc$n/sources"
  snapshot "$work/r$n.3"
  traced "out$n" cp -r "$work/pc$n/an" "$there/an-copy"
  snapshot "$work/r$n.4"
}
roundOf 1
roundOf "$files"
pairsBetween() { callsBetween "$1" "$2" | sed 's/^ //' | tr ' ' '\n' | paste -d ' ' - - | sort; }
perFile() {  # step: "op calls-per-file" of that step, those not 0
  join -a 2 -e 0 -o 0,1.2,2.2 <(pairsBetween "$work/r1.$(($1 - 1))" "$work/r1.$1") \
    <(pairsBetween "$work/r$files.$(($1 - 1))" "$work/r$files.$1") |
    awk -v n="$files" '$1 != "" {v = ($3 - $2) / (n - 1); if (v >= 0.05) printf " %s %.1f", $1, v}'
}
sysPerFile() {  # label: system calls per file, those of 0.5 or more
  join -a 2 -e 0 -o 0,1.2,2.2 <(syscalls "$work/sys.${1}1" | sort) <(syscalls "$work/sys.$1$files" | sort) |
    awk -v n="$files" '{v = ($3 - $2) / (n - 1); if (v >= 0.5) printf " %s %.1f", $1, v}'
}
echo "run_trips: the model's calls per file with one file in flight ($files files less 1, over $((files - 1)))"
echo "encryption:$(perFile 1)"
echo "decryption:$(perFile 2)"
echo "cp -r of the sources off the share:$(perFile 3)"
echo "cp -r of the outputs onto the share:$(perFile 4)"
if [ "${STRACE:-0}" = 1 ]; then
  echo "system calls per file (strace -f -c, the same subtraction):"
  echo "encryption:$(sysPerFile enc)"
  echo "decryption:$(sysPerFile dec)"
  echo "cp -r off the share:$(sysPerFile in)"
  echo "cp -r onto the share:$(sysPerFile out)"
fi
