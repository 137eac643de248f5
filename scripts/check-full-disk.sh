#!/usr/bin/env bash
# What zelm-batch does on a full disk, tried on a real one: a 64 KiB tmpfs
# that is filled up before each case. Needs root (it mounts the tmpfs).
#   bash scripts/check-full-disk.sh [path/to/zelm-batch]
# Prints each case and exits non-zero if any output, key or log was lost,
# left empty, or a failure was reported as success.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
[ "$(id -u)" -eq 0 ] || { echo "needs root to mount a tmpfs"; exit 2; }
work=$(mktemp -d)
disk=$work/disk
mkdir -p "$disk"
mount -t tmpfs -o size=64k tmpfs "$disk"
trap 'umount "$disk"; rm -rf "$work"' EXIT
failed=0

fill() { dd if=/dev/zero of="$disk/filler" bs=1k >/dev/null 2>&1 || true; }
empty_disk() { rm -rf "${disk:?}"/* "$disk"/.[!.]* 2>/dev/null || true; }
sources() {  # a folder of three small sources
  mkdir -p "$1"
  printf 'こんにちは' > "$1/a.txt"
  printf 'x,y\r\n1,2\r\n' > "$1/b.csv"
}
expect() {  # description, condition...
  local what=$1; shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failed=1; fi
}

echo "1. The configuration folder is on the full disk and holds no key yet."
empty_disk
mkdir -p "$disk/wd/conf"; printf 'ge:true' > "$disk/wd/conf/sys.hed"
sources "$work/src1"
fill
(cd "$disk/wd" && "$batch" encrypt "$work/src1" > "$work/out" 2> "$work/err"); status=$?
sed 's/^/    /' "$work/err"
expect "exit status 2 (the run did not start)" [ "$status" -eq 2 ]
expect "no output was made under a key that exists nowhere" [ -z "$(ls "$work/src1" | grep -v '^[ab]\.')" ]
expect "no empty key file was left" [ ! -e "$disk/wd/conf/tt.hed" ]

echo "2. The key exists, but the result log cannot be saved."
empty_disk
mkdir -p "$disk/wd/conf"; printf 'ge:false' > "$disk/wd/conf/sys.hed"
printf '20231105141559' > "$disk/wd/conf/tt.hed"
printf 'old.txt\n正常終了\n\n' > "$disk/wd/conf/result.hed"
sources "$work/src2"
fill
(cd "$disk/wd" && "$batch" encrypt "$work/src2" > "$work/out" 2> "$work/err"); status=$?
sed 's/^/    /' "$work/err"
expect "exit status 4 (result log not saved), not 0" [ "$status" -eq 4 ]
expect "the old result log is unchanged" [ "$(cat "$disk/wd/conf/result.hed")" = "$(printf 'old.txt\n正常終了\n\n')" ]
expect "the sources were encrypted" [ "$(ls "$work/src2" | grep -c '^an_')" -eq 2 ]

echo "3. The sources are on the full disk: no output fits."
empty_disk
mkdir -p "$work/wd3/conf"; printf 'ge:true' > "$work/wd3/conf/sys.hed"
printf '20231105141559' > "$work/wd3/conf/tt.hed"
sources "$disk/src3"
fill
(cd "$work/wd3" && "$batch" encrypt "$disk/src3" > "$work/out" 2> "$work/err"); status=$?
sed 's/^/    /' "$work/out"
expect "exit status 1 (files failed), not 0" [ "$status" -eq 1 ]
expect "each file reported 予期せぬエラー" [ "$(grep -c '予期せぬエラー' "$work/out")" -eq 2 ]
expect "no empty or partial output, no temporary file" [ "$(ls -A "$disk/src3" | sort | tr '\n' ' ')" = "a.txt b.csv " ]

echo "4. The disk has room for the an file but not for its ge copy."
empty_disk
mkdir -p "$disk/src4"; printf 'こんにちは' > "$disk/src4/a.txt"
fill
# Two pages: the run's owner file, then the an file; the ge copy finds none.
truncate -s -8K "$disk/filler"
(cd "$work/wd3" && "$batch" encrypt "$disk/src4" > "$work/out" 2> "$work/err"); status=$?
sed 's/^/    /' "$work/out"
expect "exit status 1 (the file failed), not 0" [ "$status" -eq 1 ]
expect "the an file is there, with content" [ -n "$(find "$disk/src4" -name 'an_a_*.txt' -size +0)" ]
expect "the report says the an file exists" grep -q 'anファイルは作成済みです' "$work/out"
expect "no ge copy, no temporary file" [ "$(ls -A "$disk/src4" | grep -vc '^a\.txt$\|^an_a_')" -eq 0 ]

exit $failed
