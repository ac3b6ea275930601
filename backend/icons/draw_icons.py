#!/usr/bin/env python3
"""Draws the application icon (a storage map on the brand tile) at the sizes the bundle ships.

    python3 backend/icons/draw_icons.py      # rewrites 32x32.png, 128x128.png and 128x128@2x.png

Each size is drawn from the shapes below, not scaled from another size, with 4 x 4 samples per
pixel. Only the standard library is used, and the PNGs carry no time stamps, so a redraw of the
same shapes gives the same bytes.
"""
import os
import struct
import zlib

SAMPLES = 4

# (left, top, right, bottom, corner radius, colour) in units of the icon's width.
BACKGROUND = (0.03, 0.03, 0.97, 0.97, 0.22)
BACKGROUND_TOP = (0x42, 0x54, 0x6C)
BACKGROUND_BOTTOM = (0x24, 0x37, 0x4A)
TILES = [
    (0.19, 0.19, 0.57, 0.60, 0.05, (0xE0, 0x91, 0x3E)),  # the one thing using the most space
    (0.19, 0.64, 0.57, 0.81, 0.05, (0x3F, 0xA0, 0x98)),
    (0.61, 0.19, 0.81, 0.49, 0.05, (0x9A, 0xB0, 0xC8)),
    (0.61, 0.53, 0.81, 0.81, 0.05, (0xD6, 0xDD, 0xE6)),
]

OUTPUTS = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256}


def inside_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def sample(x, y):
    """The straight (not premultiplied) colour and opacity at one point of the unit square."""
    if not inside_rounded(x, y, *BACKGROUND):
        return None
    for left, top, right, bottom, radius, colour in TILES:
        if inside_rounded(x, y, left, top, right, bottom, radius):
            return colour
    t = (y - BACKGROUND[1]) / (BACKGROUND[3] - BACKGROUND[1])
    return tuple(round(a + (b - a) * t) for a, b in zip(BACKGROUND_TOP, BACKGROUND_BOTTOM))


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = sample((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        r, g, b, covered = r + c[0], g + c[1], b + c[2], covered + 1
            if covered == 0:
                row += bytes(4)
            else:
                row += bytes((round(r / covered), round(g / covered), round(b / covered),
                              round(255 * covered / SAMPLES ** 2)))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    raw = b"".join(b"\0" + row for row in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, size in OUTPUTS.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
