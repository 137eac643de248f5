#!/usr/bin/env bash
# zelm on a file server's shared folder, as offices keep theirs: Samba's smbd
# on 127.0.0.1 with a configuration of its own and a share in a temporary
# folder, mounted through FUSE with smbnetfs (a share without hard links or a
# no-replace rename, as many are), and mounted a second time as a second
# client stands for another PC (locks taken through one mount never reach
# the other, as on many shares). Four trials:
#   1. two runs on one folder at once, one of them with its clock a day ahead
#      (faketime): no output lost, none empty, no failure;
#   2. runs killed mid-run: no empty file under a final name once the next
#      run has listed the folder (after the minutes in which a killed run's
#      owner file goes silent, stood for by ageing it);
#   3. another program rewriting a source during runs, and another PC
#      appending to one every 100 ms: never half of it reported as 正常終了;
#   4. a run through one client while runs through the other list (and
#      sweep) the same folder: not one of its files disturbed;
#   5. a read-only share: the run does not start, and says why.
# Needs root (it serves port 445 and mounts); installs samba, smbnetfs and
# faketime when missing.
#   bash scripts/check-shared-folder.sh [path/to/zelm-batch] [kills]
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
kills=${2:-12}
[ "$(id -u)" -eq 0 ] || { echo "check-shared-folder: needs root"; exit 2; }
[ -e /dev/fuse ] || { echo "check-shared-folder: needs /dev/fuse"; exit 2; }
bash "$repo/scripts/setup.sh" samba smbnetfs faketime bc iproute2 >/dev/null
if ss -ltn 2>/dev/null | grep -q '127.0.0.1:445 \|0.0.0.0:445 \|\*:445 '; then
  echo "check-shared-folder: port 445 is taken"; exit 2
fi

work=$(mktemp -d)
mkdir -p "$work/mnt" "$work/mnt2" "$work/home/.smb"
source "$repo/scripts/samba_conf.sh"
samba_conf "$work" 445 "readonly=$work/roshare"
printf 'auth "127.0.0.1" "guest" ""\nsmb_query_browsers "false"\n' > "$work/home/.smb/smbnetfs.conf"
chmod 600 "$work/home/.smb/smbnetfs.conf"
printf '[global]\n' > "$work/home/.smb/smb.conf"
cleanup() {
  for mount in "$work/mnt" "$work/mnt2"; do umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null; done
  pkill -f "smbnetfs -o config=$work/" 2>/dev/null
  stop_smbd "$work"
  rm -rf "$work"
}
trap cleanup EXIT
start_smbd "$work" 445
# The daemon keeps no stream of ours open, so that a caller reading our output sees it end.
HOME=$work/home smbnetfs -o "config=$work/home/.smb/smbnetfs.conf" "$work/mnt" > "$work/state/smbnetfs.out" 2>&1 < /dev/null
HOME=$work/home smbnetfs -o "config=$work/home/.smb/smbnetfs.conf" "$work/mnt2" > "$work/state/smbnetfs2.out" 2>&1 < /dev/null
share=$work/mnt/127.0.0.1/share
share2=$work/mnt2/127.0.0.1/share  # the second client
for s in "$share" "$share2"; do
  for _ in $(seq 1 50); do ls "$s" >/dev/null 2>&1 && break; sleep 0.1; done
  ls "$s" >/dev/null || { echo "check-shared-folder: the share did not mount at $s"; tail "$work/state/smbd.log"; exit 1; }
done

cp -r "$repo/dist/conf" "$work/conf"
server=$work/share  # the same folders as the server holds them, to look at quickly
failed=0
fail() { echo "FAILED: $*"; failed=1; }
source_text() { printf '共有フォルダー %s %s' "$1" "$(head -c 3000 /dev/zero | tr '\0' 'x')"; }
empties() { find "$1" -maxdepth 1 \( -name 'an_*' -o -name 'ge_*' -o -name 'fu_*' \) -empty | wc -l; }

