#!/usr/bin/env python3
"""Draws the five sprite bitmaps of the accelerated engine as 24-bit BMP files.

Pure white (255, 255, 255) is the transparent colour, so nothing drawn here uses it. Edges are
hard (no blending into the white background), because a blended edge pixel would stay as a pale
fringe around the sprite on the black field. The sprites are drawn at about 0.71 of their size
with nearest sampling, so shapes are bold and details at least two pixels wide.

Run from anywhere: python3 assets/make_sprites.py [output folder, default: this script's folder]
"""

import math
import os
import struct
import sys

WHITE = (255, 255, 255)


def blank(size):
    return [[WHITE for _ in range(size)] for _ in range(size)]


def inside(polygon, x, y):
    """Even-odd test of the point (x, y) against the polygon's edges."""
    hit = False
    n = len(polygon)
    for i in range(n):
        x1, y1 = polygon[i]
        x2, y2 = polygon[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            cross = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < cross:
                hit = not hit
    return hit


def fill(image, polygon, colour_at):
    """Paints every pixel whose centre lies inside the polygon with colour_at(x, y)."""
    size = len(image)
    for y in range(size):
        for x in range(size):
            if inside(polygon, x + 0.5, y + 0.5):
                image[y][x] = colour_at(x + 0.5, y + 0.5)


def disc(image, cx, cy, radius, colour_at):
    size = len(image)
    for y in range(size):
        for x in range(size):
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius:
                image[y][x] = colour_at(x + 0.5, y + 0.5)


def shade(base, light):
    """`base` lit by `light` in [0, 1]; never pure white."""
    return tuple(max(0, min(250, round(c * (0.45 + 0.55 * light)))) for c in base)


def ship(hull, trim, canopy, flame):
    """A fighter pointing up: swept wings, a raised spine, a canopy and two engine flames."""
    image = blank(32)
    outline = [(16, 0.5), (20, 11), (30.5, 25), (30.5, 29), (21, 26), (19, 29.5), (13, 29.5),
               (11, 26), (1.5, 29), (1.5, 25), (12, 11)]
    # A dark rim first, then the hull one pixel inside it, so the sprite keeps its edge on black.
    fill(image, outline, lambda x, y: (40, 44, 52))
    inner = [(16, 2.5), (19, 12), (29, 25.5), (29, 27.5), (20.5, 24.8), (18.5, 28), (13.5, 28),
             (11.5, 24.8), (3, 27.5), (3, 25.5), (13, 12)]
    # Light falls from the upper left: the left half of the hull is the brighter one.
    fill(image, inner, lambda x, y: shade(hull, 1.0 - 0.5 * (x / 32) - 0.25 * (y / 32)))
    # Wing stripes in the trim colour.
    fill(image, [(4, 25.5), (11, 21.5), (12, 23.5), (5, 27.2)], lambda x, y: trim)
    fill(image, [(28, 25.5), (21, 21.5), (20, 23.5), (27, 27.2)], lambda x, y: trim)
    # Spine and canopy.
    fill(image, [(16, 4), (17.5, 12), (17.5, 24), (14.5, 24), (14.5, 12)],
         lambda x, y: shade(hull, 0.75))
    disc(image, 16, 12.5, 2.6, lambda x, y: canopy if y < 12.5 else shade(canopy, 0.6))
    # Engine flames behind the two nozzles.
    for nozzle in (14.5, 17.5):
        fill(image, [(nozzle - 1.5, 28), (nozzle + 1.5, 28), (nozzle, 31.5)], lambda x, y: flame)
    return image


def bullet(core, glow):
    """A small bolt pointing up: a bright core in a coloured glow, longer than wide."""
    image = blank(8)
    fill(image, [(4, 0), (6.5, 3), (6.5, 6), (4, 8), (1.5, 6), (1.5, 3)], lambda x, y: glow)
    fill(image, [(4, 1), (5.5, 3.5), (5.5, 5.5), (4, 7), (2.5, 5.5), (2.5, 3.5)],
         lambda x, y: core)
    return image


def shield():
    """A ring of light around the whole ship's square."""
    image = blank(32)
    for y in range(32):
        for x in range(32):
            d = math.hypot(x + 0.5 - 16, y + 0.5 - 16)
            if 12.5 <= d <= 15.5:
                image[y][x] = shade((90, 200, 250), 1.0 - abs(d - 14) / 2)
    return image


def write_bmp(path, image):
    """A bottom-up 24-bit BMP, rows padded to four bytes, as every BMP reader expects."""
    height = len(image)
    width = len(image[0])
    row_bytes = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(image):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(row_bytes - len(line))
        pixels += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0,
                       0)
    with open(path, "wb") as out:
        out.write(header + info + pixels)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    sprites = {
        # The own ship is drawn with its red removed (a cyan tint): a pale hull turns cyan.
        "ship.bmp": ship(hull=(235, 240, 245), trim=(60, 120, 250), canopy=(40, 200, 250),
                         flame=(200, 240, 250)),
        # Every other ship is drawn as it is: a red hull with gold trim.
        "ship3.bmp": ship(hull=(230, 70, 60), trim=(250, 200, 60), canopy=(250, 230, 120),
                          flame=(250, 140, 40)),
        "shield.bmp": shield(),
        # The hosting player's bullets, and everybody else's.
        "bullet2.bmp": bullet(core=(250, 250, 200), glow=(250, 170, 30)),
        "bullet.bmp": bullet(core=(210, 250, 250), glow=(40, 200, 250)),
    }
    for name, image in sprites.items():
        write_bmp(os.path.join(folder, name), image)


if __name__ == "__main__":
    main()
