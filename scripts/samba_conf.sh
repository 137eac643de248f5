# Sourced by the scripts that serve a Samba share on this machine.
# start_smbd WORK PORT: smbd on WORK/smb.conf, in a session of its own (its
# process group must not be ours, nor our caller's), waited for on its port.
# stop_smbd WORK: ends it, and any process it left, at once if need be.
# samba_conf WORK PORT [NAME=PATH...]: writes WORK/smb.conf for smbd on
# 127.0.0.1:PORT with all of its state under WORK/state, a writable guest
# share [share] at WORK/share, and a read-only guest share for each NAME=PATH;
# and makes the folders it names.
samba_conf() {
  local work=$1 port=$2
  shift 2
  mkdir -p "$work/share" "$work/state/private" "$work/state/lock" "$work/state/cache" "$work/state/run"
  cat > "$work/smb.conf" <<CONF
[global]
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = $port
  private dir = $work/state/private
  lock directory = $work/state/lock
  state directory = $work/state
  cache directory = $work/state/cache
  pid directory = $work/state/run
  ncalrpc dir = $work/state/run
  log file = $work/state/smbd.log
  map to guest = Bad User
  guest account = root
  server role = standalone server
  load printers = no
  disable spoolss = yes
[share]
  path = $work/share
  guest ok = yes
  guest only = yes
  read only = no
  force user = root
CONF
  local readonly
  for readonly in "$@"; do
    mkdir -p "${readonly#*=}"
    printf '[%s]\n  path = %s\n  guest ok = yes\n  guest only = yes\n  read only = yes\n  force user = root\n' \
      "${readonly%%=*}" "${readonly#*=}" >> "$work/smb.conf"
  done
}

start_smbd() {
  local work=$1 port=$2
  setsid smbd --foreground --no-process-group -s "$work/smb.conf" > "$work/state/smbd.out" 2>&1 < /dev/null &
  for _ in $(seq 1 50); do ss -ltn | grep -q "127.0.0.1:$port " && break; sleep 0.1; done
}

stop_smbd() {
  local work=$1
  pkill -f "smbd --foreground --no-process-group -s $work/smb.conf" 2>/dev/null
  for _ in $(seq 1 50); do pgrep -f "$work/smb.conf" >/dev/null || break; sleep 0.1; done
  pkill -9 -f "$work/smb.conf" 2>/dev/null
}
