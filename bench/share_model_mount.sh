# Sourced by the benchmarks that run on the share model (bench/share_model.c):
#   share_model_start NAME   a work folder on tmpfs ($work), the model built
#                            there ($model), its server folder ($server) and
#                            mount point ($share), removed when the script ends
#   share_model_mount OPTS   mounts the model with `-o OPTS` ($modelPid)
# Needs $repo; a failure is said with NAME and ends the script.
share_model_start() {
  benchName=$1
  work=$(mktemp -d "/dev/shm/zelm-$benchName.XXXXXX")
  model=$work/share_model
  server=$work/server
  share=$work/mnt
  modelPid=
  local fuseFlags
  read -r -a fuseFlags <<< "$(pkg-config --cflags --libs fuse3)"
  cc -O2 -Wall -o "$model" "$repo/bench/share_model.c" "${fuseFlags[@]}" -lpthread ||
    { echo "$benchName: the model did not build"; rm -rf "$work"; exit 1; }
  mkdir -p "$server" "$share"
  trap share_model_cleanup EXIT
  trap 'exit 1' INT TERM
}

share_model_cleanup() {
  if [ -n "$modelPid" ]; then
    fusermount3 -u "$share" 2>/dev/null || umount -l "$share" 2>/dev/null
    for _ in $(seq 1 100); do kill -0 "$modelPid" 2>/dev/null || break; sleep 0.05; done
    kill "$modelPid" 2>/dev/null
    wait "$modelPid" 2>/dev/null
  fi
  rm -rf "$work"
}

share_model_mount() {
  "$model" -f -o "$1" "$server" "$share" 2> "$work/model.err" &
  modelPid=$!
  for _ in $(seq 1 100); do mountpoint -q "$share" && return 0; sleep 0.05; done
  echo "$benchName: the model did not mount"; cat "$work/model.err"; exit 1
}
