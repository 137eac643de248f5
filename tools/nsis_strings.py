#!/usr/bin/env python3
"""Prints the texts an NSIS installer or uninstaller shows: the strings of
its header (its language tables among them), one a line, so that a check can
see which button and page texts a package carries.

    python3 tools/nsis_strings.py zelm-1.0.0-setup.exe

Only Unicode NSIS 3 packages made with SetCompressor /SOLID lzma (as ours
are) are read. The header's codes for variables, language strings and
folders print as $VAR, $(LANG) and $SHELL. Only the standard library is used.
"""
import lzma
import re
import struct
import sys

SIGNATURE = b"\xef\xbe\xad\xdeNullsoftInst"
# Unicode NSIS marks a language string, a folder or a variable inside a text
# with a control character followed by one 16-bit argument.
CODES = {"\x01": "$(LANG)", "\x02": "$SHELL", "\x03": "$VAR"}


def header(data):
    """The decompressed header of the package in data."""
    for offset in range(0, len(data) - 28, 512):
        if data[offset + 4:offset + 20] == SIGNATURE:
            break
    else:
        raise SystemExit("no NSIS header found")
    header_length = struct.unpack_from("<I", data, offset + 20)[0]
    body = data[offset + 28:]
    lzma_filter = lzma._decode_filter_properties(lzma.FILTER_LZMA1, body[:5])
    stream = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[lzma_filter])
    # A solid package starts with the header's own length, then the header.
    out = stream.decompress(body[5:], max_length=header_length + 4)
    if struct.unpack_from("<I", out)[0] != header_length:
        raise SystemExit("not a solid LZMA package")
    return out[4:4 + header_length]


def texts(raw):
    text = raw.decode("utf-16-le", errors="replace")
    for piece in text.split("\x00"):
        # A code and its argument (the character after it) become a name.
        piece = re.sub("([\x01\x02\x03]).", lambda m: CODES[m.group(1)], piece, flags=re.S)
        piece = re.sub("\x04(.)", r"\1", piece, flags=re.S)
        shown = piece.replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t")
        if shown.strip() and shown.isprintable():
            yield shown


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    for line in texts(header(data)):
        print(line)


if __name__ == "__main__":
    main()
