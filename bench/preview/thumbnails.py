#!/usr/bin/env python3
"""Thumbnail benchmark: 200 chapters of about 10 KiB, one quarnel-thumbnailer process each at
256 pixels, against pdftoppm -png -singlefile -scale-to 256 of the same first page from a
ready PDF (the command line's PDF export of the chapter), alternated in one run; then a
20 MB document's thumbnail against a 10 KiB one's.

    bench/preview/thumbnails.py BUILD [CHAPTERS] [RUNS]

Prints the medians (wall time of each process, from spawn to exit) and the ratios the
budgets are about, with the load average beside them."""

import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
chapters = int(sys.argv[2]) if len(sys.argv) > 2 else 200
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
bin_dir = build / "bin"
thumbnailer = str(bin_dir / "quarnel-thumbnailer")
quarnel = str(bin_dir / "quarnel")
work = Path(tempfile.mkdtemp(prefix="quarnel-thumb-bench-"))

paragraph = ("A harbour tour leaves the north pier at nine, and the guides check the boat, "
             "the weather and the route before anyone boards. ")


def chapter(n, size):
    parts = [f"# Chapter {n}\n\n{paragraph * 3}\n\n"]
    i = 0
    while sum(map(len, parts)) < size:
        i += 1
        parts.append(f"## Part {n}.{i}\n\n{paragraph * 4}\n\n- [x] one item\n- [ ] another item\n\n"
                     f"| Stop | Arrives |\n|---|---|\n| Dock {i} | 9:{i % 60:02d} |\n\n"
                     f"```python\nprint('stop {i}')\n```\n\n")
    return "".join(parts)


def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000


docs, pdfs = [], []
for n in range(1, chapters + 1):
    doc = work / f"chapter-{n:03}.md"
    doc.write_text(chapter(n, 10 * 1024))
    pdf = doc.with_suffix(".pdf")
    subprocess.run([quarnel, "export", "--format", "pdf", str(doc), "-o", str(pdf)], check=True,
                   stdout=subprocess.DEVNULL)
    docs.append(doc)
    pdfs.append(pdf)

load_before = os.getloadavg()
thumb, peer = [], []
for doc, pdf in zip(docs, pdfs):
    thumb.append(timed([thumbnailer, "-s", "256", str(doc), str(work / "t.png")]))
    peer.append(timed(["pdftoppm", "-png", "-singlefile", "-f", "1", "-l", "1", "-scale-to", "256",
                       str(pdf), str(work / "p")]))

small = work / "small.md"
small.write_text(chapter(0, 10 * 1024))
big = work / "big.md"
# 20 MB, under the 20 MiB a document may have.
text = chapter(0, 1024 * 1024)
big.write_text((text * (20 * 1000 * 1000 // len(text) + 1))[:20 * 1000 * 1000])
small_t, big_t = [], []
for _ in range(runs):
    small_t.append(timed([thumbnailer, "-s", "256", str(small), str(work / "s.png")]))
    big_t.append(timed([thumbnailer, "-s", "256", str(big), str(work / "b.png")]))
load_after = os.getloadavg()

m_thumb, m_peer = statistics.median(thumb), statistics.median(peer)
m_small, m_big = statistics.median(small_t), statistics.median(big_t)
print(f"load average {load_before[0]:.1f} before, {load_after[0]:.1f} after, on {os.cpu_count()} processors")
print(f"thumbnail of a chapter   median {m_thumb:7.1f} ms  ({chapters} chapters)")
print(f"pdftoppm of its page 1   median {m_peer:7.1f} ms")
print(f"10 KiB document          median {m_small:7.1f} ms  ({runs} runs)")
print(f"20 MB document           median {m_big:7.1f} ms")
print(f"thumbnail / pdftoppm = {m_thumb / m_peer:.2f}  (budget 3)")
print(f"20 MB / 10 KiB = {m_big / m_small:.2f}  (budget 1.2)")
subprocess.run(["rm", "-rf", str(work)])
