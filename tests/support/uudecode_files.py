#!/usr/bin/env python3
"""Decodes uuencoded test sets (libarchive ships its RAR sets as .uu) with Python's
own binascii, independent of Pellwick's decoders. Usage: uudecode_files.py OUTDIR FILE..."""
import binascii, os, sys

def decode(path, outdir):
    name, data = None, bytearray()
    with open(path, 'rb') as f:
        for line in f:
            if name is None:
                if line.startswith(b'begin '):
                    name = line.split(None, 2)[2].strip().decode()
                continue
            if line.strip() == b'end':
                break
            try:
                data += binascii.a2b_uu(line)
            except binascii.Error:
                # some encoders pad short lines oddly: decode by the length byte
                n = (line[0] - 32) & 63
                data += binascii.a2b_uu(line[:int((n + 2) // 3 * 4) + 1])
    if name is None:
        return
    out = os.path.join(outdir, os.path.basename(path)[:-3] if path.endswith('.uu') else name)
    with open(out, 'wb') as f:
        f.write(data)

outdir = sys.argv[1]
os.makedirs(outdir, exist_ok=True)
for p in sys.argv[2:]:
    decode(p, outdir)
