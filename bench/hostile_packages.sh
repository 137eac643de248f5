#!/usr/bin/env bash
# Time and peak memory of an encryption of each crafted Word package on its
# own, by zelm-batch: many attributes on one element (in the main part and in
# the relationships), many namespaces declared by nested elements, an entity
# declared once and used many times, an undeclared entity, fields begun and
# separated but never ended before many empty texts (at two sizes, the second
# twice the first: its time must not grow fourfold), a package of many
# entries, forty headers of 60 MiB each, twelve million empty paragraphs
# written short, as many as an an document's main part holds and one more, a
# document type declaration, a part packed by LZMA, entries that a Unicode
# path field names otherwise than their names, a main part that the local
# headers name otherwise than the directory and one named with a slash and
# with a backslash, 10,001 entries, damaged main parts, one under a zip
# password and Shift_JIS bytes (each refused with its cause); then the decryption of an an file given those forty
# headers, and of every an file the encryptions wrote. Each run is cut off
# after 60 s.
#   bash bench/hostile_packages.sh [path/to/zelm-batch]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$repo/build/src/zelm-batch}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$repo/dist/conf" "$work/conf"
python3 - "$work" <<'PY'
import sys, zipfile
work = sys.argv[1]
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
RELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
def doc(body, prolog='<?xml version="1.0" encoding="UTF-8"?>'):
    return prolog + f'<w:document xmlns:w="{W}"><w:body>{body}</w:body></w:document>'
def attrs(n):
    return ''.join(f' a{i}="1"' for i in range(n))
