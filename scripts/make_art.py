#!/usr/bin/env python3
"""Builds the toolbar bitmaps and icons in app/res/art/ from scripts/art/glyphs.txt.

The toolbar pictures are 24-bit bitmaps whose background is the mask colour
RGB(192, 192, 192); the icons carry 16 x 16 and 32 x 32 images with an alpha channel.
Run it again after changing a glyph and commit what it writes.
Usage: scripts/make_art.py [output folder]
"""
import os
import struct
import sys

MASK = (192, 192, 192)
HERE = os.path.dirname(os.path.abspath(__file__))


def read_glyphs(path):
    palette, glyphs, name, rows = {}, {}, None, []
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("#"):
            continue
        if line.startswith("palette "):
            _, key, r, g, b = line.split()
            palette[key] = (int(r), int(g), int(b))
        elif line.startswith("glyph "):
            name, rows = line.split()[1], []
            glyphs[name] = rows
        elif line.strip() and name:
            if len(line) != 16:
                raise SystemExit("glyph %s: row of %d pixels" % (name, len(line)))
            rows.append(line)
    for n, r in glyphs.items():
        if len(r) != 16:
            raise SystemExit("glyph %s: %d rows" % (n, len(r)))
    return palette, glyphs


def pixels(glyph, palette, scale, gray=False):
    """Rows of (r, g, b) or None for the background, top row first."""
    out = []
    for row in glyph:
        line = []
        for ch in row:
            c = None if ch == "." else palette[ch]
            if c is not None and gray:
                v = (c[0] * 30 + c[1] * 59 + c[2] * 11) // 100
                v = 128 + v // 2  # lighter, so disabled buttons read as faded
                c = (v, v, v)
            line.extend([c] * scale)
        for _ in range(scale):
            out.append(list(line))
    return out


def write_bmp(path, rows):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        for c in row:
            r, g, b = c if c is not None else MASK
            data += bytes((b, g, r))
        data += b"\0" * (stride - w * 3)
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def icon_image(rows):
    h, w = len(rows), len(rows[0])
    xor = bytearray()
    for row in reversed(rows):
        for c in row:
            xor += bytes((0, 0, 0, 0)) if c is None else bytes((c[2], c[1], c[0], 255))
    mask_stride = ((w + 31) // 32) * 4
    andmask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, c in enumerate(row):
            if c is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        andmask += bits
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(andmask), 0, 0, 0, 0)
    return w, h, info + xor + andmask


def write_ico(path, images):
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for rows in images:
        w, h, blob = icon_image(rows)
        entries.append(struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "app", "res", "art")
    os.makedirs(out, exist_ok=True)
    palette, glyphs = read_glyphs(os.path.join(HERE, "art", "glyphs.txt"))
    buttons = ["open", "stop", "go", "settings", "newsgroups", "listeditor", "scheduler", "about"]
    for name in buttons:
        write_bmp(os.path.join(out, "tb_%s.bmp" % name), pixels(glyphs[name], palette, 2))
        if name != "go":
            write_bmp(os.path.join(out, "tb_%s_gray.bmp" % name), pixels(glyphs[name], palette, 2, gray=True))
    strip = [[] for _ in range(16)]
    for name in buttons:
        for y, row in enumerate(pixels(glyphs[name], palette, 1)):
            strip[y].extend(row)
    write_bmp(os.path.join(out, "tb_small.bmp"), strip)
    for name in ["tabsearch", "tabqueue", "tabspare", "tablog", "rescomplete", "resnofirst", "reswithfirst"]:
        write_bmp(os.path.join(out, "%s.bmp" % name), pixels(glyphs[name], palette, 1))
    for name in ["program", "nzbfile", "article", "picture"]:
        write_ico(os.path.join(out, "%s.ico" % name),
                  [pixels(glyphs[name], palette, 1), pixels(glyphs[name], palette, 2)])


if __name__ == "__main__":
    main()