echo "== 1. Two runs on one folder at once, one clock a day ahead (3 rounds)"
printf 'ge:true' > "$work/conf/sys.hed"
for round in 1 2 3; do
  folder=$share/two$round
  mkdir "$folder"
  for i in $(seq -w 1 60); do source_text "$i" > "$folder/f$i.txt"; done
  (cd "$work" && "$batch" encrypt "$folder" > "$work/a.out" 2>&1) &
  a=$!
  sleep "0.$((2 + round))"
  (cd "$work" && faketime -f '+1d' "$batch" encrypt "$folder" > "$work/b.out" 2>&1) &
  b=$!
  wait "$a"; wait "$b"
  written=$(cat "$work/a.out" "$work/b.out" | grep -c '^f[0-9]*\.txt: 正常終了')
  outputs=$(find "$server/two$round" -maxdepth 1 -name 'an_f*' -size +0 | wc -l)
  empty=$(empties "$server/two$round")
  echo "   round $round: $written files reported 正常終了, $outputs an files with content, $empty outputs empty"
  [ "$empty" -eq 0 ] || fail "round $round: $empty empty outputs under final names"
  [ "$written" -eq "$outputs" ] || fail "round $round: $written reported written, $outputs an files with content"
  if grep -q '予期せぬエラー' "$work/a.out" "$work/b.out"; then
    fail "round $round: a file failed: $(grep -h 予期せぬ "$work/a.out" "$work/b.out" | head -n 2)"
  fi
  leftover=$(find "$server/two$round" -maxdepth 1 -name '.zelm-*' | wc -l)
  [ "$leftover" -eq 0 ] || fail "round $round: $leftover temporary or owner files left after both runs"
done

echo "== 2. Runs killed mid-run ($kills kills)"
mkdir "$share/kill"
for i in $(seq -w 1 40); do source_text "$i" > "$share/kill/k$i.txt"; done
printf 'ge:true' > "$work/conf/sys.hed"
caught=0
for k in $(seq 1 "$kills"); do
  (cd "$work" && exec "$batch" encrypt "$share/kill" >/dev/null 2>&1) &
  pid=$!
  sleep "0.$((2 + RANDOM % 8))"
  kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  caught=$((caught + $(empties "$server/kill")))
  # A killed run's owner file is no longer renewed: minutes later (aged here
  # to stand for them) the next run clears whatever it left when it lists the folder.
  find "$server/kill" -maxdepth 1 -name '.zelm-*.owner' -exec touch -d '-10 minutes' {} +
  sleep 2  # smbnetfs keeps a file's times for a second before it asks the server again
  (cd "$work" && "$batch" encrypt "$share/kill" >/dev/null 2>&1)
  left=$(empties "$server/kill")
  [ "$left" -eq 0 ] || fail "kill $k: $left empty outputs under final names after the next run"
  rm -f "$server/kill"/an_* "$server/kill"/ge_*
done
leftover=$(find "$server/kill" -maxdepth 1 -name '.zelm-*' | wc -l)
echo "   $caught empty reservations seen right after a kill; none after the next run; $leftover temporary files left"
[ "$leftover" -eq 0 ] || fail "$leftover temporary files of killed runs left after the next run: $(cd "$server/kill" && ls -A | grep '^\.zelm-' | head -n 4 | tr '\n' ' ')"

echo "== 3. A source rewritten during runs"
mkdir "$share/busy"
python3 - "$share/busy/busy.txt" "$work/writer.stop" <<'PY' &
import os, sys, time
path, stop = sys.argv[1], sys.argv[2]
while not os.path.exists(stop):
    with open(path, 'w') as f:
        f.write('a' * 1800); f.flush(); os.fsync(f.fileno())
        time.sleep(0.002)
        f.write('b' * 1800)