def save(name, document, rels=RELS):
    with zipfile.ZipFile(f'{work}/{name}', 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr('_rels/.rels', rels)
        z.writestr('word/document.xml', document)
for n in (30000, 100000, 300000):
    save(f'attributes-{n}.docx', doc(f'<w:p><w:r{attrs(n)}><w:t>x</w:t></w:r></w:p>'))
save('rels-attributes-60000.docx', doc('<w:p><w:r><w:t>x</w:t></w:r></w:p>'),
     RELS.replace('<Relationship ', f'<Relationship{attrs(60000)} ', 1))
nested = ''.join(f'<w:hyperlink xmlns:n{i}="u{i}">' for i in range(50000))
save('nested-namespaces-50000.docx', doc('<w:p>' + nested + '<w:r><w:t>x</w:t></w:r>' + '</w:hyperlink>' * 50000 + '</w:p>'))
entity = '<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY e "' + 'e' * 4000 + '">]>'
save('entities.docx', doc('<w:p><w:r><w:t>' + '&e;' * 20000 + '</w:t></w:r></w:p>', entity))
for n in (200000, 400000):
    fields = '<w:r><w:fldChar w:fldCharType="begin"/><w:fldChar w:fldCharType="separate"/></w:r>' * n
    save(f'open-fields-{n}.docx', doc('<w:p>' + fields + '<w:r>' + '<w:t/>' * (5 * n) + '</w:r></w:p>'))
with zipfile.ZipFile(f'{work}/entries-1000000.docx', 'w', zipfile.ZIP_STORED) as z:
    z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr('_rels/.rels', RELS)
    z.writestr('word/document.xml', doc('<w:p><w:r><w:t>x</w:t></w:r></w:p>'))
    for i in range(1000000):
        z.writestr(f'm/{i}', b'')
# Forty headers of 60 MiB of empty paragraphs each: 2.4 GiB to look at for
# text, in a package of a few MiB.
def headers_package(path, document, count=40, size=60 * 1024 * 1024):
    header = (f'<?xml version="1.0"?><w:hdr xmlns:w="{W}">' + '<w:p/>' * (size // 6) + '</w:hdr>').encode()
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr('_rels/.rels', RELS)
        z.writestr('word/document.xml', document)
        for i in range(1, count + 1):
            z.writestr(f'word/header{i}.xml', header)
headers_package(f'{work}/headers-40x60MiB.docx', doc('<w:p><w:r><w:t>x</w:t></w:r></w:p>'))
# Twelve million empty paragraphs written short, under a default namespace:
# its an document holds each as <w:p/>, half as long again.
with zipfile.ZipFile(f'{work}/empty-paragraphs-12M.docx', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('_rels/.rels', RELS)
    z.writestr('word/document.xml', f'<document xmlns="{W}"><body>' + '<p/>' * 12_000_000 + '</body></document>')
# As many empty paragraphs as an an document's main part holds (64 MiB:
# 402 bytes of its own and 6 for each <w:p/>), and one more.
for n, name in ((11_184_743, 'paragraphs-at-the-an-limit'), (11_184_744, 'paragraphs-one-over-the-an-limit')):
    with zipfile.ZipFile(f'{work}/{name}.docx', 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('_rels/.rels', RELS)
        z.writestr('word/document.xml', f'<document xmlns="{W}"><body>' + '<p/>' * n + '</body></document>')
save('doctype.docx', doc('<w:p><w:r><w:t>x</w:t></w:r></w:p>', '<?xml version="1.0"?><!DOCTYPE w:document>'))
# Info-ZIP Unicode path fields (0x7075) that name an entry otherwise than its
# name: a reader that takes the field sees another main part than one that
# takes the name.
import struct, zlib
def unicode_path(name_bytes, unicode_name):
    data = b'\x01' + struct.pack('<I', zlib.crc32(name_bytes)) + unicode_name.encode()
    return struct.pack('<HH', 0x7075, len(data)) + data
def unicode_path_package(path, entries):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('_rels/.rels', RELS)
        for name, other, body in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED
            if other:
                info.extra = unicode_path(name.encode(), other)
            z.writestr(info, doc(body))
unicode_path_package(f'{work}/unicode-path-names-main-part-otherwise.docx',
                     [('word/document.xml', 'word/other.xml', '<w:p><w:r><w:t>by name</w:t></w:r></w:p>'),
                      ('word/other.xml', None, '<w:p><w:r><w:t>by field</w:t></w:r></w:p>')])
unicode_path_package(f'{work}/unicode-path-names-another-the-main-part.docx',
                     [('word/document.xml', None, '<w:p><w:r><w:t>by name</w:t></w:r></w:p>'),
                      ('word/x.xml', 'word/document.xml', '<w:p><w:r><w:t>by field</w:t></w:r></w:p>')])
unicode_path_package(f'{work}/unicode-path-alone-names-the-main-part.docx',
                     [('word/x.xml', 'word/document.xml', '<w:p><w:r><w:t>by field</w:t></w:r></w:p>')])
# The main part named by the local headers otherwise than by the directory
# (a reader that walks the local headers reads the other part), and twice,
# with a slash and with a backslash.
with zipfile.ZipFile(f'{work}/local-headers-name-another-main-part.docx', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('_rels/.rels', RELS)
    z.writestr('word/document.xml', doc('<w:p><w:r><w:t>by the directory</w:t></w:r></w:p>'))
    z.writestr('word/xxxxxxxx.xml', doc('<w:p><w:r><w:t>by the local headers</w:t></w:r></w:p>'))
with open(f'{work}/local-headers-name-another-main-part.docx', 'r+b') as f:
    data = bytearray(f.read())
    at = data.find(b'PK\x03\x04')
    while at >= 0:
        size = int.from_bytes(data[at + 26:at + 28], 'little')
        name = bytes(data[at + 30:at + 30 + size])
        if name in (b'word/document.xml', b'word/xxxxxxxx.xml'):
            data[at + 30:at + 30 + size] = b'word/xxxxxxxx.xml' if name == b'word/document.xml' else b'word/document.xml'
        at = data.find(b'PK\x03\x04', at + 4)
    f.seek(0)
    f.write(data)
with zipfile.ZipFile(f'{work}/main-part-with-slash-and-backslash.docx', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('_rels/.rels', RELS)
    z.writestr('word/document.xml', doc('<w:p><w:r><w:t>slash</w:t></w:r></w:p>'))
    z.writestr('word\\document.xml', doc('<w:p><w:r><w:t>backslash</w:t></w:r></w:p>'))
# A part packed by LZMA (method 14), which Word never writes.
with zipfile.ZipFile(f'{work}/lzma.docx', 'w', zipfile.ZIP_LZMA) as z:
    z.writestr('_rels/.rels', RELS)
    z.writestr('word/document.xml', doc('<w:p><w:r><w:t>x</w:t></w:r></w:p>'))
save('undeclared-entity.docx', doc('<w:p><w:r><w:t>A&x;B</w:t></w:r></w:p>',
                                  '<?xml version="1.0"?><!DOCTYPE w:document SYSTEM "w.dtd">'))
# Refusals told by their own causes: entries just over the bound, a damaged
# main part (a wrong CRC on one over 4 MiB, which is read as a stream; data
# that does not inflate; end tags that do not match), one under a zip
# password; and one told by the encoding, Shift_JIS bytes in a UTF-8 part.
with zipfile.ZipFile(f'{work}/entries-10001.docx', 'w', zipfile.ZIP_STORED) as z:
    z.writestr('_rels/.rels', RELS)
    z.writestr('word/document.xml', doc('<w:p><w:r><w:t>x</w:t></w:r></w:p>'))
    for i in range(9999):
        z.writestr(f'm/{i}', b'')
def patched(name, change):
    # `change(data, header, local)` for the main part's local header and directory entry.
    with open(f'{work}/{name}', 'r+b') as f:
        data = bytearray(f.read())
        for signature, nameSizeAt, nameAt in ((b'PK\x03\x04', 26, 30), (b'PK\x01\x02', 28, 46)):
            at = data.find(signature)
            while at >= 0:
                size = int.from_bytes(data[at + nameSizeAt:at + nameSizeAt + 2], 'little')
                if data[at + nameAt:at + nameAt + size] == b'word/document.xml':
                    change(data, at, nameAt == 30)
                at = data.find(signature, at + 4)
        f.seek(0)
        f.write(data)
def wrong_crc(data, at, local):
    data[at + (14 if local else 16)] ^= 0xFF
def password(data, at, local):
    data[at + (6 if local else 8)] |= 1
def broken_deflate(data, at, local):
    if local:
        data[at + 30 + int.from_bytes(data[at + 26:at + 28], 'little') + int.from_bytes(data[at + 28:at + 30], 'little')] = 0xFF
save('wrong-crc-6MiB.docx', doc('<w:p><w:r><w:t>x</w:t></w:r></w:p>' + '<w:p/>' * 1_000_000))
patched('wrong-crc-6MiB.docx', wrong_crc)
save('broken-deflate.docx', doc('<w:p><w:r><w:t>x</w:t></w:r></w:p>'))
patched('broken-deflate.docx', broken_deflate)
save('zip-password.docx', doc('<w:p><w:r><w:t>x</w:t></w:r></w:p>'))
patched('zip-password.docx', password)
save('end-tags-mismatch.docx', doc('<w:p><w:r><w:t>x</w:r></w:p>'))
save('shift-jis-bytes.docx', doc('<w:p><w:r><w:t>本文</w:t></w:r></w:p>').encode('shift_jis'))
PY
printf '%-45s %9s %8s %10s  %s\n' package bytes seconds "peak MiB" result
declare -A took
for package in "$work"/*.docx; do
  name=$(basename "$package")
  rm -rf "$work/data" && mkdir "$work/data" && cp "$package" "$work/data/"
  start=$(date +%s.%N)
  result=$(cd "$work" && /usr/bin/time -f '%M' -o "$work/rss" timeout 60 "$batch" encrypt data 2>/dev/null | head -n 1) || true
  end=$(date +%s.%N)
  [ -n "$result" ] || result="(cut off after 60 s)"
  took[$name]=$(echo "$end - $start" | bc)
  # Every an file written is decrypted below.
  for an in "$work"/data/an_*.docx; do
    [ -e "$an" ] && mkdir -p "$work/written/$name" && mv "$an" "$work/written/$name/"
  done
  printf '%-45s %9s %8.2f %10d  %s\n' "$name" "$(stat -c %s "$package")" "$(echo "$end - $start" | bc)" \
    "$(( $(tail -n 1 "$work/rss" | tr -dc 0-9) / 1024 ))" "$result"
done
# Decryptions: every an file the encryptions above wrote, and an an file
# given forty large headers after its encryption.
printf '\n%-45s %9s %8s %10s  %s\n' "an package" bytes seconds "peak MiB" result
rm -rf "$work/data" && mkdir "$work/data"
printf '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>x</w:t></w:r></w:p></w:body></w:document>' > "$work/document.xml"
python3 - "$work" <<'PY'
import sys, zipfile
work = sys.argv[1]
with zipfile.ZipFile(f'{work}/data/small.docx', 'w') as z:
    z.writestr('_rels/.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    z.write(f'{work}/document.xml', 'word/document.xml')
PY
(cd "$work" && "$batch" encrypt data >/dev/null 2>&1) || true
mkdir -p "$work/decrypt"
for an in "$work"/data/an_small_*.docx; do
  cp "$an" "$work/decrypt/an_headers_2023-11-05_14-07-09.docx"
done
python3 - "$work" <<'PY'
import sys, zipfile
work = sys.argv[1]
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
header = (f'<?xml version="1.0"?><w:hdr xmlns:w="{W}">' + '<w:p/>' * (60 * 1024 * 1024 // 6) + '</w:hdr>').encode()
with zipfile.ZipFile(f'{work}/decrypt/an_headers_2023-11-05_14-07-09.docx', 'a', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for i in range(1, 41):
        z.writestr(f'word/header{i}.xml', header)
PY
for an in "$work"/written/*/an_*.docx; do
  [ -e "$an" ] && cp "$an" "$work/decrypt/"
done
for an in "$work"/decrypt/an_*.docx; do
  rm -rf "$work/one" && mkdir "$work/one" && cp "$an" "$work/one/"
  start=$(date +%s.%N)
  result=$(cd "$work" && /usr/bin/time -f '%M' -o "$work/rss" timeout 60 "$batch" decrypt one 2>/dev/null | head -n 1) || true
  end=$(date +%s.%N)
  [ -n "$result" ] || result="(cut off after 60 s)"
  printf '%-45s %9s %8.2f %10d  %s\n' "$(basename "$an" | cut -c1-45)" "$(stat -c %s "$an")" "$(echo "$end - $start" | bc)" \
    "$(( $(tail -n 1 "$work/rss" | tr -dc 0-9) / 1024 ))" "$result"
done
# Twice the fields and texts: linear time gives about 2, a scan per text over
# the open fields about 4.
ratio=$(echo "scale=2; ${took[open-fields-400000.docx]} / ${took[open-fields-200000.docx]}" | bc)
echo "open fields, twice the size: $ratio times the time"
[ "$(echo "$ratio < 3" | bc)" -eq 1 ] || { echo "FAILED: the time grows faster than the document"; exit 1; }
