#!/usr/bin/env python3
"""Draws the program's icon: a cyan metronome body with a blue pendulum rod
ending in a red weight.

One description of the shapes gives the scalable SVG and the 16 x 16 and
32 x 32 PNGs. The small sizes are drawn pixel by pixel from the same shapes
(a pixel takes the colour of the topmost shape covering its centre), in a
16-colour palette, so they stay sharp instead of being smoothed down from the
large picture. Run it from anywhere; it writes beside itself.
"""

import math
import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent

# The classic 16-colour palette entries the icon uses.
BLACK = (0, 0, 0)
TEAL = (0, 128, 128)
CYAN = (0, 255, 255)
BLUE = (0, 0, 255)
MAROON = (128, 0, 0)
RED = (255, 0, 0)
PALETTE = [BLACK, TEAL, CYAN, BLUE, MAROON, RED]

# Shapes on a 32 x 32 grid, bottom to top: (kind, geometry, fill, outline,
# smallest size with the outline). Outlines are one pixel wide at every size;
# at 16 x 16 only the body keeps its own, the rest would be all outline.
PLINTH = [(3, 26), (29, 26), (29, 30), (3, 30)]
BODY = [(12, 2), (20, 2), (27, 26), (5, 26)]
WEIGHT_CENTRE = (21.5, 7)
WEIGHT_RADIUS = 3.5
PIVOT = (15, 24)
ROD_TOP = WEIGHT_CENTRE  # the rod ends in the weight
ROD_WIDTH = 2.0  # across, in grid units

SHAPES = [
    ("polygon", PLINTH, TEAL, BLACK, 32),
    ("polygon", BODY, CYAN, BLACK, 16),
    ("rod", (PIVOT, ROD_TOP), BLUE, None, None),
    ("circle", (WEIGHT_CENTRE, WEIGHT_RADIUS), RED, MAROON, 32),
]


def inside_polygon(p, poly):
    x, y = p
    inside = False
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % len(poly)]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def segment_distance(p, a, b):
    (px, py), (ax, ay), (bx, by) = p, a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def on_rod(p, a, b):
    """The rod is steep: measure across it horizontally, row by row, so it
    comes out as an unbroken line of even width at every size."""
    (px, py), (ax, ay), (bx, by) = p, a, b
    if not min(ay, by) <= py <= max(ay, by):
        return False
    x = ax + (py - ay) * (bx - ax) / (by - ay)
    return abs(px - x) < ROD_WIDTH / 2


def colour_at(p, size):
    """The colour of the topmost shape at point p (grid units), or None."""
    edge = 32 / size  # one pixel, in grid units
    colour = None
    for kind, geometry, fill, line, outline_from in SHAPES:
        outlined = line is not None and size >= outline_from
        if kind == "polygon":
            if inside_polygon(p, geometry):
                near = min(segment_distance(p, geometry[i], geometry[(i + 1) % len(geometry)])
                           for i in range(len(geometry)))
                colour = line if outlined and near < edge else fill
        elif kind == "rod":
            if on_rod(p, *geometry):
                colour = fill
        elif kind == "circle":
            centre, radius = geometry
            d = math.hypot(p[0] - centre[0], p[1] - centre[1])
            if d < radius:
                colour = line if outlined and d > radius - edge else fill
    return colour


def png(size):
    scale = size / 32
    rows = []
    for y in range(size):
        indices = []
        for x in range(size):
            c = colour_at(((x + 0.5) / scale, (y + 0.5) / scale), size)
            indices.append(len(PALETTE) if c is None else PALETTE.index(c))
        # Four bits a pixel, two pixels a byte; each row starts with filter 0.
        rows.append(bytes([0] + [indices[x] << 4 | indices[x + 1] for x in range(0, size, 2)]))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    entries = PALETTE + [(0, 0, 0)]  # the last entry is the transparent one
    palette = b"".join(bytes(c) for c in entries)
    alpha = bytes([255] * len(PALETTE) + [0])
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0))
            + chunk(b"PLTE", palette)
            + chunk(b"tRNS", alpha)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def hex_colour(c):
    return "#%02x%02x%02x" % c


def svg():
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">',
           '  <title>Tockwise</title>']
    for kind, geometry, fill, line, _ in SHAPES:
        if kind == "polygon":
            points = " ".join("%g,%g" % p for p in geometry)
            out.append('  <polygon points="%s" fill="%s" stroke="%s" stroke-width="1" stroke-linejoin="round"/>'
                       % (points, hex_colour(fill), hex_colour(line)))
        elif kind == "rod":
            (x1, y1), (x2, y2) = geometry
            out.append('  <line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>'
                       % (x1, y1, x2, y2, hex_colour(fill), ROD_WIDTH))
        elif kind == "circle":
            (cx, cy), r = geometry
            out.append('  <circle cx="%g" cy="%g" r="%g" fill="%s" stroke="%s" stroke-width="1"/>'
                       % (cx, cy, r - 0.5, hex_colour(fill), hex_colour(line)))
    out.append("</svg>")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    (HERE / "tockwise.svg").write_text(svg())
    for size in (16, 32):
        (HERE / ("tockwise-%d.png" % size)).write_bytes(png(size))