PY
writer=$!
sleep 0.5
halves=0; whole=0; refused=0
for r in $(seq 1 20); do
  out=$(cd "$work" && "$batch" encrypt "$share/busy" 2>/dev/null | head -n 1)
  if [ "$out" = "busy.txt: 正常終了" ]; then
    mkdir -p "$work/check" && rm -f "$work/check"/*
    cp "$(find "$server/busy" -maxdepth 1 -name 'an_*' | head -n 1)" "$work/check/"
    (cd "$work" && "$batch" decrypt "$work/check" >/dev/null 2>&1)
    size=$(find "$work/check" -name 'fu_*' -printf '%s\n' | head -n 1)
    size=${size:-0}
    if [ "$size" -eq 3600 ]; then whole=$((whole + 1)); else halves=$((halves + 1)); fi
  else
    refused=$((refused + 1))
  fi
  rm -f "$server/busy"/an_* "$server/busy"/ge_*
done
touch "$work/writer.stop"; wait "$writer"
echo "   20 runs: $whole whole, $refused refused, $halves half as 正常終了"
[ "$halves" -eq 0 ] || fail "$halves runs encrypted part of the source as 正常終了"

echo "== 3b. A source another PC appends to every 100 ms, holding it open"
mkdir "$share/slow"
halves=0; whole=0; refused=0
for r in $(seq 1 10); do
  rm -f "$server/slow"/*
  # Written on the server's side, as another PC's program writes it: no lease here sees it.
  python3 - "$server/slow/slow.txt" <<'PY' &
import os, sys, time
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
for i in range(12):
    os.write(fd, ('piece %03d ' % i).encode() + b'x' * 40 + b'\n')
    time.sleep(0.1)
os.write(fd, b'end\n')
os.close(fd)
PY
  writer=$!
  sleep "0.$((2 + RANDOM % 5))"
  out=$(cd "$work" && "$batch" encrypt "$share/slow" 2>/dev/null | head -n 1)
  wait "$writer"
  if [ "$out" = "slow.txt: 正常終了" ]; then
    mkdir -p "$work/check" && rm -f "$work/check"/*
    cp "$(find "$server/slow" -maxdepth 1 -name 'an_*' | head -n 1)" "$work/check/"
    (cd "$work" && "$batch" decrypt "$work/check" >/dev/null 2>&1)
    if cmp -s "$work/check"/fu_* "$server/slow/slow.txt"; then whole=$((whole + 1)); else halves=$((halves + 1)); fi
  else
    refused=$((refused + 1))
  fi
done
echo "   10 runs: $whole whole, $refused refused, $halves half as 正常終了"
[ "$halves" -eq 0 ] || fail "$halves runs encrypted part of a source another PC was writing as 正常終了"

echo "== 4. A run through one client, runs through another listing the same folder"
mkdir "$share/pcs"
for i in $(seq -w 1 150); do source_text "$i" > "$share/pcs/p$i.txt"; done
printf 'ge:true' > "$work/conf/sys.hed"
(cd "$work" && "$batch" encrypt "$share/pcs" > "$work/pc-a.out" 2>&1) &
a=$!
sweeps=0
while kill -0 "$a" 2>/dev/null; do
  # Once A's outputs make more than 200 files, a run through the other
  # client lists the folder (sweeping it first) and refuses to start.
  if [ "$(find "$server/pcs" -maxdepth 1 -name '*.txt' | wc -l)" -gt 200 ]; then
    (cd "$work" && "$batch" encrypt "$share2/pcs" >/dev/null 2>&1)
    sweeps=$((sweeps + 1))
  else
    sleep 0.05
  fi
done
wait "$a"
written=$(grep -c '^p[0-9]*\.txt: 正常終了' "$work/pc-a.out")
echo "   run A: $written of 150 正常終了 while the other client listed the folder $sweeps times"
[ "$written" -eq 150 ] || fail "a run on another client disturbed run A: $(grep -v 正常終了 "$work/pc-a.out" | head -n 2)"
leftover=$(find "$server/pcs" -maxdepth 1 -name '.zelm-*' | wc -l)
[ "$leftover" -eq 0 ] || fail "$leftover temporary or owner files left after run A: $(cd "$server/pcs" && ls -A | grep '^\.zelm-' | head -n 4 | tr '\n' ' ')"

echo "== 5. A share that cannot be written"
for i in 1 2 3; do source_text "$i" > "$work/roshare/r$i.txt"; done
said=$(cd "$work" && "$batch" encrypt "$work/mnt/127.0.0.1/readonly" 2>&1); status=$?
echo "   exit $status: $(head -n 1 <<<"$said")"
[ "$status" -eq 2 ] && grep -q 'フォルダーに書き込めません' <<<"$said" ||
  fail "a run on a read-only share started or did not say why: $said"
[ "$(ls -A "$work/roshare" | wc -l)" -eq 3 ] || fail "something was left on the read-only share"

[ "$failed" -eq 0 ] && echo "ok: the shared folder holds"
exit $failed
