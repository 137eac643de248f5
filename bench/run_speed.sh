#!/usr/bin/env bash
# The speed of a whole run at the design's limits: 200 files of 8,000
# characters (text, CSV and Word mixed), encrypted and then decrypted by
# zelm-batch, beside copying the same bytes, measured side by side in one go.
#   on disk:  each run against `cp -r` of its own outputs plus one `sync -f`
#             of that file system (target: at most 2x)
#   on tmpfs: each run, process start-up included, against `cp -r` of its
#             sources (target: at most 6x)
#   CPU time of the encryption (user + system) against the codec benchmark's
#             units for the same characters (target: at most 3x)
#   peak memory (maximum resident set) of each run
# Each figure is the median of ROUNDS rounds (default 5).
#   bash bench/run_speed.sh [path/to/zelm-batch] [path/to/zelm_bench]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
codec_bench=${2:-$repo/build/bench/zelm_bench}
rounds=${ROUNDS:-5}
command -v /usr/bin/time >/dev/null || { echo "needs GNU time (Debian package: time)"; exit 1; }
disk=$(mktemp -d "$repo/build/run-speed.XXXXXX")   # on the disk the build is on
mem=$(mktemp -d /dev/shm/zelm-run-speed.XXXXXX)     # tmpfs
trap 'rm -rf "$disk" "$mem"' EXIT

# 200 sources: a third each of .txt, .csv (40 cells of 200 characters) and
# .docx (20 paragraphs of 400), 8,000 CJK characters apiece.
python3 "$repo/bench/make_sources.py" "$disk/sources"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now_ms() { date +%s%3N; }

# One round in folder $1: encrypt, copy the an files, decrypt, copy the fu
# files. Prints: encrypt-ms copy-an-ms decrypt-ms copy-fu-ms copy-sources-ms
# encrypt-cpu-ms encrypt-maxrss-kb decrypt-maxrss-kb
round() {
  local root=$1 t0 t1 t2 t3 t4 t5 t6 t7
  rm -rf "$root/run" "$root/copy" "$root/decrypt" "$root/copy-src"
  mkdir -p "$root/run/conf" "$root/copy" "$root/decrypt" "$root/copy-src"
  printf 'ge:false' > "$root/run/conf/sys.hed"
  printf '20231105140709' > "$root/run/conf/tt.hed"
  cp -r "$disk/sources" "$root/run/data"
  sync -f "$root/run"
  t0=$(now_ms); cp -r "$root/run/data" "$root/copy-src/data"; t1=$(now_ms)
  (cd "$root/run" && /usr/bin/time -o "$root/enc.time" -f '%U %S %M' "$batch" encrypt data >/dev/null)
  t2=$(now_ms)
  mv "$root/run/data"/an_* "$root/decrypt/"
  sync -f "$root/run"
  t3=$(now_ms); cp -r "$root/decrypt" "$root/copy/an"; sync -f "$root/copy"; t4=$(now_ms)
  (cd "$root/run" && /usr/bin/time -o "$root/dec.time" -f '%U %S %M' "$batch" decrypt "$root/decrypt" >/dev/null)
  t5=$(now_ms)
  mkdir -p "$root/copy/fu"
  sync -f "$root/run"
  t6=$(now_ms); cp "$root/decrypt"/fu_* "$root/copy/fu/"; sync -f "$root/copy"; t7=$(now_ms)
  read -r eu es em < "$root/enc.time"
  read -r _ _ dm < "$root/dec.time"
  echo "$((t2 - t1)) $((t4 - t3)) $((t5 - t4)) $((t7 - t6)) $((t1 - t0)) $(echo "($eu + $es) * 1000 / 1" | bc) $em $dm"
}

measure() {  # folder, label
  local rows=()
  for _ in $(seq "$rounds"); do rows+=("$(round "$1")"); done
  local col
  for col in 1 2 3 4 5 6 7 8; do
    printf '%s ' "$(printf '%s\n' "${rows[@]}" | awk -v c=$col '{print $c}' | median)"
  done
}

read -r de dca dd dcf _ dcpu dme dmd <<< "$(measure "$disk")"
read -r me _ md _ mcs _ _ _ <<< "$(measure "$mem")"

codec_unit_ms=
if [ -x "$codec_bench" ]; then
  # The codec's units: one 8,000-character unit encrypted and decrypted (an
  # encryption decrypts every unit again to check it), in ms.
  codec_unit_ms=$("$codec_bench" --benchmark_filter='BM_Unit(En|De)code8000$' --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_Unit/ {t=$4; u=$5; gsub(/"/,"",u); if (u=="ns") t/=1e6; else if (u=="us") t/=1e3; s+=t} END {print s}')
fi

ratio() { echo "scale=2; $1 / $2" | bc; }
echo "200 files of 8,000 characters, median of $rounds rounds"
echo "on disk:  encrypt ${de} ms, cp -r + sync -f of its outputs ${dca} ms: $(ratio "$de" "$dca")x (target 2x)"
echo "          decrypt ${dd} ms, cp + sync -f of its outputs ${dcf} ms: $(ratio "$dd" "$dcf")x (target 2x)"
echo "on tmpfs: encrypt ${me} ms, decrypt ${md} ms; cp -r of the sources ${mcs} ms: $(ratio "$me" "$mcs")x and $(ratio "$md" "$mcs")x (target 6x)"
if [ -n "$codec_unit_ms" ]; then
  codec_all=$(echo "$codec_unit_ms * 200" | bc -l)
  echo "CPU time of the encryption ${dcpu} ms; the codec's units (encrypt + decrypt) for the same characters $(printf '%.1f' "$codec_all") ms: $(ratio "$dcpu" "$codec_all")x (target 3x)"
else
  echo "CPU time of the encryption ${dcpu} ms (no codec benchmark at $codec_bench)"
fi
echo "peak memory: encrypt ${dme} KiB, decrypt ${dmd} KiB"
