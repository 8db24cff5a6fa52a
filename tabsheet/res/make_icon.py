#!/usr/bin/env python3
"""Draws divmaker's program icon (128): a divider sheet with its index tabs, as a 32 x 32 PNG
beside this script. Run it here when the picture is to change."""
import os
import struct
import zlib

SIZE = 32
CLEAR = (0, 0, 0, 0)
INK = (40, 40, 40, 255)
SHEET = (255, 255, 255, 255)
SHADE = (200, 200, 200, 255)
TABS = [(220, 60, 40, 255), (240, 190, 30, 255), (40, 150, 60, 255), (40, 90, 200, 255)]


def png(path, pixels):
    h, w = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def rect(c, x0, y0, x1, y1, colour):
    """Fills [x0, x1) x [y0, y1)."""
    for y in range(y0, y1):
        for x in range(x0, x1):
            c[y][x] = colour


def frame(c, x0, y0, x1, y1, colour):
    """A one-pixel outline just inside [x0, x1) x [y0, y1)."""
    rect(c, x0, y0, x1, y0 + 1, colour)
    rect(c, x0, y1 - 1, x1, y1, colour)
    rect(c, x0, y0, x0 + 1, y1, colour)
    rect(c, x1 - 1, y0, x1, y1, colour)


def icon():
    c = [[CLEAR] * SIZE for _ in range(SIZE)]
    # A shadow sheet behind, then the sheet itself.
    rect(c, 5, 4, 25, 31, SHADE)
    rect(c, 3, 2, 23, 29, SHEET)
    frame(c, 3, 2, 23, 29, INK)
    # Text lines on the sheet.
    for y in (7, 11, 15, 19, 23):
        rect(c, 6, y, 19 if y % 8 == 7 else 16, y + 1, SHADE)
    # The index tabs down the right edge, each with its own colour.
    for i, colour in enumerate(TABS):
        top = 3 + i * 6
        rect(c, 22, top, 29, top + 5, colour)
        frame(c, 22, top, 29, top + 5, INK)
    # The sheet's edge stays open to the second tab: the current one, as the preview draws it.
    rect(c, 22, 10, 23, 13, TABS[1])
    return c


if __name__ == "__main__":
    png(os.path.join(os.path.dirname(os.path.abspath(__file__)), "divmaker.png"), icon())
