#!/usr/bin/env python3
"""The benchmarks' 200 sources: a third each of .txt, .csv (40 cells of 200
characters) and .docx (20 paragraphs of 400), 8,000 CJK characters apiece.

    make_sources.py FOLDER"""
import os, sys, zipfile
out = sys.argv[1]
os.makedirs(out)
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
for i in range(200):
    text = "".join(chr(0x4E00 + (k * 31 + i) % 5000) for k in range(8000))
    stem = os.path.join(out, "f%03d" % i)
    if i % 3 == 0:
        open(stem + ".txt", "wb").write(text.encode())
    elif i % 3 == 1:
        cells = [text[c * 200:(c + 1) * 200] for c in range(40)]
        rows = [",".join(cells[r * 4:(r + 1) * 4]) for r in range(10)]
        open(stem + ".csv", "wb").write(("\r\n".join(rows) + "\r\n").encode())
    else:
        body = "".join('<w:p><w:r><w:t>%s</w:t></w:r></w:p>' % text[p * 400:(p + 1) * 400] for p in range(20))
        with zipfile.ZipFile(stem + ".docx", "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
            z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                       '<Relationship Id="r" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
            z.writestr("word/document.xml", '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="%s"><w:body>%s</w:body></w:document>' % (W, body))
