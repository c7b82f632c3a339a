#!/usr/bin/python3
"""Two small BMP pictures, each one single-part yEnc article made by uuenview (an
independent encoder), message-ids <pwpicN@pellwick.test>.
Usage: make_picture_set.py OUTDIR GROUP"""
import os
import shutil
import struct
import subprocess
import sys

out, group = sys.argv[1], sys.argv[2]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)


def bmp(width, height, colour):
    row = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height):
        line = bytearray()
        for x in range(width):
            # A colour field with a diagonal stripe, so a shown picture is recognisable.
            line += bytes((0, 0, 0)) if (x + y) % 16 < 3 else bytes(colour)
        pixels += line + b"\0" * (row - width * 3)
    head = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return head + info + bytes(pixels)


for n, colour in ((1, (40, 160, 40)), (2, (200, 90, 30))):
    name = "pwpic%d.bmp" % n
    path = os.path.join(out, name)
    with open(path, "wb") as f:
        f.write(bmp(96, 64, colour))
    body = subprocess.run(["uuenview", "-y", path], check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.replace(b"\r\n", b"\n")
    head = ("Path: pellwick.test\n"
            "From: Picture Set <pic@pellwick.test>\n"
            "Newsgroups: %s\n"
            "Subject: \"%s\" yEnc (1/1)\n"
            "Message-ID: <pwpic%d@pellwick.test>\n"
            "Date: Thu, 17 Dec 2026 07:00:0%d +0000\n\n" % (group, name, n, n)).encode()
    with open(os.path.join(out, "article%d.txt" % n), "wb") as f:
        f.write(head + body)
