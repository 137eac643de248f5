#!/usr/bin/env bash
# A run on a file server's shared folder beside copying the same bytes there.
# Samba's smbd on 127.0.0.1:4450 with a configuration of its own; in front of it a
# small TCP proxy (bench/delay_proxy.py) that holds every piece of data for a
# set time in each direction, standing for the network; the share mounted
# through the proxy with smbnetfs (FUSE), where every file-system call is a
# trip to the server. For each one-way delay (default: 0 and 1 ms):
#   the 200 files of bench/run_speed.sh encrypted on the share by zelm-batch,
#   against cp -r of the same bytes any run must move: its sources from the
#   share to a local folder, plus its outputs from a local folder onto the
#   share (target: at most 1.5x); the same for the decryption of its outputs;
#   and, at the first delay, the system calls per file of each run and of
#   cp -r, counted by strace -f -c (the calls of a run of one file taken away),
#   and the SMB2 requests per file that reached the server (counted at the
#   proxy) of each run and of the copies of its bytes, and of each step
#   of naming an output on this client.
# Needs root (it serves port 445 and mounts); installs samba, smbnetfs and
# strace when missing.
#   bash bench/share_speed.sh [path/to/zelm-batch] [delays in ms...]
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
shift || true
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=(0 1)
[ "$(id -u)" -eq 0 ] || { echo "share_speed: needs root"; exit 2; }
[ -e /dev/fuse ] || { echo "share_speed: needs /dev/fuse"; exit 2; }
bash "$repo/scripts/setup.sh" samba smbnetfs strace bc iproute2 >/dev/null
if ss -ltn 2>/dev/null | grep -q ':445 \|:4450 '; then echo "share_speed: port 445 or 4450 is taken"; exit 2; fi

work=$(mktemp -d)
mkdir -p "$work/mnt" "$work/home/.smb" "$work/local"
source "$repo/scripts/samba_conf.sh"
samba_conf "$work" 4450
printf 'auth "127.0.0.2" "guest" ""\nsmb_query_browsers "false"\n' > "$work/home/.smb/smbnetfs.conf"
chmod 600 "$work/home/.smb/smbnetfs.conf"
printf '[global]\n' > "$work/home/.smb/smb.conf"
proxy=
unmount() { umount "$work/mnt" 2>/dev/null || umount -l "$work/mnt" 2>/dev/null; pkill -f "smbnetfs -o config=$work/" 2>/dev/null; }
cleanup() {
  unmount
  [ -n "$proxy" ] && kill "$proxy" 2>/dev/null
  stop_smbd "$work"
  rm -rf "$work"
}
trap cleanup EXIT
start_smbd "$work" 4450

# The proxy at `delay` ms each way, and the share mounted anew through it.
connect() {
  unmount
  [ -n "$proxy" ] && { kill "$proxy" 2>/dev/null; wait "$proxy" 2>/dev/null; }
  # The share is reached at 127.0.0.2, where only the proxy listens.
  python3 "$repo/bench/delay_proxy.py" 127.0.0.2 445 127.0.0.1 4450 "$1" "$work/requests" &
  proxy=$!
  for _ in $(seq 1 50); do ss -ltn | grep -q '127.0.0.2:445 ' && break; sleep 0.1; done
  HOME=$work/home smbnetfs -o "config=$work/home/.smb/smbnetfs.conf" "$work/mnt" > "$work/state/smbnetfs.out" 2>&1 < /dev/null
  share=$work/mnt/127.0.0.2/share
  for _ in $(seq 1 50); do ls "$share" >/dev/null 2>&1 && break; sleep 0.1; done
  ls "$share" >/dev/null || { echo "share_speed: the share did not mount"; tail "$work/state/smbd.log"; exit 1; }
}

python3 "$repo/bench/make_sources.py" "$work/sources"
mkdir -p "$work/conf"
printf 'ge:false' > "$work/conf/sys.hed"
printf '20231105140709' > "$work/conf/tt.hed"
now_ms() { date +%s%3N; }
ratio() { echo "scale=2; $1 / $2" | bc; }
server=$work/share

