#!/usr/bin/python3
"""Builds the demo's corpus as news articles for rnews, with independent encoders.
Usage: make_corpus.py OUTDIR GROUP KIND [RAR_SETS_DIR]

KIND "demo": a picture drawn by ImageMagick, a text file and a small binary, each posted
as multi-part yEnc made by uuenview.
KIND "bench": the program benchmark's corpus (bench/program): yEnc from uuenview and from
python3-yenc, UU (uuenview -u) and MIME base64 message/partial pieces (uuenview -b -p),
1 KB to 50 MB, with OUTDIR/encodings.txt ("name encoding bytes" per file).
KIND "mainroad": a many-part yEnc file (python3-yenc), a UU file (uuenview -u), a MIME
article with a base64 attachment (uuenview -a -b), a split .001/.002 set (yEnc by
uuenview) and libarchive's multi-volume RAR set from RAR_SETS_DIR (yEnc by uuenview).

Writes OUTDIR/articles/*.txt, OUTDIR/orig/ (every file the run must decode, byte for
byte), OUTDIR/expected.txt ("sha256  name" per decoded file), OUTDIR/corpus.nzb (every
posted file with its segments) and OUTDIR/search.txt (the search text that matches)."""
import binascii
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

import yenc

out, group, kind = sys.argv[1], sys.argv[2], sys.argv[3]
rar_dir = sys.argv[4] if len(sys.argv) > 4 else ""
shutil.rmtree(out, ignore_errors=True)
for d in ("articles", "orig"):
    os.makedirs(os.path.join(out, d))
rng = random.Random(20261217)
posted = []      # (file name, subject stem, [(message-id, bytes)])
expected = []    # names the run must decode into the attachments folder
count = [0]
DATE = "Thu, 17 Dec 2026 06:30:00 +0000"


