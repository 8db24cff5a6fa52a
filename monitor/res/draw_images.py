#!/usr/bin/env python3
"""Draws statwatch's icons and bitmaps as plain PNG images (run again after a change here)."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")


def png(path, pixels):
    h, w = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(os.path.join(OUT, path), "wb") as f:
        f.write(data)


def canvas(w, h, colour=(0, 0, 0, 0)):
    return [[colour for _ in range(w)] for _ in range(h)]


def rect(c, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(len(c), y1)):
        for x in range(max(0, x0), min(len(c[0]), x1)):
            c[y][x] = colour


def disc(c, cx, cy, r, colour):
    for y in range(len(c)):
        for x in range(len(c[0])):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                c[y][x] = colour


def triangle(c, colour):
    n = len(c)
    for y in range(2, n - 2):
        half = (y - 2) * (n // 2 - 2) // (n - 4)
        for x in range(n // 2 - half, n // 2 + half + 1):
            c[y][x] = colour


BLACK, WHITE, GRAY = (0, 0, 0, 255), (255, 255, 255, 255), (128, 128, 128, 255)
RED, YELLOW, BLUE, GREEN = (200, 0, 0, 255), (240, 200, 0, 255), (0, 70, 200, 255), (0, 160, 0, 255)
FACE = (192, 192, 192, 255)


def printer(w, h, paper_offset=0, light=GREEN, background=(0, 0, 0, 0)):
    c = canvas(w, h, background)
    rect(c, w // 4, h // 8 + paper_offset, 3 * w // 4, h // 2, WHITE)  # paper
    rect(c, w // 8, 3 * h // 8, 7 * w // 8, 7 * h // 8, GRAY)  # body
    rect(c, w // 8 + 1, 3 * h // 8 + 1, 7 * w // 8 - 1, 7 * h // 8 - 1, FACE)
    rect(c, w // 4, 5 * h // 8, 3 * w // 4, 5 * h // 8 + 2, BLACK)  # output slot
    rect(c, 3 * w // 4 - 3, 3 * h // 8 + 3, 3 * w // 4, 3 * h // 8 + 6, light)
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    # The program's icon and the three categories (Critical, Jobs, Serious).
    png("statwatch.png", printer(32, 32))
    c = canvas(32, 32)
    disc(c, 16, 16, 14, RED)
    rect(c, 14, 7, 18, 19, WHITE)
    rect(c, 14, 22, 18, 26, WHITE)
    png("critical.png", c)
    c = canvas(32, 32)
    triangle(c, YELLOW)
    rect(c, 14, 11, 18, 22, BLACK)
    rect(c, 14, 24, 18, 27, BLACK)
    png("serious.png", c)
    c = canvas(32, 32)
    rect(c, 7, 3, 25, 29, BLUE)
    rect(c, 9, 5, 23, 27, WHITE)
    for y in (9, 13, 17, 21):
        rect(c, 11, y, 21, y + 2, BLUE)
    png("jobs.png", c)
    # Six frames of a page going through the printer.
    for i, offset in enumerate((0, 2, 4, 6, 8, 10)):
        png("frame%d.png" % i, printer(32, 32, offset, GREEN if i % 2 == 0 else YELLOW))
    # Printer pictures of the main window (bitmaps: opaque, on the button face).
    for name, colour in (("printer24", BLUE), ("printer32", GREEN), ("printer70", RED),
                         ("printer_brevon", YELLOW)):
        png(name + ".png", printer(96, 96, 0, colour, FACE))
    # Bitmap buttons: normal, pressed, focused, disabled.
    for name, mark in (("cfg_event", "bell"), ("refresh", "arrow")):
        for state in "udfx":
            c = canvas(32, 32, FACE)
            edge_light, edge_dark = (GRAY, WHITE) if state == "d" else (WHITE, GRAY)
            rect(c, 0, 0, 32, 1, edge_light)
            rect(c, 0, 0, 1, 32, edge_light)
            rect(c, 0, 31, 32, 32, edge_dark)
            rect(c, 31, 0, 32, 32, edge_dark)
            ink = GRAY if state == "x" else BLACK
            shift = 1 if state == "d" else 0
            if mark == "bell":
                disc(c, 16 + shift, 14 + shift, 8, ink)
                rect(c, 8 + shift, 14 + shift, 24 + shift, 22 + shift, ink)
                disc(c, 16 + shift, 24 + shift, 2, ink)
            else:
                disc(c, 16 + shift, 16 + shift, 9, ink)
                disc(c, 16 + shift, 16 + shift, 6, FACE)
                rect(c, 16 + shift, 4 + shift, 26 + shift, 16 + shift, FACE)
                triangle_points = [(16 + shift + d, 7 + shift + k) for k in range(5) for d in range(k, 10 - k)]
                for x, y in triangle_points:
                    c[y][x] = ink
            if state == "f":
                for i in range(3, 29, 2):
                    c[3][i] = c[28][i] = c[i][3] = c[i][28] = BLACK
            png("%s_%s.png" % (name, state), c)

    # Job states: sent, printing, analysed, pages printed.
    for name, colour in (("job_sent", GRAY), ("job_printing", GREEN), ("job_parsed", BLUE),
                         ("job_pages", YELLOW)):
        c = canvas(32, 32)
        rect(c, 7, 3, 25, 29, BLACK)
        rect(c, 8, 4, 24, 28, WHITE)
        disc(c, 22, 22, 7, colour)
        png(name + ".png", c)
    # Condition rows: the on/off check (in colour and gray) and the settings button.
    for name, ink, mark in (("check_on", BLACK, True), ("check_on_gray", GRAY, True),
                            ("check_off", BLACK, False)):
        c = canvas(14, 14, WHITE)
        rect(c, 0, 0, 14, 1, ink)
        rect(c, 0, 13, 14, 14, ink)
        rect(c, 0, 0, 1, 14, ink)
        rect(c, 13, 0, 14, 14, ink)
        if mark:
            for k in range(4):
                rect(c, 3 + k, 6 + k, 5 + k, 8 + k, ink)
            for k in range(5):
                rect(c, 6 + k, 8 - k, 8 + k, 10 - k, ink)
        png(name + ".png", c)
    for name, ink in (("settings", BLACK), ("settings_gray", GRAY)):
        c = canvas(24, 14, FACE)
        for x in (5, 11, 17):
            disc(c, x, 7, 2, ink)
        png(name + ".png", c)


if __name__ == "__main__":
    main()