# One delay: prints the table's rows.
measure() {
  local delay=$1 t0 t1
  connect "$delay"
  rm -rf "${server:?}"/* "$work/local"/*
  cp -r "$work/sources" "$server/data"
  t0=$(now_ms); (cd "$work" && "$batch" encrypt "$share/data" > "$work/enc.out"); t1=$(now_ms); local enc=$((t1 - t0))
  [ "$(grep -c '^f[0-9]*\.[a-z]*: 正常終了' "$work/enc.out")" -eq 200 ] || { echo "share_speed: the encryption did not write 200 files"; tail -3 "$work/enc.out"; }
  # The bytes any encryption moves: its sources off the share, its outputs onto it.
  mkdir -p "$work/local/an" "$server/decrypt"
  cp "$server/data"/an_* "$work/local/an/"
  mv "$server/data"/an_* "$server/decrypt/"
  t0=$(now_ms); cp -r "$share/data" "$work/local/sources"; t1=$(now_ms); local copyIn=$((t1 - t0))
  t0=$(now_ms); cp -r "$work/local/an" "$share/an-copy"; t1=$(now_ms); local copyOut=$((t1 - t0))
  t0=$(now_ms); (cd "$work" && "$batch" decrypt "$share/decrypt" > "$work/dec.out"); t1=$(now_ms); local dec=$((t1 - t0))
  mkdir -p "$work/local/fu"
  cp "$server/decrypt"/fu_* "$work/local/fu/"
  t0=$(now_ms); cp -r "$share/an-copy" "$work/local/an-back"; t1=$(now_ms); local decIn=$((t1 - t0))
  t0=$(now_ms); cp -r "$work/local/fu" "$share/fu-copy"; t1=$(now_ms); local decOut=$((t1 - t0))
  echo "| $delay ms | encrypt $enc ms | cp $copyIn + $copyOut = $((copyIn + copyOut)) ms | $(ratio "$enc" $((copyIn + copyOut)))x | decrypt $dec ms | cp $decIn + $decOut = $((decIn + decOut)) ms | $(ratio "$dec" $((decIn + decOut)))x |"
}

# Calls per file: a run (or copy) of 200 files less one of 1 file, over 199.
fileCalls='statx,stat,lstat,newfstatat,fstat,access,faccessat,faccessat2,openat,open,close,read,pread64,write,pwrite64,lseek,fcntl,flock,fchmod,chmod,fchown,unlink,unlinkat,rename,renameat,renameat2,link,linkat,mkdir,getdents64,fsync,fdatasync,syncfs,ftruncate,readlink,utimensat'
callsOf() {  # strace output file
  awk '/^-+/ {n++} n==1 && $0 !~ /^-/ {c=($4 ~ /^[0-9]+$/) ? $4 : $3; s+=c} END {print s+0}' "$1"
}
# The SMB2 requests the proxy has passed to the server so far.
requestsNow() {
  rm -f "$work/requests"
  kill -USR1 "$proxy"
  for _ in $(seq 1 200); do [ -s "$work/requests" ] && break; sleep 0.01; done
  awk '{print $2}' "$work/requests"
}
# Requests of one step: written to $work/req.<label>.
requestsOf() {  # label, command...
  local before
  sleep 0.5  # the requests of the step before have reached the proxy
  before=$(requestsNow)
  "${@:2}"
  sleep 0.5
  echo $(($(requestsNow) - before)) > "$work/req.$1"
}
countCalls() {
  connect "${delays[0]}"
  rm -rf "${server:?}"/*
  local dir
  for n in 1 200; do
    dir=$server/calls$n; mkdir -p "$dir"
    find "$work/sources" -name 'f*' | sort | head -n "$n" | xargs -I{} cp {} "$dir/"
    requestsOf "enc$n" eval '(cd "$work" && strace -f -c -e trace="$fileCalls" -o "$work/enc$n.strace" "$batch" encrypt "$share/calls$n" > /dev/null)'
    mkdir -p "$server/dcalls$n" "$work/local/an$n" "$work/local/fu$n"
    cp "$dir"/an_* "$work/local/an$n/"
    mv "$dir"/an_* "$server/dcalls$n/"
    requestsOf "dec$n" eval '(cd "$work" && strace -f -c -e trace="$fileCalls" -o "$work/dec$n.strace" "$batch" decrypt "$share/dcalls$n" > /dev/null)'
    requestsOf "cpin$n" strace -f -c -e trace="$fileCalls" -o "$work/cp$n.strace" cp -r "$share/calls$n" "$work/local/cp$n"
    # The copies of the rest of the runs' bytes: outputs onto the share, an files off it.
    requestsOf "cpout$n" cp -r "$work/local/an$n" "$share/an-copy$n"
    mkdir -p "$work/local/an-back$n"
    requestsOf "cpan$n" eval 'cp "$share/dcalls$n"/an_* "$work/local/an-back$n/"'
    cp "$server/dcalls$n"/fu_* "$work/local/fu$n/"
    requestsOf "cpfu$n" cp -r "$work/local/fu$n" "$share/fu-copy$n"
  done
  # The same again, each call written out with the paths of its descriptors
  # (strace -y): those that name a file on the share are the trips to it; the
  # rest (the time zone file, the terminal, ...) stay on this PC.
  for n in 1 200; do
    dir=$server/trips$n; mkdir -p "$dir"
    find "$work/sources" -name 'f*' | sort | head -n "$n" | xargs -I{} cp {} "$dir/"
    (cd "$work" && strace -f -y -qq -e trace="$fileCalls" -o "$work/enc$n.trace" "$batch" encrypt "$share/trips$n" > /dev/null)
    mkdir -p "$server/dtrips$n"; mv "$dir"/an_* "$server/dtrips$n/"
    (cd "$work" && strace -f -y -qq -e trace="$fileCalls" -o "$work/dec$n.trace" "$batch" decrypt "$share/dtrips$n" > /dev/null)
    strace -f -y -qq -e trace="$fileCalls" -o "$work/cp$n.trace" cp -r "$share/trips$n" "$work/local/trips$n"
  done
  perFile() {  # the count of a run of 1 file, of 200
    echo "scale=1; ($2 - $1) / 199" | bc
  }
  onShare() { grep -v 'resumed>' "$1" | grep -c -F "$share/" || true; }
  local e d c te td tc
  e=$(perFile "$(callsOf "$work/enc1.strace")" "$(callsOf "$work/enc200.strace")")
  d=$(perFile "$(callsOf "$work/dec1.strace")" "$(callsOf "$work/dec200.strace")")
  c=$(perFile "$(callsOf "$work/cp1.strace")" "$(callsOf "$work/cp200.strace")")
  te=$(perFile "$(onShare "$work/enc1.trace")" "$(onShare "$work/enc200.trace")")
  td=$(perFile "$(onShare "$work/dec1.trace")" "$(onShare "$work/dec200.trace")")
  tc=$(perFile "$(onShare "$work/cp1.trace")" "$(onShare "$work/cp200.trace")")
  req() { cat "$work/req.$1"; }
  local re rd rce rcd
  re=$(perFile "$(req enc1)" "$(req enc200)")
  rd=$(perFile "$(req dec1)" "$(req dec200)")
  rce=$(perFile $(($(req cpin1) + $(req cpout1))) $(($(req cpin200) + $(req cpout200))))
  rcd=$(perFile $(($(req cpan1) + $(req cpfu1))) $(($(req cpan200) + $(req cpfu200))))
  echo "SMB2 requests per file at the proxy: encrypt $re (its copies $rce), decrypt $rd (its copies $rcd)"
  echo "file-system calls per file (strace -f -c): encrypt $e, decrypt $d, cp -r $c (target: at most 12)"
  echo "of them on the share's files (strace -f -y): encrypt $te, decrypt $td, cp -r $tc"
  echo "encryption of 200 files, by call:"
  awk '/^-+/ {n++} n==1 && $0 !~ /^-/ {c=($4 ~ /^[0-9]+$/) ? $4 : $3; printf "  %s %s\n", $NF, c}' "$work/enc200.strace" | sort -k2 -nr | head -n 12
}

# What each step of naming an output costs on this client, in SMB2 requests
# (20 of each, at the first delay): where the requests of a run go.
countSteps() {
  connect "${delays[0]}"
  local dir=$share/steps here=$server/steps
  mkdir -p "$here"
  head -c 90000 /dev/zero > "$work/bytes"
  stepOf() {  # label, python statements run 20 times with i set
    requestsOf "step" python3 -c "
import ctypes, os
d = '$dir'
for i in range(20):
$(printf '%s\n' "${@:2}" | sed 's/^/    /')"
    echo "  $1: $(echo "scale=1; $(cat "$work/req.step") / 20" | bc)"
  }
  echo "SMB2 requests per step on this client (20 of each):"
  stepOf "create a new file exclusively and close it" \
    "os.close(os.open(f'{d}/r{i}', os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644))"
  stepOf "create a file, write 90,000 bytes, close it" \
    "f = os.open(f'{d}/t{i}', os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)" \
    "os.write(f, open('$work/bytes', 'rb').read())" "os.close(f)"
  stepOf "rename a file over an empty file" "os.rename(f'{d}/t{i}', f'{d}/r{i}')"
  stepOf "rename a file to a free name" "os.rename(f'{d}/r{i}', f'{d}/n{i}')"
  stepOf "look at a file (lstat)" "os.lstat(f'{d}/n{i}')"
  stepOf "open a file, sync its file system, close it" \
    "f = os.open(f'{d}/n{i}', os.O_RDONLY)" "ctypes.CDLL(None).syncfs(f)" "os.close(f)"
  stepOf "remove a file" "os.unlink(f'{d}/n{i}')"
}

echo "200 files of 8,000 characters on a Samba share through smbnetfs, one round each"
echo "| one-way delay | run | copying the same bytes | ratio | run | copying the same bytes | ratio |"
echo "|---|---|---|---|---|---|---|"
for delay in "${delays[@]}"; do measure "$delay"; done
countCalls
countSteps
