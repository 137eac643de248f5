#!/usr/bin/env python3
"""Draws the picture beside the installer's welcome and finish pages: the
program's icon (tools/make_icon.py) on its blue, over faint columns of
digits, as the encrypted files are. Written as the 164 x 314 pixel, 24-bit
Windows bitmap that the installer's pages take.

Run from the repository root:  python3 tools/make_finish_bitmap.py
It rewrites dist/windows/finish.bmp. Only the standard library is used, and
the same bitmap comes out every time.
"""
import os
import struct

from make_icon import SUPERSAMPLE, coverage

WIDTH, HEIGHT = 164, 314
TOP, BOTTOM = (0x3A, 0x5B, 0xA9), (0x1F, 0x33, 0x6B)  # the icon's own blues
DIGIT_COLOUR = (0xC8, 0xD4, 0xF0)
TILE = 96  # the icon's size on the picture
TILE_AT = ((WIDTH - TILE) // 2, 64)

# Digits 0 to 9, five pixels wide and seven high.
FONT = [
    ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    ["11111", "00010", "00100", "00010", "00001", "10001", "01110"],
    ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
]
CELL_W, CELL_H = 8, 11  # a digit and the space after it


def background(y):
    t = y / (HEIGHT - 1)
    return [TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3)]


def digits():
    """A fixed stream of digits (a linear congruential generator)."""
    state = 20231105
    while True:
        state = (state * 1103515245 + 12345) % 2**31
        yield (state >> 16) % 10


def mix(under, over, amount):
    return [under[i] + (over[i] - under[i]) * amount for i in range(3)]


def draw():
    pixels = [[background(y) for _ in range(WIDTH)] for y in range(HEIGHT)]
    # Columns of digits, faint, strongest at the foot, none behind the icon.
    stream = digits()
    columns = WIDTH // CELL_W
    margin = (WIDTH - columns * CELL_W + 3) // 2
    for row in range(HEIGHT // CELL_H):
        for column in range(columns):
            digit = next(stream)
            x0, y0 = margin + column * CELL_W, 4 + row * CELL_H
            near_tile = (TILE_AT[0] - 10 <= x0 <= TILE_AT[0] + TILE + 4
                         and TILE_AT[1] - 14 <= y0 <= TILE_AT[1] + TILE + 6)
            if near_tile or y0 + 7 > HEIGHT:
                continue
            strength = 0.10 + 0.22 * (y0 / HEIGHT)
            for dy, line in enumerate(FONT[digit]):
                for dx, bit in enumerate(line):
                    if bit == "1":
                        pixel = pixels[y0 + dy][x0 + dx]
                        pixels[y0 + dy][x0 + dx] = mix(pixel, DIGIT_COLOUR, strength)
    # A soft shadow under the icon, so that it stands off its own blue.
    radius, spread = 0.18 * TILE, 7.0
    cx, cy = TILE_AT[0] + TILE / 2, TILE_AT[1] + TILE / 2 + 3
    for y in range(HEIGHT):
        for x in range(WIDTH):
            dx = max(abs(x + 0.5 - cx) - (TILE / 2 - radius), 0.0)
            dy = max(abs(y + 0.5 - cy) - (TILE / 2 - radius), 0.0)
            outside = (dx * dx + dy * dy) ** 0.5 - radius
            if outside < spread:
                shade = 0.45 * min(1.0, 1.0 - outside / spread)
                pixels[y][x] = mix(pixels[y][x], (0x0C, 0x16, 0x33), shade)
    # The icon, smoothed as the icon's own images are.
    n = SUPERSAMPLE
    for py in range(TILE):
        for px in range(TILE):
            acc = [0.0, 0.0, 0.0]
            alpha = 0.0
            for sy in range(n):
                for sx in range(n):
                    c = coverage((px + (sx + 0.5) / n) / TILE, (py + (sy + 0.5) / n) / TILE)
                    a = c[3] / 255
                    for i in range(3):
                        acc[i] += c[i] * a
                    alpha += a
            if alpha:
                colour = [acc[i] / alpha for i in range(3)]
                x, y = TILE_AT[0] + px, TILE_AT[1] + py
                pixels[y][x] = mix(pixels[y][x], colour, alpha / (n * n))
    return pixels


def bitmap(pixels):
    """A 24-bit Windows bitmap: rows from the bottom up, blue green red."""
    row_size = (WIDTH * 3 + 3) // 4 * 4
    rows = b""
    for y in reversed(range(HEIGHT)):
        row = bytearray()
        for r, g, b in pixels[y]:
            row += bytes((round(b), round(g), round(r)))
        rows += bytes(row) + bytes(row_size - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    return header + info + rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "..", "dist", "windows", "finish.bmp")
    with open(target, "wb") as f:
        f.write(bitmap(draw()))


if __name__ == "__main__":
    main()
