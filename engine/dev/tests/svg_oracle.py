#!/usr/bin/env python3
"""SVG drawings against an independent renderer: each drawing of FIXTURES (one feature
each) goes through `svg FILE --pdf OUT`, poppler renders the page at 96 dpi, and
rsvg-convert renders the SVG itself at 96 dpi. On 99 % of the pixels outside the words
`pdftotext -bbox` finds (the two renderers pick fonts their own ways) the two may differ
by at most 8/255 per channel. The ten worst drawings are printed to be looked at.

usage: svg_oracle.py MORVANE_DEV FIXTURES WORK_DIR
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

TOLERANCE = 8
SHARE = 0.99


def decode_png(data):
    """Eight-bit RGB or RGBA rows of a non-interlaced PNG, over white."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        tag = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace:
                raise ValueError("unexpected PNG format")
        elif tag == b"IDAT":
            idat += body
        elif tag == b"IEND":
            break
    channels = 4 if kind == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = line
    out = bytearray()
    for line in rows:
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if channels == 4:
                al = px[3]
                out += bytes(round(v * al / 255 + 255 * (255 - al) / 255) for v in px[:3])
            else:
                out += px
    return width, height, bytes(out)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():m.end() + w * h * 3]


def text_boxes(pdf):
    """The words' boxes in 96 dpi pixels."""
    out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True).stdout
    scale = 96 / 72
    boxes = []
    for m in re.finditer(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)"', out):
        x0, y0, x1, y1 = (float(v) * scale for v in m.groups())
        boxes.append((x0 - 1, y0 - 1, x1 + 1, y1 + 1))
    return boxes


def compare(ours, theirs, boxes):
    w, h, a = ours
    w2, h2, b = theirs
    if (w, h) != (w2, h2):
        return 1.0, "sizes %dx%d and %dx%d" % (w, h, w2, h2)
    counted = off = 0
    for y in range(h):
        for x in range(w):
            if any(x0 <= x <= x1 and y0 <= y <= y1 for x0, y0, x1, y1 in boxes):
                continue
            counted += 1
            i = (y * w + x) * 3
            if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > TOLERANCE:
                off += 1
    return (off / counted if counted else 0.0), ""


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    tool, fixtures, work = sys.argv[1:]
    for program in ("pdftoppm", "pdftotext", "rsvg-convert"):
        if shutil.which(program) is None:
            print("skipped:", program, "is not installed")
            return 77
    os.makedirs(work, exist_ok=True)
    results, failed = [], []
    for name in sorted(f for f in os.listdir(fixtures) if f.endswith(".svg")):
        svg = os.path.join(fixtures, name)
        stem = os.path.join(work, name[:-4])
        made = subprocess.run([tool, "svg", svg, "--pdf", stem + ".pdf"], capture_output=True,
                              text=True)
        if made.returncode != 0:
            failed.append(name)
            print("FAIL:", name, "was not drawn:", made.stderr.strip())
            continue
        subprocess.run(["pdftoppm", "-r", "96", "-singlefile", stem + ".pdf", stem], check=True)
        subprocess.run(["rsvg-convert", "-d", "96", "-p", "96", "-f", "png", "-o",
                        stem + ".rsvg.png", svg], check=True)
        with open(stem + ".rsvg.png", "rb") as f:
            theirs = decode_png(f.read())
        share, why = compare(read_ppm(stem + ".ppm"), theirs, text_boxes(stem + ".pdf"))
        results.append((share, name, why))
        if share > 1 - SHARE:
            failed.append(name)
    results.sort(reverse=True)
    print("the ten worst (share of pixels off by more than %d/255):" % TOLERANCE)
    for share, name, why in results[:10]:
        print("  %6.2f %%  %s %s" % (share * 100, name, why))
    passed = len(results) - len([n for n in failed if any(n == r[1] for r in results)])
    print("%d passed, %d failed" % (passed, len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
