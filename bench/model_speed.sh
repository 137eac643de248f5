#!/usr/bin/env bash
# A run on a modelled share beside copying the same bytes there. The share is
# bench/share_model.c, a FUSE file system of our own over a local folder that
# charges every call one round trip to the server and lets calls from
# different threads be on their way at once, as a Windows PC's SMB client
# does. For each one-way delay (default: 1 and 10 ms) and each kind of client
# (a rename that refuses an existing name, and one without it or hard links):
#   the 200 files of bench/run_speed.sh encrypted on the share by zelm-batch,
#   against cp -r of the same bytes any run must move: its sources from the
#   share to a local folder, plus its outputs from a local folder onto the
#   share; the same for the decryption of its outputs;
#   the model's calls per file of each run and copy (a round of 200 files
#   less a round of 1, over 199), by operation too, and the most calls that
#   were on their way at once.
# IN_FLIGHT="1 8" repeats each measurement with ZELM_FILES_IN_FLIGHT set to
# each value in zelm-batch's environment (the number of files a run keeps in
# flight, for a run core that reads it); without it the variable is left as
# it is. The sources are dated an hour back, as files that sit on a share
# are: a file written within the last two seconds gets a second look a
# second later (it may still be being written), which every encryption of
# freshly copied files would pay; FRESH_SOURCES=1 keeps their copy's time.
# Needs root (it mounts) and /dev/fuse; installs libfuse3-dev and fuse3
# when missing. RUN_TIMEOUT (default 1800 s) bounds each run and copy.
#   bash bench/model_speed.sh [path/to/zelm-batch] [delays in ms...]
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
shift || true
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=(1 10)
read -r -a inFlight <<< "${IN_FLIGHT:-}"
[ ${#inFlight[@]} -gt 0 ] || inFlight=(-)
limit=${RUN_TIMEOUT:-1800}
[ "$(id -u)" -eq 0 ] || { echo "model_speed: needs root"; exit 2; }
[ -e /dev/fuse ] || { echo "model_speed: needs /dev/fuse"; exit 2; }
[ -x "$batch" ] || { echo "model_speed: no zelm-batch at $batch"; exit 2; }
bash "$repo/scripts/setup.sh" libfuse3-dev fuse3 bc >/dev/null

# On tmpfs: the server's disk and the local folder cost nothing, the trips all.
work=$(mktemp -d /dev/shm/zelm-model.XXXXXX)
model=$work/share_model
read -r -a fuseFlags <<< "$(pkg-config --cflags --libs fuse3)"
cc -O2 -Wall -o "$model" "$repo/bench/share_model.c" "${fuseFlags[@]}" -lpthread ||
  { echo "model_speed: the model did not build"; rm -rf "$work"; exit 1; }
server=$work/server
share=$work/mnt
pc=$work/pc
counts=$work/counts
mkdir -p "$server" "$share" "$pc" "$work/conf"
modelPid=
unmount() {
  [ -n "$modelPid" ] || return 0
  fusermount3 -u "$share" 2>/dev/null || umount -l "$share" 2>/dev/null
  for _ in $(seq 1 100); do kill -0 "$modelPid" 2>/dev/null || break; sleep 0.05; done
  kill "$modelPid" 2>/dev/null
  for _ in $(seq 1 100); do kill -0 "$modelPid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$modelPid" 2>/dev/null
  wait "$modelPid" 2>/dev/null
  modelPid=
}
cleanup() {
  unmount
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

mountModel() {  # delay, noreplace (1 or 0)
  unmount
  "$model" -f -o "delay_ms=$1,noreplace=$2,counts=$counts" "$server" "$share" 2> "$work/model.err" &
  modelPid=$!
  for _ in $(seq 1 100); do mountpoint -q "$share" && return 0; sleep 0.05; done
  echo "model_speed: the model did not mount"; cat "$work/model.err"; exit 1
}

# The model's counts once every call has come back (a file's release is
# answered after its close returned): asked until two in a row agree.
snapshot() {  # file to write
  local previous='' current='' peak=0 delayMs=$1
  shift
  for _ in $(seq 1 200); do
    rm -f "$counts"
    kill -USR1 "$modelPid"
    for _ in $(seq 1 200); do [ -s "$counts" ] && break; sleep 0.005; done
    current=$(grep -v '^most_in_flight' "$counts")
    if [ "$current" = "$previous" ] && grep -q '^in_flight 0$' "$counts"; then
      # the peak since the last count was in the first of the two answers
      sed -i "s/^most_in_flight .*/most_in_flight $peak/" "$counts"
      cp "$counts" "$1"
      return 0
    fi
    [ -z "$previous" ] && peak=$(awk '/^most_in_flight/ {print $2}' "$counts")
    previous=$current
    sleep "$(echo "scale=3; 4 * $delayMs / 1000 + 0.02" | bc)"
  done
  echo "model_speed: the model's calls did not settle" >&2
  cp "$counts" "$1"
}

python3 "$repo/bench/make_sources.py" "$work/sources"
printf 'ge:false' > "$work/conf/sys.hed"
printf '20231105140709' > "$work/conf/tt.hed"
now_ms() { date +%s%3N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
round=0

# One round of n files: timed runs and copies, each between two counts.
# Leaves $work/c<n>.<step> (the counts after each step, step 0 before all)
# and writes to $work/times: encrypt-ms copy-in-ms copy-out-ms decrypt-ms
# copy-in-ms copy-out-ms
measureRound() {  # delay, n, in flight
  local delay=$1 n=$2 flight=$3 t=()
  round=$((round + 1))
  # Fresh folders each round, made behind the model: no name the kernel
  # keeps from an earlier round is ever asked for.
  local here=$server/r$round there=$share/r$round mine=$pc/r$round
  mkdir -p "$here/data" "$here/decrypt" "$mine/an" "$mine/fu"
  find "$work/sources" -name 'f*' | sort | head -n "$n" | xargs -I{} cp {} "$here/data/"
  [ "${FRESH_SOURCES:-0}" = 1 ] || touch -d '-1 hour' "$here/data"/*
  runBatch() {
    if [ "$flight" = - ]; then (cd "$work" && timeout "$limit" "$batch" "$@")
    else (cd "$work" && ZELM_FILES_IN_FLIGHT=$flight timeout "$limit" "$batch" "$@"); fi
  }
  step() {  # label, command...
    local t0 t1
    t0=$(now_ms)
    "${@:2}"
    t1=$(now_ms)
    t+=($((t1 - t0)))
    snapshot "$delay" "$work/c$n.$1"
  }
  snapshot "$delay" "$work/c$n.0"
  step 1 runBatch encrypt "$there/data" > "$work/enc.out"
  [ "$(grep -c '^f[0-9]*\.[a-z]*: 正常終了' "$work/enc.out")" -eq "$n" ] ||
    { echo "model_speed: the encryption did not write $n files" >&2; tail -3 "$work/enc.out" >&2; }
  # The bytes any encryption moves: its sources off the share, its outputs onto it.
  cp "$here/data"/an_* "$mine/an/"
  mv "$here/data"/an_* "$here/decrypt/"
  step 2 timeout "$limit" cp -r "$there/data" "$mine/sources"
  step 3 timeout "$limit" cp -r "$mine/an" "$there/an-copy"
  step 4 runBatch decrypt "$there/decrypt" > "$work/dec.out"
  [ "$(grep -c '^an_[^:]*: 正常終了' "$work/dec.out")" -eq "$n" ] ||
    { echo "model_speed: the decryption did not write $n files" >&2; tail -3 "$work/dec.out" >&2; }
  cp "$here/decrypt"/fu_* "$mine/fu/"
  step 5 timeout "$limit" cp -r "$there/an-copy" "$mine/an-back"
  step 6 timeout "$limit" cp -r "$mine/fu" "$there/fu-copy"
  rm -rf "$mine" "$here"
  echo "${t[*]}" > "$work/times"
}

# Calls of the steps given, by operation: "op count" lines (a round of n files).
callsOf() {  # n, steps...
  local n=$1
  shift
  for s in "$@"; do
    awk 'NR == FNR {before[$1] = $2; next} {print $1, $2 - before[$1]}' "$work/c$n.$((s - 1))" "$work/c$n.$s"
  done | awk '$1 != "in_flight" && $1 != "most_in_flight" {sum[$1] += $2} END {for (op in sum) print op, sum[op]}'
}
perFile() {  # steps...: "op calls-per-file" lines, 200 files less 1, over 199
  join <(callsOf 1 "$@" | sort) <(callsOf 200 "$@" | sort) | awk '{printf "%s %.1f\n", $1, ($3 - $2) / 199}'
}
allPerFile() { perFile "$@" | awk '$1 == "all" {print $2}'; }
byOperation() { perFile "$@" | awk '$1 != "all" && $2 != "0.0" {printf " %s %s", $1, $2}'; }
peakOf() {  # steps...: the most calls on their way at once in the round of 200
  for s in "$@"; do awk '$1 == "most_in_flight" {print $2}' "$work/c200.$s"; done | sort -n | tail -1
}

# The model itself: calls from several threads overlap, except those that
# change names in one folder, which Linux's folder lock takes one at a time.
checkOverlap() {  # delay
  python3 - "$share/check$1" "$1" << 'EOF'
import os, sys, threading, time
root, delay = sys.argv[1], sys.argv[2]
def timed(threads, work):
    t0 = time.monotonic()
    ts = [threading.Thread(target=work, args=(i,)) for i in range(threads)]
    [t.start() for t in ts]
    [t.join() for t in ts]
    return round((time.monotonic() - t0) * 1000)
def missing(i):
    for k in range(20): os.path.exists(f"{root}/none-{i}-{k}")
def creates(folder, name):
    def work(i):
        for k in range(5):
            os.close(os.open(f"{root}/{folder(i)}/{name}{i}-{k}", os.O_CREAT | os.O_EXCL | os.O_WRONLY))
    return work
for i in range(8): os.makedirs(f"{root}/d{i}")
print(f"the model at {delay} ms: 20 look-ups on one thread {timed(1, missing)} ms,"
      f" on each of 8 threads at once {timed(8, missing)} ms; 5 creates on each of 8 threads"
      f" in one folder {timed(8, creates(lambda i: 'd0', 'one'))} ms,"
      f" in a folder each {timed(8, creates(lambda i: f'd{i}', 'own'))} ms")
EOF
  rm -rf "$server/check$1"
}

rows=()
details=()
checks=()
for delay in "${delays[@]}"; do
  for noReplace in 1 0; do
    mountModel "$delay" "$noReplace"
    [ "$noReplace" = 1 ] && checks+=("$(checkOverlap "$delay")")
    client=$([ "$noReplace" = 1 ] && echo "no-replace rename" || echo "no such rename, no links")
    for flight in "${inFlight[@]}"; do
      measureRound "$delay" 1 "$flight"
      measureRound "$delay" 200 "$flight"
      read -r enc cin cout dec din dout < "$work/times"
      rows+=("| $delay ms | $client | $flight | encrypt | $enc ms | $cin + $cout = $((cin + cout)) ms | $(ratio "$enc" $((cin + cout)))x | $(allPerFile 1) | $(allPerFile 2 3) | $(peakOf 1) / $(peakOf 2 3) |")
      rows+=("| $delay ms | $client | $flight | decrypt | $dec ms | $din + $dout = $((din + dout)) ms | $(ratio "$dec" $((din + dout)))x | $(allPerFile 4) | $(allPerFile 5 6) | $(peakOf 4) / $(peakOf 5 6) |")
      details+=("$delay ms, $client, in flight $flight:")
      details+=("  encrypt:$(byOperation 1)")
      details+=("  its copy:$(byOperation 2 3)")
      details+=("  decrypt:$(byOperation 4)")
      details+=("  its copy:$(byOperation 5 6)")
    done
  done
done
unmount

echo "200 files of 8,000 characters on the modelled share (bench/share_model.c), one round each"
echo "in flight: ZELM_FILES_IN_FLIGHT given to zelm-batch (- : not set)"
echo "| one-way delay | client | in flight | direction | run | copying the same bytes | ratio | calls per file, run | calls per file, copy | most calls at once, run / copy |"
echo "|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "calls per file by operation (a round of 200 files less one of 1, over 199):"
printf '%s\n' "${details[@]}"
echo
printf '%s\n' "${checks[@]}"
