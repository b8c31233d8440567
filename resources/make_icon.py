#!/usr/bin/env python3
"""Draws the Varlona program icon: 32x32, 16 colours, one-image ICO (766 bytes),
or, with --png SIZE, the same drawing as a SIZE x SIZE full-colour PNG for the
desktop's icon theme."""
import math
import struct
import sys
import zlib

SIZE = 32
SS = 8  # supersampling per axis

# 16-colour palette (RGB); index 0 is only used under the transparent mask.
PALETTE = [
    (0x00, 0x00, 0x00),  # 0 transparent
    (0x0a, 0x1f, 0x4d),  # 1 rim
    (0x12, 0x3a, 0x8c),  # 2 blue, bottom
    (0x17, 0x48, 0xa6),  # 3 blue
    (0x1d, 0x56, 0xbc),  # 4 blue
    (0x25, 0x65, 0xcf),  # 5 blue, top
    (0x3f, 0x7f, 0xe0),  # 6 highlight
    (0xff, 0xff, 0xff),  # 7 white
    (0xc4, 0xd6, 0xf2),  # 8 white-on-blue 75 %
    (0x8a, 0xa8, 0xe0),  # 9 white-on-blue 50 %
    (0x52, 0x7c, 0xcb),  # 10 white-on-blue 25 %
    (0x35, 0xd4, 0xf5),  # 11 cyan
    (0x2a, 0x9d, 0xdf),  # 12 cyan-on-blue 50 %
    (0x1f, 0x6f, 0xc4),  # 13 cyan-on-blue 25 %
    (0x0e, 0x2b, 0x6c),  # 14 rim/blue blend
    (0x8f, 0xec, 0xff),  # 15 light cyan
]


def in_round_rect(x, y, x0, y0, x1, y1, r):
    """Point inside the rounded rectangle [x0,x1]x[y0,y1] with corner radius r."""
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def dist_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def near_steps(x, y, pts, half):
    """Point on a polyline of axis-aligned segments drawn with square ends."""
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        if (min(ax, bx) - half <= x <= max(ax, bx) + half
                and min(ay, by) - half <= y <= max(ay, by) + half):
            return True
    return False


def near_polyline(x, y, pts, half):
    return any(dist_to_segment(x, y, *pts[i], *pts[i + 1]) <= half
               for i in range(len(pts) - 1))


# The "V" mark (white) and a serial bit train (cyan) below it.
V_LINE = [(7.6, 3.0), (16.0, 17.4), (24.4, 3.0)]
V_TOP = 6.0
WAVE = [(5.0, 26.0), (9.0, 26.0), (9.0, 22.0), (13.0, 22.0), (13.0, 26.0),
        (17.0, 26.0), (17.0, 22.0), (23.0, 22.0), (23.0, 26.0), (27.0, 26.0)]


def shade(x, y):
    """RGB of one subsample, or None outside the icon shape."""
    if not in_round_rect(x, y, 1.0, 1.0, 31.0, 31.0, 6.5):
        return None
    if not in_round_rect(x, y, 2.0, 2.0, 30.0, 30.0, 5.5):
        return PALETTE[1]
    if y >= V_TOP and near_polyline(x, y, V_LINE, 2.1):
        return PALETTE[7]
    if near_steps(x, y, WAVE, 1.0):
        return PALETTE[11]
    if y < 5.0 and in_round_rect(x, y, 3.0, 2.6, 29.0, 12.0, 4.5):
        return PALETTE[6]
    # vertical gradient, lighter at the top
    band = min(int((y - 2.0) / 7.0), 3)
    return PALETTE[5 - band]


def nearest(rgb):
    best, best_d = 1, None
    for i, p in enumerate(PALETTE[1:], 1):
        d = sum((a - b) ** 2 for a, b in zip(rgb, p))
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def coverage(px, py, ss, unit):
    """Summed colour and count of the ss x ss subsamples of pixel (px, py) that
    the drawing covers; unit is the drawing's size of one pixel."""
    acc, n = [0, 0, 0], 0
    for sy in range(ss):
        for sx in range(ss):
            c = shade((px + (sx + 0.5) / ss) * unit, (py + (sy + 0.5) / ss) * unit)
            if c is not None:
                n += 1
                for k in range(3):
                    acc[k] += c[k]
    return acc, n


def render():
    idx = [[0] * SIZE for _ in range(SIZE)]
    mask = [[1] * SIZE for _ in range(SIZE)]
    for py in range(SIZE):
        for px in range(SIZE):
            acc, n = coverage(px, py, SS, 1.0)
            if n * 2 >= SS * SS:  # at least half covered: opaque
                idx[py][px] = nearest([a / n for a in acc])
                mask[py][px] = 0
    return idx, mask


def ico_bytes(idx, mask):
    xor = bytearray()
    andm = bytearray()
    for row in reversed(range(SIZE)):  # bottom-up
        for x in range(0, SIZE, 2):
            xor.append((idx[row][x] << 4) | idx[row][x + 1])
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | mask[row][x]
        andm += struct.pack(">I", bits)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    bih = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                      len(xor) + len(andm), 0, 0, 16, 0)
    image = bih + pal + bytes(xor) + bytes(andm)
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22)
    return header + entry + image


def render_rgba(size):
    """RGBA rows of the drawing at size x size; edges anti-aliased by coverage."""
    ss = max(3, 256 // size)  # subsamples per axis: about as many per pixel at every size
    unit = SIZE / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc, n = coverage(px, py, ss, unit)
            if n:
                row += bytes(round(a / n) for a in acc)
                row.append(round(255 * n / (ss * ss)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png_bytes(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + row for row in rows)  # filter type 0 on every row
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--png":
        size = int(sys.argv[2])
        with open(sys.argv[3], "wb") as f:
            f.write(png_bytes(render_rgba(size), size))
        return
    out = sys.argv[1] if len(sys.argv) > 1 else "varlona.ico"
    data = ico_bytes(*render())
    assert len(data) == 766, len(data)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
