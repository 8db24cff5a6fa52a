#!/usr/bin/env python3
"""Writes the editor's pictures: the sample picture (130), the gray ramp (129), the measuring
ramp (134) and the program icon (128). Run it here when a picture is to change."""
import math
import struct


def bmp(path, width, height, bits, palette, rows):
    """A .bmp file, bottom-up; rows[y] is the top-down row y (indices or (r, g, b))."""
    stride = (width * bits // 8 + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(height)):
        row = bytearray()
        for v in rows[y]:
            row += bytes([v]) if bits == 8 else bytes([v[2], v[1], v[0]])
        pixels += row + bytes(stride - len(row))
    colours = b"".join(bytes([b, g, r, 0]) for r, g, b in palette)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835,
                         len(palette), 0)
    offset = 14 + len(header) + len(colours)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset))
        f.write(header + colours + pixels)


def sample_picture():
    # Palette: a 6 x 6 x 6 colour cube, then 40 grays.
    palette = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    palette += [(round(i * 255 / 39),) * 3 for i in range(40)]

    def nearest(c):
        r, g, b = (min(5, round(v / 51)) for v in c)
        return r * 36 + g * 6 + b

    w, h = 512, 141
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            sky = (60 + y, 120 + y, 230)
            c = sky
            if (x - 400) ** 2 + (y - 35) ** 2 < 22 ** 2:
                c = (255, 220, 40)
            hill = 95 + 18 * math.sin(x / 45.0) + 8 * math.sin(x / 13.0)
            if y > hill:
                c = (40, 150 - (y - 95), 50)
            if y > 125:
                c = (120, 90, 60)
            if 60 <= x < 160 and 70 <= y < 126:
                # A wall with a gray step wedge painted on it.
                level = (x - 60) * 39 // 99
                row.append(216 + level)
                continue
            row.append(nearest(c))
        rows.append(row)
    bmp("sample.bmp", w, h, 8, palette, rows)


def gray_ramp():
    palette = [(i, i, i) for i in range(256)]
    rows = [[x // 2 for x in range(512)] for _ in range(12)]
    bmp("ramp.bmp", 512, 12, 8, palette, rows)


def measuring_ramp():
    bmp("measure.bmp", 256, 1, 24, [], [[(i, i, i) for i in range(256)]])


def icon():
    size = 32
    pixels = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            # A tone curve on a light square: dark where the curve lies below the point.
            curve = size - 1 - round((size - 1) * (x / (size - 1)) ** 0.6)
            inside = 2 <= x < size - 2 and 2 <= y < size - 2
            if not inside:
                pixels += bytes([0, 0, 0, 0])
            elif abs(y - curve) <= 1:
                pixels += bytes([200, 60, 20, 255])
            else:
                g = 230 if y < curve else 150
                pixels += bytes([g, g, g, 255])
    mask = bytes(size * 4)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0,
                         0, 0, 0)
    image = header + pixels + mask
    with open("tonecurve.ico", "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22))
        f.write(image)


sample_picture()
gray_ramp()
measuring_ramp()
icon()
