#!/usr/bin/env python3
"""Draws the client's icon (the same shapes as kelda2.svg) as PNG files for
the hicolor theme: a blue rounded square with a white "K" and a green stroke.
Run it after changing the shapes; the PNG files are kept in the repository."""
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 24, 32, 48, 64, 128, 256)
BLUE = (0x1F, 0x5F, 0xA8)
WHITE = (0xFF, 0xFF, 0xFF)
GREEN = (0x4C, 0xB0, 0x50)

# Shapes in a 256-unit square, drawn in order: (colour, polygon points).
BACKGROUND_RADIUS = 40
SHAPES = [
    (WHITE, [(72, 48), (108, 48), (108, 208), (72, 208)]),
    (WHITE, [(108, 124), (170, 48), (212, 48), (130, 140), (108, 150)]),
    (WHITE, [(118, 118), (140, 108), (214, 208), (170, 208)]),
    (GREEN, [(40, 222), (216, 222), (216, 236), (40, 236)]),
]


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def inside_rounded_square(x, y):
    r = BACKGROUND_RADIUS
    cx = min(max(x, r), 256 - r)
    cy = min(max(y, r), 256 - r)
    return 0 <= x <= 256 and 0 <= y <= 256 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    """Colour and opacity (0 or 1) of one point of the 256-unit picture."""
    if not inside_rounded_square(x, y):
        return (0, 0, 0), 0
    colour = BLUE
    for shape_colour, points in SHAPES:
        if inside_polygon(x, y, points):
            colour = shape_colour
    return colour, 1


def pixel(size, px, py, samples=4):
    """Averages samples x samples points of one pixel (premultiplied)."""
    scale = 256 / size
    r = g = b = a = 0
    for sy in range(samples):
        for sx in range(samples):
            x = (px + (sx + 0.5) / samples) * scale
            y = (py + (sy + 0.5) / samples) * scale
            (cr, cg, cb), ca = colour_at(x, y)
            r += cr * ca
            g += cg * ca
            b += cb * ca
            a += ca
    if a == 0:
        return (0, 0, 0, 0)
    n = samples * samples
    return (round(r / a), round(g / a), round(b / a), round(255 * a / n))


def png(size):
    rows = b""
    for py in range(size):
        rows += b"\0" + b"".join(bytes(pixel(size, px, py)) for px in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    for size in SIZES:
        (out / f"kelda2-{size}.png").write_bytes(png(size))


if __name__ == "__main__":
    main()
