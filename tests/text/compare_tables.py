#!/usr/bin/env python3
"""Checks the program's strict CP932, Shift_JIS and UTF-8 decoders and its CP932
encoder against Python's own codecs, which decode as Windows does: every
one- and two-byte sequence, a band of three-byte UTF-8 sequences, every BMP
character. Both directions of strictness count: a sequence one side accepts
and the other refuses is a failure.

Usage: compare_tables.py [EMULATOR] PATH_TO_text_table_dump
(a Windows build runs the dump under Wine and compares on the host)
"""
import subprocess
import sys


def expected_decode(codec, data):
    try:
        text = data.decode(codec, "strict")
    except UnicodeDecodeError:
        return "-"
    return " ".join(f"{ord(c):x}" for c in text)


def expected_encode(cp):
    try:
        return chr(cp).encode("cp932").hex()
    except UnicodeEncodeError:
        return "3f"  # written as "?"


def main():
    dump = subprocess.run(sys.argv[1:], check=True, capture_output=True, text=True).stdout
    checked = 0
    mismatches = []
    for line in dump.splitlines():
        fields = line.split(" ")
        if fields[0] == "encode-cp932":
            cp = int(fields[1], 16)
            got = fields[2] if len(fields) > 2 else ""
            want = expected_encode(cp)
        else:
            data = bytes.fromhex(fields[1])
            got = " ".join(fields[2:])
            want = expected_decode(fields[0], data)
        checked += 1
        if got != want:
            mismatches.append(f"{line!r}: expected {want!r}")
    for m in mismatches[:20]:
        print(m)
    print(f"{checked - len(mismatches)} passed, {len(mismatches)} failed")
    return 1 if mismatches or checked < 400000 else 0


if __name__ == "__main__":
    sys.exit(main())
