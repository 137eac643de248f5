#!/usr/bin/env bash
# What a damaged or edited encrypted file gives: one text of three blocks is
# encrypted, then each of its 600 digits in turn is changed to another digit,
# and the damaged file is decrypted. Counts how often that fails, gives other
# text while the run says 正常終了, or gives the same text. Then the same for
# five digits changed at random places, a digit added or removed, a line end
# added at the end (an editor's save), and a file cut short by one block.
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
import glob, os, random, subprocess, sys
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
def outcome(content):
    status, got = decrypt(content)
    if status != 0 or got is None:
        return "fails"
    return "same text" if got == text else "other text, 正常終了"
def show(title, contents):
    counts = {"fails": 0, "other text, 正常終了": 0, "same text": 0}
    for content in contents:
        counts[outcome(content)] += 1
    print(f"{title} ({len(contents)} files):")
    for what, n in counts.items():
        print(f"  {what}: {n} ({100 * n // len(contents)} %)")
def changed(places):
    edited = bytearray(digits)
    for place in places:
        edited[place] = ord("0") + (edited[place] - ord("0") + random.randrange(1, 10)) % 10
    return data[:3] + bytes(edited)
random.seed(1)
print(f"A {len(text)}-character text, {len(digits) // 200} blocks of 200 digits:")
show("one digit changed, each in turn", [changed([place]) for place in range(len(digits))])
show("five digits changed at random places", [changed(random.sample(range(len(digits)), 5)) for _ in range(200)])
places = range(0, len(digits), 5)
show("one digit added (every fifth place)", [data[:3] + digits[:p] + b"5" + digits[p:] for p in places])
show("one digit removed (every fifth place)", [data[:3] + digits[:p] + digits[p + 1:] for p in places])
print("a line end added at the end (CR LF):", outcome(data + b"\r\n"))
print("cut by one block:", outcome(data[:3] + digits[:-200]))
PY
