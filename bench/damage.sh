#!/usr/bin/env bash
# What a damaged encrypted file gives: one text of three blocks is encrypted,
# then each of its 600 digits in turn is changed to another digit, and the
# damaged file is decrypted. Counts how often that fails, gives other text
# while the run says 正常終了, or gives the same text. Then the same for a
# file cut short by exactly one block.
#   bash bench/damage.sh [path/to/zelm-batch]     (default: build/src/zelm-batch)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/conf" "$work/src"
printf 'ge:false' > "$work/conf/sys.hed"
printf '20231105140709' > "$work/conf/tt.hed"
python3 - "$batch" "$work" <<'PY'
import glob, os, subprocess, sys
batch, work = sys.argv[1], sys.argv[2]
text = "見積書の金額は12,345円です。納期は十一月末、担当は山田。以上よろしくお願いします。"[:50]
src = os.path.join(work, "src")
with open(os.path.join(src, "memo.txt"), "w", encoding="utf-8") as f:
    f.write(text)
subprocess.run([batch, "encrypt", src], cwd=work, check=True, capture_output=True)
an = glob.glob(os.path.join(src, "an_*.txt"))[0]
data = open(an, "rb").read()
os.remove(an)
digits = data[3:]
def decrypt(content):
    folder = os.path.join(work, "one")
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    with open(os.path.join(folder, "an_memo_2023-11-05_14-07-09.txt"), "wb") as f:
        f.write(content)
    run = subprocess.run([batch, "decrypt", folder], cwd=work, capture_output=True)
    fu = glob.glob(os.path.join(folder, "fu_*.txt"))
    got = open(fu[0], encoding="utf-8").read() if fu else None
    return run.returncode, got
counts = {"fails": 0, "other text, 正常終了": 0, "same text": 0}
for place in range(len(digits)):
    changed = bytearray(digits)
    changed[place] = ord("0") + (changed[place] - ord("0") + 1) % 10
    status, got = decrypt(data[:3] + bytes(changed))
    if status != 0 or got is None:
        counts["fails"] += 1
    elif got == text:
        counts["same text"] += 1
    else:
        counts["other text, 正常終了"] += 1
total = len(digits)
print(f"{total} digits of a {len(text)}-character text, each changed in turn:")
for what, n in counts.items():
    print(f"  {what}: {n} ({100 * n // total} %)")
status, got = decrypt(data[:3] + digits[:-200])
print("cut by one block:", "fails" if status != 0 or got is None else ("same text" if got == text else "other text, 正常終了"))
PY
