#!/usr/bin/env python3
"""Draws the program's window icon (a padlock over a column of digits) and
writes it as a Windows .ico file holding 16, 32, 48 and 256 pixel images.

Run from the repository root:  python3 tools/make_icon.py
It rewrites dist/conf/favicon.ico. Only the standard library is used.
"""
import math
import os
import struct
import zlib

SUPERSAMPLE = 4


def coverage(x, y):
    """Colour (r, g, b, a) of the design at (x, y) in the unit square."""
    # Rounded square background.
    r = 0.18
    dx = max(abs(x - 0.5) - (0.5 - r), 0.0)
    dy = max(abs(y - 0.5) - (0.5 - r), 0.0)
    if dx * dx + dy * dy > r * r:
        return (0, 0, 0, 0)
    top = (0x3a, 0x5b, 0xa9)
    bottom = (0x1f, 0x33, 0x6b)
    bg = tuple(int(top[i] + (bottom[i] - top[i]) * y) for i in range(3))
    # Padlock body.
    if 0.24 <= x <= 0.76 and 0.44 <= y <= 0.84:
        # Keyhole.
        if (x - 0.5) ** 2 + (y - 0.58) ** 2 <= 0.055 ** 2 or (0.475 <= x <= 0.525 and 0.58 <= y <= 0.72):
            return bg + (255,)
        return (0xff, 0xf4, 0xc8, 255)
    # Shackle: a half ring above the body.
    d = math.hypot(x - 0.5, y - 0.44)
    if y <= 0.44 and 0.15 <= d <= 0.22:
        return (0xe8, 0xe8, 0xf0, 255)
    if y > 0.44 and y <= 0.47 and (0.28 <= x <= 0.35 or 0.65 <= x <= 0.72):
        return (0xe8, 0xe8, 0xf0, 255)
    return bg + (255,)


def render(size):
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    c = coverage((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    a = c[3]
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3]:
                row += bytes((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    sizes = [16, 32, 48, 256]
    images = [png(s, render(s)) for s in sizes]
    header = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    entries = b""
    for s, data in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "..", "dist", "conf", "favicon.ico")
    with open(target, "wb") as f:
        f.write(header + entries + b"".join(images))


if __name__ == "__main__":
    main()
