#!/usr/bin/env python3
"""news_articles.py GROUP COUNT OUTDIR PREFIX START: writes COUNT news articles for GROUP
into OUTDIR (article0001.txt ...), numbered on from START: multi-part posts with part
counters, single posts and replies, each with the Message-ID <PREFIX-N@pellwick.test>."""
import os
import sys

group, count, outdir, prefix = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
start = int(sys.argv[5]) if len(sys.argv) > 5 else 0
os.makedirs(outdir, exist_ok=True)
n = start
post = start
while n < start + count:
    post += 1
    total = (post % 7) + 1
    for part in range(1, total + 1):
        if n >= start + count:
            break
        n += 1
        if post % 5 == 0:
            subject = "Re: question about set %d" % post
        else:
            subject = 'holiday set %d - "file%d.rar" yEnc (%d/%d)' % (post, post, part, total)
        text = ("Path: pellwick.test\nFrom: Poster %d <poster%d@pellwick.test>\nNewsgroups: %s\n"
                "Subject: %s\nMessage-ID: <%s-%d@pellwick.test>\n"
                "Date: Thu, 17 Dec 2026 06:%02d:%02d +0000\n\nbody of article %d\n"
                % (post % 3, post % 3, group, subject, prefix, n, (n // 60) % 60, n % 60, n))
        with open(os.path.join(outdir, "article%04d.txt" % n), "w") as f:
            f.write(text)
