#!/usr/bin/env python3
"""Draws the message box icons (32x32, 32-bit with alpha) into .ico files.

Run from this folder: python3 make_icons.py. The results are kept in the
repository; run it again only to change the drawings.
"""
import math
import struct

SIZE = 32
SAMPLES = 4  # per axis, for smooth edges


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_in, r_out, start_deg, end_deg):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if not r_in <= d <= r_out:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return start_deg <= a <= end_deg if start_deg <= end_deg else a >= start_deg or a <= end_deg
    return inside


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def segment(x0, y0, x1, y1, width):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2
    return inside


def triangle(points):
    (ax, ay), (bx, by), (cx, cy) = points
    def inside(x, y):
        d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
        d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
        d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def render(layers):
    """layers: list of (shape, (r, g, b)); later layers paint over earlier ones."""
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    color = None
                    for shape, rgb in layers:
                        if shape(x, y):
                            color = rgb
                    if color is not None:
                        acc[0] += color[0]
                        acc[1] += color[1]
                        acc[2] += color[2]
                        acc[3] += 1
            n = SAMPLES * SAMPLES
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((int(acc[0] / acc[3]), int(acc[1] / acc[3]), int(acc[2] / acc[3]),
                            int(255 * acc[3] / n)))
        pixels.append(row)
    return pixels


def write_ico(path, pixels):
    xor = bytearray()
    for row in reversed(pixels):  # bottom-up
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_row_bytes = ((SIZE + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_row_bytes)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    with open(path, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 1, 1))
        f.write(struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16))
        f.write(image)


WHITE = (255, 255, 255)
BLUE = (0x2B, 0x6C, 0xC4)
RED = (0xD9, 0x3A, 0x3A)
YELLOW = (0xF2, 0xB1, 0x1C)
DARK = (0x33, 0x33, 0x33)

ICONS = {
    'none': [],
    'info': [(circle(16, 16, 15), BLUE), (circle(16, 9, 2.4), WHITE), (box(14, 13, 18, 25), WHITE)],
    'error': [(circle(16, 16, 15), RED),
              (union(segment(10, 10, 22, 22, 3.6), segment(22, 10, 10, 22, 3.6)), WHITE)],
    'question': [(circle(16, 16, 15), BLUE),
                 (union(ring(16, 12, 3.2, 6.8, 285, 165), box(14.2, 15.5, 17.8, 20)), WHITE),
                 (circle(16, 24.5, 2.3), WHITE)],
    'warning': [(triangle(((16, 1.5), (31, 29.5), (1, 29.5))), YELLOW),
                (union(box(14.3, 10, 17.7, 21), circle(16, 25, 2.1)), DARK)],
}

if __name__ == '__main__':
    for name, layers in ICONS.items():
        write_ico(name + '.ico', render(layers))
