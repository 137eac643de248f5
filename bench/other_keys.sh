#!/usr/bin/env bash
# What decrypting with another PC's key gives: texts of one to many blocks are
# encrypted under one key, then decrypted under other keys, each made from a
# random time of first start, and under keys made at the same minute and second
# a whole number of hours apart. Counts, per text, how often the other key is
# refused, gives other text while the run says 正常終了, or gives the same text.
#   bash bench/other_keys.sh [path/to/zelm-batch] [random keys, default 2000]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
keys=${2:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$batch" "$work" "$keys" <<'PY'
import datetime, glob, os, random, shutil, subprocess, sys
batch, work, key_count = sys.argv[1], sys.argv[2], int(sys.argv[3])
own_key = "20231105140709"
prose = "見積書の金額は12,345円です。納期は十一月末、担当は山田。以上よろしくお願いします。会議は三階の第二会議室で行います。"
texts = {f"t{n:04d}": (prose * (n // len(prose) + 1))[:n] for n in (3, 20, 44, 120, 400, 2000)}

def run(key, action, folder):
    conf = os.path.join(work, "conf")
    os.makedirs(conf, exist_ok=True)
    with open(os.path.join(conf, "sys.hed"), "w") as f:
        f.write("ge:false")
    with open(os.path.join(conf, "tt.hed"), "w") as f:
        f.write(key)
    subprocess.run([batch, action, folder], cwd=work, capture_output=True)

plain = os.path.join(work, "plain")
os.makedirs(plain)
for stem, text in texts.items():
    with open(os.path.join(plain, stem + ".txt"), "w", encoding="utf-8") as f:
        f.write(text)
run(own_key, "encrypt", plain)
encrypted = sorted(glob.glob(os.path.join(plain, "an_*.txt")))
blocks = {os.path.basename(p)[3:8]: (os.path.getsize(p) - 3) // 200 for p in encrypted}

def decrypt_under(key):
    """Per text: 'refused', 'other text' or 'same text'."""
    folder = os.path.join(work, "try")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for p in encrypted:
        shutil.copy(p, folder)
    run(key, "decrypt", folder)
    outcome = {}
    for stem, text in texts.items():
        fu = glob.glob(os.path.join(folder, f"fu_{stem}_*.txt"))
        if not fu:
            outcome[stem] = "refused"
        else:
            got = open(fu[0], encoding="utf-8", errors="replace").read()
            outcome[stem] = "same text" if got == text else "other text, 正常終了"
    return outcome

def tally(keys):
    counts = {stem: {"refused": 0, "other text, 正常終了": 0, "same text": 0} for stem in texts}
    for key in keys:
        for stem, what in decrypt_under(key).items():
            counts[stem][what] += 1
    return counts

def show(title, keys):
    counts = tally(keys)
    print(f"{title} ({len(keys)} keys):")
    for stem, c in counts.items():
        shares = ", ".join(f"{what} {100 * n / len(keys):.1f} %" for what, n in c.items())
        print(f"  {len(texts[stem]):5d} characters, {blocks[stem]:4d} blocks: {shares}")

random.seed(1)
start = datetime.datetime(2015, 1, 1)
span = int((datetime.datetime(2027, 1, 1) - start).total_seconds())
random_keys = []
while len(random_keys) < key_count:
    key = (start + datetime.timedelta(seconds=random.randrange(span))).strftime("%Y%m%d%H%M%S")
    if key != own_key:
        random_keys.append(key)
show("Keys made at random times", random_keys)
base = datetime.datetime.strptime(own_key, "%Y%m%d%H%M%S")
show("Keys made at the same minute and second, 2 to 22 hours apart (even)",
     [(base + datetime.timedelta(hours=h)).strftime("%Y%m%d%H%M%S") for h in range(2, 23, 2)])
show("Keys made at the same minute and second, 1 to 23 hours apart (odd)",
     [(base + datetime.timedelta(hours=h)).strftime("%Y%m%d%H%M%S") for h in range(1, 24, 2)])
PY
