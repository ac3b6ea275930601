"""Colours as the page and the window give them: computed CSS colours, pixels of a screenshot, and the
contrast between two of them (relative luminance, as accessibility guidelines define it)."""
import re
import struct
import zlib
from collections import Counter


def parse_css(text):
    """"rgb(r, g, b)" or "rgba(r, g, b, a)" -> (r, g, b, a) with a in 0..1."""
    m = re.fullmatch(r"rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\)", text.strip())
    if not m:
        raise ValueError(f"not an rgb colour: {text!r}")
    r, g, b, a = m.groups()
    return int(r), int(g), int(b), float(a) if a is not None else 1.0


def over(top, below):
    """An (r, g, b, a) colour painted over an opaque (r, g, b) one."""
    r, g, b, a = top
    return tuple(round(c * a + d * (1 - a)) for c, d in zip((r, g, b), below))


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    """From 1 (the same) to 21 (black on white)."""
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def png_pixels(data):
    """(r, g, b) of every pixel of an 8-bit, non-interlaced RGB or RGBA PNG (what the driver sends)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour_type in (2, 6) and interlace == 0, (depth, colour_type, interlace)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    size = 4 if colour_type == 6 else 3
    raw, stride = zlib.decompress(idat), width * size
    previous, pixels = bytearray(stride), []
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up, up_left = previous[i], previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 0xFF
        pixels += [tuple(line[i:i + 3]) for i in range(0, stride, size)]
        previous = line
    return pixels


def dominant(pixels):
    """The colour most pixels have: a control's drawn background."""
    return Counter(pixels).most_common(1)[0][0]
