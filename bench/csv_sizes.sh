#!/usr/bin/env bash
# Time, peak memory and output size of zelm-batch on CSV tables whose first
# row is wide and whose other rows are short (every record of an an table is
# as wide as the table), and on a crafted an table that decrypts to many
# times its size. Each table is encrypted alone in a folder of its own, and
# the an file it gives, if any, is then decrypted. Then one decryption of a
# folder whose first an files are too large to decrypt: the files after them
# must still be decrypted. The largest case runs with
# its address space capped at 6 GiB and is cut off after 120 s, so that a
# table that grows without bound cannot take the machine with it.
#   bash bench/csv_sizes.sh [path/to/zelm-batch]     (default: build/src/zelm-batch)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
command -v /usr/bin/time >/dev/null || { echo "needs GNU time (Debian package: time)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$repo/dist/conf" "$work/conf"
printf '20231105141559' > "$work/conf/tt.hed"
printf 'ge:false' > "$work/conf/sys.hed"

python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
count = 0
def case(label, file_name, data):
    global count
    count += 1
    folder = os.path.join(work, "cases", "%02d" % count)
    os.makedirs(folder)
    with open(os.path.join(folder, file_name), "wb") as f:
        f.write(data)
    with open(folder + ".label", "w") as f:
        f.write(label)
def wide_then_short(commas, rows):
    return b"," * commas + b"\r\n" + b"a\r\n" * rows
case("25 KB: 20000 commas, 2000 rows", "t.csv", wide_then_short(20000, 2000))
case("10k x 1k", "t.csv", wide_then_short(10000, 1000))
case("40k x 4k", "t.csv", wide_then_short(40000, 4000))
case("80k x 8k", "t.csv", wide_then_short(80000, 8000))
case("1 MB: 1M commas, 8k rows", "t.csv", wide_then_short(1000000, 8000))
# About the largest such table whose an file stays within 32 MiB.
case("8000 commas, 4080 rows", "t.csv", wide_then_short(8000, 4080))
# The largest table 8001 cells wide that may be encrypted (its an file,
# counted with CR LF line ends, is within 32 MiB by 47 bytes), and one row more.
case("8000 commas, 4090 rows", "t.csv", wide_then_short(8000, 4090))
case("8000 commas, 4091 rows", "t.csv", wide_then_short(8000, 4091))
# An an table no encryption writes: one wide record of missing cells, then
# short records, each of them padded to the table's width when decrypted.
case("crafted an file, 0.5 MB", "an_t_2023-11-05_14-07-09.csv",
     b"\xEF\xBB\xBF" + b"," * 480000 + b"\r\n" + b'""\r\n' * 420)
PY

# Runs zelm-batch once in the working folder; prints "exit result seconds peak-MiB".
measure() {
  local mode=$1 folder=$2 capped=$3 status line=
  set +e
  if [ "$capped" = yes ]; then
    (cd "$work" && ulimit -v $((6 * 1024 * 1024)) &&
      /usr/bin/time -v -o "$work/time" timeout 120 "$batch" "$mode" "$folder" >"$work/out" 2>/dev/null)
  else
    (cd "$work" && /usr/bin/time -v -o "$work/time" "$batch" "$mode" "$folder" >"$work/out" 2>/dev/null)
  fi
  line=$(head -n 1 "$work/out")
  status=$(awk -F': ' '/Exit status/ {print $2}' "$work/time")
  set -e
  [ -n "$line" ] || line="(no result line)"
  local elapsed kib
  elapsed=$(awk -F'): ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time" |
    awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
  kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
  printf '%s\t%s\t%s\t%s\n' "${status:-?}" "${line#*: }" "$elapsed" $((kib / 1024))
}

size_of() {  # bytes of the files matching a pattern in a folder, or "none"
  local files
  files=$(find "$1" -maxdepth 1 -name "$2" -type f)
  [ -n "$files" ] || { echo none; return; }
  echo "$files" | xargs -d '\n' stat -c %s | awk '{s += $1} END {printf "%.1f MiB", s / 1048576}'
}

printf '| case | source | step | exit | result | time | peak RSS | output |\n|---|---|---|---|---|---|---|---|\n'
for folder in "$work"/cases/*/; do
  name=$(cat "${folder%/}.label")
  capped=no
  case "$name" in "1 MB"*) capped=yes ;; esac
  source_size=$(stat -c %s "$folder"/* | awk '{s += $1} END {printf "%.0f KiB", s / 1024}')
  if ! ls "$folder" | grep -q '^an_'; then
    IFS=$'\t' read -r status result seconds mib < <(measure encrypt "$folder" "$capped")
    printf '| %s | %s | encrypt | %s | %s | %s s | %s MiB | %s |\n' "$name" "$source_size" "$status" "$result" \
      "$seconds" "$mib" "$(size_of "$folder" 'an_*')"
  fi
  if ls "$folder" | grep -q '^an_'; then
    IFS=$'\t' read -r status result seconds mib < <(measure decrypt "$folder" "$capped")
    printf '| %s | %s | decrypt | %s | %s | %s s | %s MiB | %s |\n' "$name" "$source_size" "$status" "$result" \
      "$seconds" "$mib" "$(size_of "$folder" 'fu_*')"
  fi
  rm -rf "$folder"
done

# One folder: an files too large to decrypt listed first in their groups
# (a text an file of 70 MiB, an an table of 33 MiB), then an files that an
# encryption wrote. Prints each result line of the one decryption run.
mixed=$work/mixed
mkdir -p "$mixed/sources"
printf '名前,値\r\n東京,1\r\n' >"$mixed/sources/t.csv"
printf 'こんにちは\r\n' >"$mixed/sources/t.txt"
(cd "$work" && "$batch" encrypt "$mixed/sources" >/dev/null 2>&1) || true
mv "$mixed"/sources/an_*.csv "$mixed/an_b_2023-11-05_14-07-09.csv"
mv "$mixed"/sources/an_*.txt "$mixed/an_b_2023-11-05_14-07-09.txt"
rm -r "$mixed/sources"
python3 - "$mixed" <<'PY'
import sys
mixed = sys.argv[1]
with open(mixed + "/an_a_2023-11-05_14-07-09.txt", "wb") as f:
    f.write(b"\xEF\xBB\xBF" + b"0123456789" * (7 * 1024 * 1024))
with open(mixed + "/an_a_2023-11-05_14-07-09.csv", "wb") as f:
    f.write(b"\xEF\xBB\xBF" + (b"1" * 200 + b"\r\n") * (33 * 1024 * 1024 // 202 + 1))
PY
printf '\nOne decryption of a folder whose first an files are too large:\n\n'
set +e
(cd "$work" && /usr/bin/time -v -o "$work/time" "$batch" decrypt "$mixed" >"$work/out" 2>/dev/null)
set -e
sed 's/^/    /' "$work/out"
printf '    exit %s, %s s, peak %s MiB; fu files: %s\n' \
  "$(awk -F': ' '/Exit status/ {print $2}' "$work/time")" \
  "$(awk -F'): ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time" | awk -F: '{print $1 * 60 + $2}')" \
  "$(($(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time") / 1024))" \
  "$(find "$mixed" -maxdepth 1 -name 'fu_*' -type f | wc -l)"
