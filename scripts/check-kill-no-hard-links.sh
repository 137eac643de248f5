#!/usr/bin/env bash
# A run killed at random moments on a file system without hard links or an
# atomic no-replace rename (a FAT image mounted through FUSE's fusefat, as
# such shares and sticks behave): no final name may hold an empty or partial
# output after the next run has cleaned up. Needs root (it mounts the image).
# With strace installed, every rename is slowed by 0.3 s, so that kills land
# between reserving a name and renaming onto it.
#   bash scripts/check-kill-no-hard-links.sh [path/to/zelm-batch] [kills]
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
kills=${2:-40}
[ "$(id -u)" -eq 0 ] || { echo "needs root to mount the image"; exit 2; }
command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null || {
  echo "needs fusefat and dosfstools (Debian packages)"; exit 2; }
work=$(mktemp -d)
mkfs.vfat -C "$work/fat.img" 65536 >/dev/null
mkdir -p "$work/mnt"
fusefat -o rw+ "$work/fat.img" "$work/mnt" >/dev/null 2>&1
trap 'fusermount -u "$work/mnt" 2>/dev/null || umount "$work/mnt"; rm -rf "$work"' EXIT
mkdir -p "$work/conf" "$work/mnt/data"
printf 'ge:true' > "$work/conf/sys.hed"
for i in $(seq 1 4); do printf 'テキスト%03d %s' "$i" "$(head -c 3000 /dev/zero | tr '\0' 'x')" > "$work/mnt/data/s$i.txt"; done

bad=0
caught=0  # empty reservations found right after a kill, before the next run
for k in $(seq 1 "$kills"); do
  slow=()
  command -v strace >/dev/null && slow=(strace -f -o /dev/null -e inject=rename,renameat2:delay_enter=300000)
  (cd "$work" && exec "${slow[@]}" "$batch" encrypt mnt/data >/dev/null 2>&1) &
  pid=$!
  sleep "$((1 + RANDOM % 4)).$((RANDOM % 10))"
  pkill -9 -f "$batch encrypt" 2>/dev/null  # the program itself, not a tracer around it
  wait "$pid" 2>/dev/null
  caught=$((caught + $(find "$work/mnt/data" \( -name 'an_*' -o -name 'ge_*' \) -empty | wc -l)))
  # The next run in the folder cleans up what is stale: age what the kill left.
  find "$work/mnt/data" -name '.zelm-*' -exec touch -d '-1 hour' {} + 2>/dev/null
  (cd "$work" && "$batch" encrypt mnt/data >/dev/null 2>&1)
  empty=$(find "$work/mnt/data" \( -name 'an_*' -o -name 'ge_*' \) -empty | wc -l)
  if [ "$empty" -ne 0 ]; then echo "kill $k: $empty empty outputs under final names"; bad=1; fi
  rm -f "$work/mnt/data"/an_* "$work/mnt/data"/ge_* "$work/mnt/data"/.zelm-*
done
echo "$caught empty reservations seen right after a kill"
[ "$bad" -eq 0 ] && echo "ok: $kills kills, no empty output under a final name after the next run"
exit $bad
