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
# SHARE=model: the folder is on the share model (bench/share_model.c, FUSE,
# needs root), DELAY_MS (default 1) one way, where no lease tells of writers;
# SHARE=samba: on a Samba share of its own through smbnetfs, DELAY_MS one
# way (held writers only: smbnetfs fails a second open for writing).
# Last, what the second look costs: 20 sources of 7,600 characters encrypted
# just after they were written, again once they are a few seconds old, and
# once more just after they were rewritten in place (as an editor saves):
# a file written over a longer time than a copy takes waits to be still.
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
own=$(mktemp -d /dev/shm/zelm-writer-trials.XXXXXX)
if [ "${SHARE:-}" = model ]; then
  [ "$(id -u)" -eq 0 ] || { echo "writer_trials: the share model needs root"; exit 2; }
  source "$repo/bench/share_model_mount.sh"
  share_model_start writer-trials
  trap 'rm -rf "$own"; share_model_cleanup' EXIT
  share_model_mount "delay_ms=${DELAY_MS:-1}"
  root=$share
elif [ "${SHARE:-}" = samba ]; then
  # Samba's smbd of its own on 127.0.0.1:$port, reached at 127.0.0.3:445
  # through bench/delay_proxy.py (smbnetfs knows no other port), and
  # mounted with smbnetfs (FUSE), as bench/share_speed.sh does.
  [ "$(id -u)" -eq 0 ] || { echo "writer_trials: Samba needs root"; exit 2; }
  bash "$repo/scripts/setup.sh" samba smbnetfs iproute2 >/dev/null
  port=4460
  if ss -ltn 2>/dev/null | grep -q "127.0.0.3:445 \|:$port "; then echo "writer_trials: 127.0.0.3:445 or port $port is taken"; exit 2; fi
  smb=$own/smb
  source "$repo/scripts/samba_conf.sh"
  samba_conf "$smb" "$port"
  start_smbd "$smb" "$port"
  smbdPid=$!
  python3 "$repo/bench/delay_proxy.py" 127.0.0.3 445 127.0.0.1 "$port" "${DELAY_MS:-1}" &
  proxy=$!
  trap 'umount "$smb/mnt" 2>/dev/null || umount -l "$smb/mnt"; kill "$proxy" "$smbdPid"; rm -rf "$own"' EXIT
  for _ in $(seq 1 50); do ss -ltn | grep -q '127.0.0.3:445 ' && break; sleep 0.1; done
  mkdir -p "$smb/mnt" "$smb/home/.smb"
  printf 'auth "127.0.0.3" "guest" ""\nsmb_query_browsers "false"\n' > "$smb/home/.smb/smbnetfs.conf"
  chmod 600 "$smb/home/.smb/smbnetfs.conf"
  printf '[global]\n' > "$smb/home/.smb/smb.conf"
  HOME=$smb/home smbnetfs -o "config=$smb/home/.smb/smbnetfs.conf" "$smb/mnt" > "$smb/state/smbnetfs.out" 2>&1 < /dev/null
  root=$smb/mnt/127.0.0.3/share
  for _ in $(seq 1 50); do ls "$root" >/dev/null 2>&1 && break; sleep 0.1; done
  ls "$root" >/dev/null || { echo "writer_trials: the share did not mount"; exit 1; }
else
  trap 'rm -rf "$own" "$folder" "$root/cost-$$"' EXIT
fi
[ -n "$root" ] || root=$own/src
folder=$root/busy-$$
mkdir -p "$own/wd/conf" "$own/check" "$folder"
printf 'ge:false' > "$own/wd/conf/sys.hed"
printf '20231105140709' > "$own/wd/conf/tt.hed"

# Writes the source a piece at a time; the last piece says it is the end.
writer() {  # path, interval in ms
  python3 - "$1" "$2" "$mode" <<'PY'
import os, sys, time
path, interval, mode = sys.argv[1], int(sys.argv[2]) / 1000, sys.argv[3]
pieces = max(2, int(1.2 / interval))
# A held file is written on from where the last piece ended (smbnetfs
# refuses O_APPEND); a reopened one is appended to.
flags = os.O_WRONLY | os.O_CREAT | (os.O_APPEND if mode == 'reopened' else 0)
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
    find "$folder" -mindepth 1 -maxdepth 1 -delete  # no glob: smbnetfs fails a folder asked for a name "*"
    writer "$folder/busy.txt" "$interval" &
    w=$!
    for _ in $(seq 100); do [ -s "$folder/busy.txt" ] && break; sleep 0.01; done
    sleep "0.$((1 + RANDOM % 7))"
    out=$(cd "$own/wd" && "$batch" encrypt "$folder" 2>/dev/null | head -n 1)
    wait "$w"
    if [ "$out" = "busy.txt: 正常終了" ]; then
      rm -f "$own/check"/*
      cp "$folder"/an_* "$own/check/"
      (cd "$own/wd" && "$batch" decrypt "$own/check" >/dev/null 2>&1)
      if cmp -s "$own/check"/fu_* "$folder/busy.txt"; then whole=$((whole + 1)); else half=$((half + 1)); fi
    else
      refused=$((refused + 1))
      causes="${out#busy.txt: }"
    fi
  done
  echo "every $interval ms: $half half as 正常終了, $whole whole, $refused refused${causes:+ (as: $causes)}"
done

# What the second look costs: a folder written just before the run, then the
# same sources once they have been still for a few seconds.
cost=$root/cost-$$
mkdir -p "$cost"
runMs() {  # the encryption's wall time in ms; its outputs removed after it
  local start end
  start=$(date +%s%N)
  (cd "$own/wd" && "$batch" encrypt "$cost" >/dev/null 2>&1)
  end=$(date +%s%N)
  find "$cost" -name 'an_*' -delete
  echo $(((end - start) / 1000000))
}
sources() {  # new | rewrite: 20 sources written anew, or rewritten in place
  python3 - "$cost" "$1" <<'PY'
import sys
for i in range(20):
    with open('%s/s%02d.txt' % (sys.argv[1], i), 'r+b' if sys.argv[2] == 'rewrite' else 'wb') as f:
        f.truncate(0)
        f.write((('あいうえお' * 15 + '\n') * 100).encode())
PY
}
sources new
fresh=$(runMs)
sleep 3
still=$(runMs)
sources rewrite
rewritten=$(runMs)
echo "20 sources of 7,600 characters: ${fresh} ms just after they were written, ${still} ms once still for 3 s, ${rewritten} ms just after they were rewritten in place"
rm -rf "$cost"
