#!/usr/bin/env bash
# Peak memory of zelm-batch on files that are small on disk or in characters
# but large in structure (Word documents nested millions deep among them),
# measured with GNU time. Each case runs alone in a
# folder of its own; the target for any one file is about 4 × its
# (uncompressed) size + 64 MiB, and a run of several holds no more than its
# threads' files and 64 MiB of outputs waiting to be written besides.
#   bash bench/memory.sh [path/to/zelm-batch] [case pattern]
# (default: build/src/zelm-batch, every case; a pattern such as 'docx-*'
# measures only the cases whose names match it)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
only=${2:-*}
command -v /usr/bin/time >/dev/null || { echo "needs GNU time (Debian package: time)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/conf"
printf 'ge:false' > "$work/conf/sys.hed"

python3 - "$work" <<'PY'
import os, sys, zipfile
work = sys.argv[1]
def case(name, file_name, data):
    folder = os.path.join(work, "cases", name)
    os.makedirs(folder)
    with open(os.path.join(folder, file_name), "wb") as f:
        f.write(data)
    with open(os.path.join(work, "cases", name + ".size"), "w") as f:
        f.write(str(len(data)))
def docx(paragraphs_xml):
    import io
    ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
    document = ('<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="%s"><w:body>' % ns).encode() + paragraphs_xml + b"</w:body></w:document>"
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="r" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml", document)
    return out.getvalue(), len(document)

case("csv-10MB-line-feeds", "lf.csv", b"\n" * (10 * 1024 * 1024))
case("csv-100MB-line-of-commas", "commas.csv", b"," * (100 * 1024 * 1024))
row = "123456,山田太郎,東京都千代田区丸の内1-1-1,2023-11-05,12345.50,備考欄のテキスト\r\n".encode()
case("csv-60MB-export", "export.csv", row * (60 * 1024 * 1024 // len(row)))
package, unpacked = docx(b"<w:p/>" * 10_000_000)
case("docx-10M-empty-paragraphs", "empty.docx", package)
with open(os.path.join(work, "cases", "docx-10M-empty-paragraphs.size"), "w") as f:
    f.write(str(unpacked))
# Large in shape, small in bytes: nesting as deep as a small file can make it.
# Each level costs the XML reader its own record, whatever the bytes.
def deep_case(name, body, count=1):
    package, unpacked = docx(body)
    case(name, "deep.docx", package)
    for i in range(2, count + 1):
        with open(os.path.join(work, "cases", name, "deep%d.docx" % i), "wb") as f:
            f.write(package)
    with open(os.path.join(work, "cases", name + ".size"), "w") as f:
        f.write(str(unpacked))
deep_case("docx-9M-deep-elements", b"<a>" * 9_000_000 + b"</a>" * 9_000_000)
deep_case("docx-4-files-of-9M-deep-elements", b"<a>" * 9_000_000 + b"</a>" * 9_000_000, 4)
deep_case("docx-1M-nested-tables", b"<w:tbl><w:tr><w:tc>" * 1_000_000 + b"<w:p/>" + b"</w:tc></w:tr></w:tbl>" * 1_000_000)
# Just within the depth that the reader follows, again and again: read whole.
deep_case("docx-9000-times-1000-deep", (b"<a>" * 1000 + b"</a>" * 1000) * 9000 + b"<w:p><w:r><w:t>x</w:t></w:r></w:p>")
deep_case("docx-1M-nested-content-controls",
          b"<w:sdt><w:sdtContent>" * 1_000_000 + b"<w:p/>" + b"</w:sdtContent></w:sdt>" * 1_000_000)
case("an-csv-10MB-line-feeds", "an_lf_2023-11-05_14-07-09.csv", b"\n" * (10 * 1024 * 1024))
# An an document as large as the decryption reads: its main part at the
# part limit, of empty paragraphs.
package, unpacked = docx(b"<w:p/>" * ((64 * 1024 * 1024 - 200) // 6))
case("an-docx-main-part-at-the-limit", "an_empty_2023-11-05_14-07-09.docx", package)
with open(os.path.join(work, "cases", "an-docx-main-part-at-the-limit.size"), "w") as f:
    f.write(str(unpacked))
case("csv-250MB-NUL-bytes", "nul.csv", b"\0" * (250 * 1024 * 1024))
case("csv-300MB-export", "export.csv", row * (300 * 1024 * 1024 // len(row)))
# Six tables just under the bound on a table's bytes, in one run: all but
# their separators fit the budget, so each is converted whole.
six = b"a" + b"," * (31 * 1024 * 1024)
case("csv-6-tables-of-31MB-commas", "t1.csv", six)
for i in range(2, 7):
    with open(os.path.join(work, "cases", "csv-6-tables-of-31MB-commas", "t%d.csv" % i), "wb") as f:
        f.write(six)
with open(os.path.join(work, "cases", "csv-6-tables-of-31MB-commas.size"), "w") as f:
    f.write(str(len(six)))
import io
out = io.BytesIO()
with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
    z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="r" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    z.writestr("word/document.xml", '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p/></w:body></w:document>')
    for i in range(1_000_000):
        z.writestr("m/%d" % i, b"")
case("docx-1M-entries", "entries.docx", out.getvalue())
# Large in bytes only: sparse, so it costs no disk. Only its start may be read.
folder = os.path.join(work, "cases", "txt-20GB-sparse")
os.makedirs(folder)
with open(os.path.join(folder, "huge.txt"), "wb") as f:
    f.truncate(20 * 1024 ** 3)
with open(os.path.join(work, "cases", "txt-20GB-sparse.size"), "w") as f:
    f.write("0")
PY

printf '| case | size on disk | unpacked | peak RSS | target | time | exit |\n|---|---|---|---|---|---|---|\n'
for folder in "$work"/cases/*/; do
  name=$(basename "$folder")
  # shellcheck disable=SC2053  # the pattern is meant to match as a glob
  [[ $name == $only ]] || continue
  size=$(cat "$work/cases/$name.size")
  disk=$(du -b "$folder"/* | awk '{s+=$1} END {printf "%.0f", s}')
  mode=encrypt
  case "$name" in an-*) mode=decrypt ;; esac
  set +e
  (cd "$work" && /usr/bin/time -f '%M %e' -o "$work/rss" "$batch" "$mode" "$folder" >/dev/null 2>&1)
  status=$?
  set -e
  read -r rss_kib seconds < <(tail -n 1 "$work/rss")
  printf '| %s | %s KiB | %s MiB | %s MiB | %s MiB | %s s | %s |\n' "$name" $((disk / 1024)) $((size / 1048576)) \
    $((rss_kib / 1024)) $((4 * size / 1048576 + 64)) "$seconds" "$status"
  rm -f "$folder"/an_* "$folder"/fu_* 2>/dev/null || true
done