def data(n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def keep(name, payload, decoded=True):
    with open(os.path.join(out, "orig", name), "wb") as f:
        f.write(payload)
    if decoded:
        expected.append(name)


def article(subject, body, extra=b""):
    """Writes one article; returns its message-id and size."""
    count[0] += 1
    msgid = "pwcorpus-%d-%d@pellwick.test" % (os.getpid(), count[0])
    head = ("Path: pellwick.test\nFrom: Pellwick Demo <demo@pellwick.test>\nNewsgroups: %s\n"
            "Subject: %s\nMessage-ID: <%s>\nDate: %s\n" % (group, subject, msgid, DATE)).encode()
    text = head + extra + b"\n" + body.replace(b"\r\n", b"\n")
    with open(os.path.join(out, "articles", "a%04d.txt" % count[0]), "wb") as f:
        f.write(text)
    return msgid, len(text)


def uuenview_parts(kind_switch, payload, name, lines):
    """uuenview's part bodies for the file, cut at the given lines per part."""
    tmp = tempfile.mkdtemp()
    # Apart: the parts of "x.001" are named "x.001", "x.002"...
    os.makedirs(os.path.join(tmp, "in"))
    os.makedirs(os.path.join(tmp, "out"))
    src = os.path.join(tmp, "in", name)
    with open(src, "wb") as f:
        f.write(payload)
    subprocess.run(["uuenview", kind_switch, "-%d" % lines, "-od", os.path.join(tmp, "out"), src], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    files = sorted(os.listdir(os.path.join(tmp, "out")))
    bodies = [open(os.path.join(tmp, "out", f), "rb").read() for f in files]
    shutil.rmtree(tmp)
    assert bodies, "uuenview made no parts of " + name
    return bodies


def post_parts(name, bodies, subject_fmt):
    segs = []
    for i, body in enumerate(bodies, 1):
        segs.append(article(subject_fmt % (i, len(bodies)), body))
    posted.append((name, subject_fmt % (1, len(bodies)), segs))


def post_yenc(name, payload, lines, label):
    post_parts(name, uuenview_parts("-y", payload, name, lines), label + ' - "' + name + '" yEnc (%d/%d)')


def py_yenc_parts(payload, name, part_size):
    bodies = []
    total = (len(payload) + part_size - 1) // part_size
    crc = "%08x" % (binascii.crc32(payload) & 0xFFFFFFFF)
    for i in range(total):
        chunk = payload[i * part_size:(i + 1) * part_size]
        enc = yenc.Encoder()
        enc.feed(chunk)
        enc.terminate()
        lines = [l for l in enc.getEncoded().replace(b"\r\n", b"\n").split(b"\n") if l]
        head = "=ybegin part=%d total=%d line=128 size=%d name=%s\n" % (i + 1, total, len(payload), name)
        ypart = "=ypart begin=%d end=%d\n" % (i * part_size + 1, i * part_size + len(chunk))
        yend = "=yend size=%d part=%d pcrc32=%08x crc32=%s\n" % (
            len(chunk), i + 1, binascii.crc32(chunk) & 0xFFFFFFFF, crc)
        bodies.append(head.encode() + ypart.encode() + b"\n".join(lines) + b"\n" + yend.encode())
    return bodies


if kind == "demo":
    search = "pwdemo"
    tmp = tempfile.mkdtemp()
    pic = os.path.join(tmp, "pwdemo_picture.jpg")
    subprocess.run(["convert", "-size", "480x320", "-seed", "43", "plasma:fractal",
                    "-fill", "white", "-stroke", "black", "-strokewidth", "2",
                    "-draw", "roundrectangle 30,130 450,190 12,12",
                    "-fill", "navy", "-stroke", "none", "-draw", "circle 70,160 86,160",
                    "-fill", "darkorange", "-draw", "rectangle 110,148 420,172", "-quality", "90", pic],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    picture = open(pic, "rb").read()
    shutil.rmtree(tmp)
    text = "".join("Line %d of the Pellwick demo notes: every byte arrives as it was posted.\n" % i
                   for i in range(1, 401)).encode()
    binary = data(120000)
    for name, payload in (("pwdemo_picture.jpg", picture), ("pwdemo_notes.txt", text),
                          ("pwdemo_data.bin", binary)):
        keep(name, payload)
        post_yenc(name, payload, 200, "pwdemo")
elif kind == "mainroad":
    search = "*"
    many = data(400000)
    keep("pwmr_many.bin", many)
    post_parts("pwmr_many.bin", py_yenc_parts(many, "pwmr_many.bin", 20000),
               'pwmr - "pwmr_many.bin" yEnc (%d/%d)')
    uu = data(40000)
    keep("pwmr_uu.bin", uu)
    post_parts("pwmr_uu.bin", uuenview_parts("-u", uu, "pwmr_uu.bin", 300), "pwmr - pwmr_uu.bin (%d/%d)")
    mime = data(30000)
    keep("pwmr_mime.bin", mime)
    tmp = tempfile.mkdtemp()
    with open(os.path.join(tmp, "pwmr_mime.bin"), "wb") as f:
        f.write(mime)
    body = subprocess.run(["uuenview", "-a", "-b", "pwmr_mime.bin"], input=b"The MIME attachment.\n",
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True, cwd=tmp).stdout
    shutil.rmtree(tmp)
    head, _, rest = body.partition(b"\n\n")
    posted.append(("pwmr_mime.bin", "pwmr - pwmr_mime.bin", [article("pwmr - pwmr_mime.bin", rest, head + b"\n")]))
    whole = data(50000)
    keep("pwmr_split.bin", whole)
    for n, piece in ((1, whole[:30000]), (2, whole[30000:])):
        name = "pwmr_split.bin.%03d" % n
        keep(name, piece, decoded=False)
        post_yenc(name, piece, 200, "pwmr split")
    rars = sorted(f for f in os.listdir(rar_dir) if f.startswith("test_rar_multivolume_single_file.part"))
    assert len(rars) >= 2, rars
    for name in rars:
        payload = open(os.path.join(rar_dir, name), "rb").read()
        keep(name, payload, decoded=False)
        post_yenc(name, payload, 400, "pwmr rar")
    # What extracting the set must give: the last volume's file header holds the whole
    # file's size and CRC-32 (RAR 4: the base header, packed and unpacked size, host,
    # CRC, time, version, method, name size, attributes, then the name).
    last = open(os.path.join(rar_dir, rars[-1]), "rb").read()
    inner = b"LibarchiveAddingTest.html"
    at = last.find(inner)
    assert at > 32, "no file header in " + rars[-1]
    head = at - 32
    assert last[head + 2] == 0x74, "not a RAR 4 file header"
    unpacked = int.from_bytes(last[head + 11:head + 15], "little")
    crc = int.from_bytes(last[head + 16:head + 20], "little")
    with open(os.path.join(out, "extracted.txt"), "w") as f:
        f.write("%08x %d %s\n" % (crc, unpacked, inner.decode()))
elif kind == "bench":
    # The program benchmark's corpus (bench/program): every encoding from 1 KB up, at least
    # one 20-part file of each, one 50 MB file; encodings.txt names each file's encoding.
    search = "pwbench"
    encodings = []

    def bench_file(name, size, encoding, parts):
        payload = rng.randbytes(size)
        keep(name, payload)
        encodings.append("%s %s %d" % (name, encoding, size))
        label = "pwbench " + encoding
        if encoding == "yenc-uuenview":
            # uuenview's yEnc lines hold 128 bytes. A file that fills its last part exactly
            # gets an empty part after it from uuenview: an odd count of lines avoids that.
            lines = size // 128 // parts + 7
            post_yenc(name, payload, lines, label)
        elif encoding == "yenc-python":
            post_parts(name, py_yenc_parts(payload, name, -(-size // parts)), label + ' - "' + name + '" yEnc (%d/%d)')
        elif encoding == "uu":
            lines = max(1, -(-size // 45 // parts))
            post_parts(name, uuenview_parts("-u", payload, name, lines), label + " - " + name + " (%d/%d)")
        elif encoding == "mime":
            lines = max(1, -(-size // 57 // parts))
            post_mime(name, payload, lines, label)

    def post_mime(name, payload, lines, label):
        """uuenview's message/partial pieces (base64), as it posts them through INEWS."""
        tmp = tempfile.mkdtemp()
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(payload)
        script = os.path.join(tmp, "inews.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nn=$(ls %s/posts | wc -l)\ncat > %s/posts/post$((n+1))\n" % (tmp, tmp))
        os.chmod(script, 0o755)
        os.makedirs(os.path.join(tmp, "posts"))
        subprocess.run(["uuenview", "-b", "-%d" % lines, "-p", group, os.path.join(tmp, name)], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, INEWS=script))
        posts = sorted(os.listdir(os.path.join(tmp, "posts")), key=lambda p: int(p[4:]))
        segs = []
        for i, post in enumerate(posts, 1):
            text = open(os.path.join(tmp, "posts", post), "rb").read()
            head, _, body = text.partition(b"\n\n")
            # uuenview's own header lines but the group and subject, which the article has.
            mime = b"".join(l + b"\n" for l in head.split(b"\n")
                            if l and not l.lower().startswith((b"newsgroups:", b"subject:")))
            segs.append(article(label + " - " + name + " (%d/%d)" % (i, len(posts)), body, mime))
        shutil.rmtree(tmp)
        assert segs, "uuenview made no pieces of " + name
        posted.append((name, label + " - " + name + " (1/%d)" % len(segs), segs))

    KB, MB = 1024, 1024 * 1024
    for name, size, encoding, parts in (
            ("pwb_y1.bin", KB, "yenc-uuenview", 1), ("pwb_y2.bin", 300 * KB, "yenc-uuenview", 3),
            ("pwb_y3.bin", 20 * MB, "yenc-uuenview", 20),
            ("pwb_p1.bin", KB, "yenc-python", 1), ("pwb_p2.bin", 2 * MB, "yenc-python", 4),
            ("pwb_p3.bin", 50 * MB, "yenc-python", 50),
            ("pwb_u1.bin", KB, "uu", 1), ("pwb_u2.bin", 200 * KB, "uu", 2), ("pwb_u3.bin", 10 * MB, "uu", 20),
            ("pwb_m1.bin", KB, "mime", 1), ("pwb_m2.bin", 10 * MB, "mime", 20)):
        bench_file(name, size, encoding, parts)
    with open(os.path.join(out, "encodings.txt"), "w") as f:
        f.write("\n".join(encodings) + "\n")
else:
    sys.exit("unknown corpus kind: " + kind)

with open(os.path.join(out, "expected.txt"), "w") as f:
    for name in expected:
        digest = hashlib.sha256(open(os.path.join(out, "orig", name), "rb").read()).hexdigest()
        f.write("%s  %s\n" % (digest, name))
with open(os.path.join(out, "search.txt"), "w") as f:
    f.write(search + "\n")


def write_nzb(path, names=None):
    """An NZB of the posted files (those named, when names are given)."""
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="iso-8859-1" ?>\n'
                '<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">\n')
        for name, subject, segs in posted:
            if names is not None and name not in names:
                continue
            f.write(' <file poster="Pellwick Demo &lt;demo@pellwick.test&gt;" date="1797489000" subject="%s">\n'
                    '  <groups><group>%s</group></groups>\n  <segments>\n' % (escape(subject, {'"': "&quot;"}), group))
            for i, (msgid, size) in enumerate(segs, 1):
                f.write('   <segment bytes="%d" number="%d">%s</segment>\n' % (size, i, escape(msgid)))
            f.write("  </segments>\n </file>\n")
        f.write("</nzb>\n")


write_nzb(os.path.join(out, "corpus.nzb"))
if kind == "bench":
    # One NZB per encoding, and one of the yEnc files (both encoders').
    by_kind = {}
    for line in encodings:
        name, encoding, _ = line.split()
        by_kind.setdefault(encoding, set()).add(name)
    for encoding, names in by_kind.items():
        write_nzb(os.path.join(out, "corpus-%s.nzb" % encoding), names)
    write_nzb(os.path.join(out, "corpus-yenc.nzb"),
              set().union(*(n for e, n in by_kind.items() if e.startswith("yenc"))))
