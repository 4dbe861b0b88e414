#!/usr/bin/env python3
"""Draws the two logo images into assets/ (standard library only).

  vexaai_handshake_logo.png  the main logo: two rounded shapes clasped like a handshake
  corvanta_v_window_logo.png the brand letter: a V inside a window frame

Shapes are signed-distance functions sampled 4 x 4 per pixel, so edges are smooth at any
size the program scales the images down to. Run from anywhere:
  python3 tools/logos/make_logos.py
"""

import math
import os
import struct
import zlib

GREEN = (0x2F, 0xAE, 0x7E)
BLUE = (0x19, 0x76, 0xC9)
SAMPLES = 4


def capsule(px, py, ax, ay, bx, by, r):
    """Distance to a stadium from (ax, ay) to (bx, by) with radius r (negative inside)."""
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) - r


def rounded_box(px, py, cx, cy, hw, hh, r):
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def render(width, height, layers_at):
    """layers_at(x, y) -> list of (rgb, alpha) back to front, x and y in pixels."""
    rows = []
    step = 1.0 / SAMPLES
    for y in range(height):
        row = bytearray([0])  # PNG filter: none
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r = g = b = a = 0.0
                    for rgb, alpha in layers_at(x + (sx + 0.5) * step, y + (sy + 0.5) * step):
                        if alpha < 0:  # a cut: clears what lies below
                            r = g = b = a = 0.0
                            continue
                        r = rgb[0] * alpha + r * (1 - alpha)
                        g = rgb[1] * alpha + g * (1 - alpha)
                        b = rgb[2] * alpha + b * (1 - alpha)
                        a = alpha + a * (1 - alpha)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                row += bytes([round(acc[0] / n / alpha), round(acc[1] / n / alpha), round(acc[2] / n / alpha),
                              round(alpha * 255)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = zlib.compress(b"".join(rows), 9)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def handshake(width, height):
    h = float(height)
    w = float(width)
    r = 0.15 * h
    gap = 0.04 * h
    # Two arms reaching in from below, the right hand under the left one, and the right
    # thumb curling over the back of the left hand: the clasp of a handshake.
    left = (0.13 * w, 0.74 * h, 0.58 * w, 0.42 * h)
    right = (0.87 * w, 0.74 * h, 0.45 * w, 0.54 * h)
    thumb = (0.50 * w, 0.46 * h, 0.62 * w, 0.24 * h)
    thumb_r = 0.065 * h

    def layers(x, y):
        dl = capsule(x, y, *left, r)
        dr = capsule(x, y, *right, r)
        dt = capsule(x, y, *thumb, thumb_r)
        out = []
        if dr < 0:
            out.append((BLUE, 1.0))
        if dl < gap and dr < 0:
            out.append(((0, 0, 0), -1))  # the thin gap that shows which part lies on top
        if dl < 0:
            out.append((GREEN, 1.0))
        if dt < gap and (dl < 0 or dr < 0):
            out.append(((0, 0, 0), -1))
        if dt < 0:
            out.append((BLUE, 1.0))
        return out

    return render(width, height, layers)


def window_v(size):
    s = float(size)
    frame = 0.085 * s
    band = 0.24 * s
    corner = 0.2 * s

    def layers(x, y):
        out = []
        outer = rounded_box(x, y, s / 2, s / 2, s / 2 - 0.02 * s, s / 2 - 0.02 * s, corner)
        inner = rounded_box(x, y, s / 2, s / 2 + (band - frame) / 2, s / 2 - 0.02 * s - frame,
                            s / 2 - 0.02 * s - (band + frame) / 2, corner - frame * 0.8)
        if outer < 0 and inner >= 0:
            out.append((BLUE, 1.0))
        # The V: two strokes meeting at the bottom, inside the window.
        w = 0.075 * s
        top_y, bottom_y = 0.38 * s, 0.80 * s
        stroke_l = capsule(x, y, 0.30 * s, top_y, 0.5 * s, bottom_y, w)
        stroke_r = capsule(x, y, 0.70 * s, top_y, 0.5 * s, bottom_y, w)
        if min(stroke_l, stroke_r) < 0:
            out.append((GREEN, 1.0))
        # Three dots in the title band, like a window's buttons.
        for i, cx in enumerate((0.72, 0.80, 0.88)):
            if math.hypot(x - (cx - 0.02) * s, y - (0.02 * s + band / 2)) < 0.028 * s:
                out.append(((255, 255, 255), 0.9 if i < 2 else 0.6))
        return out

    return render(size, size, layers)


def main():
    assets = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
    # The largest sizes the program shows: the About page's 250 x 174 banner logo (also
    # 62 x 44 and 30 x 32 in the bars) and the 26 x 26 brand letter, drawn at 4x for sharp
    # high-DPI screens.
    write_png(os.path.join(assets, "vexaai_handshake_logo.png"), 250, 174, handshake(250, 174))
    write_png(os.path.join(assets, "corvanta_v_window_logo.png"), 104, 104, window_v(104))


if __name__ == "__main__":
    main()
