#!/usr/bin/env python3
"""Gradients drawn by `morvane-dev compile -o`: a page of linear, radial, conic, HSL,
sharp, repeated, mirrored and text gradients and a checker tiling that qpdf accepts and whose pixels, rendered
by poppler at 72 dpi, lie within 3/255 of the gradient's own `sample` at those places.

usage: gradient_pdf.py MORVANE_DEV WORK_DIR
"""

import math
import os
import shutil
import subprocess
import sys

FONT_DIR = "/usr/share/fonts/truetype/dejavu"

# Each box: (x, y, gradient expression, width, height).
BOXES = {
    "linear": (0, 0, "gradient.linear(red, blue, space: rgb)", 100, 100),
    "radial": (100, 0, "gradient.radial(red, blue, focal-center: (30%, 30%), space: rgb)", 100, 100),
    "conic": (200, 0, "gradient.conic(red, blue, green, space: rgb)", 100, 100),
    "hsl": (300, 0, "gradient.linear(red, blue, space: color.hsl)", 100, 100),
    "sharp": (0, 100, "gradient.linear(red, blue, space: rgb).sharp(5)", 100, 100),
    "repeat": (100, 100, "gradient.linear(red, blue, space: rgb).repeat(3, mirror: true)", 100, 100),
    "mirrored": (100, 200, "gradient.linear(red, blue, space: rgb)", -50, 100),
}


def document():
    out = ["#set page(width: 400pt, height: 300pt, margin: 0pt)"]
    for x, y, g, w, h in BOXES.values():
        out.append(f"#place(dx: {x}pt, dy: {y}pt, rect(width: {w}pt, height: {h}pt, fill: {g}))")
    out.append("#place(dx: 150pt, dy: 200pt, text(size: 40pt, fill: gradient.linear(red, blue, space: rgb))[Gradient])")
    out.append("#place(dx: 0pt, dy: 200pt, rect(width: 40pt, height: 40pt, fill: gradient.linear(red, blue, relative: \"parent\")))")
    # Under a transform without an inverse a parent-relative paint draws nothing.
    out.append("#place(dx: 60pt, dy: 250pt, scale(x: 0%, rect(width: 20pt, height: 20pt, fill: gradient.linear(red, blue, relative: \"parent\"))))")
    out.append("#place(dx: 60pt, dy: 270pt, rect(width: 30pt, height: 20pt, stroke: 4pt + gradient.conic(red, blue)))")
    out.append("#let checker = tiling(size: (20pt, 20pt))[#place(rect(width: 10pt, height: 10pt, fill: black))#place(dx: 10pt, dy: 10pt, rect(width: 10pt, height: 10pt, fill: black))]")
    out.append("#place(dx: 340pt, dy: 250pt, rect(width: 60pt, height: 50pt, fill: checker))")
    return "\n".join(out) + "\n"


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6", parts[0]
    w, h = int(parts[1]), int(parts[2])
    pixels = parts[4]
    return w, h, pixels


def pixel(img, x, y):
    w, _, px = img
    i = (y * w + x) * 3
    return tuple(px[i:i + 3])


def hex_rgb(text):
    text = text.strip().strip('"').lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAIL {name}: {detail}")


def main():
    dev, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    src = os.path.join(work, "page.mrv")
    pdf = os.path.join(work, "page.pdf")
    with open(src, "w") as f:
        f.write(document())
    checks = Checks()
    r = subprocess.run([dev, "compile", src, "-o", pdf, "--font-path", FONT_DIR],
                       capture_output=True, text=True)
    checks.check("compile", r.returncode == 0, r.stdout + r.stderr)
    if r.returncode != 0:
        return 1
    q = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    checks.check("qpdf", q.returncode == 0, q.stdout + q.stderr)
    # The checker's cell is a background artifact covering the 20pt tile.
    qdf = os.path.join(work, "page-qdf.pdf")
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", pdf, qdf], capture_output=True)
    with open(qdf, "rb") as f:
        raw = f.read()
    checks.check("tiling artifact", b"/Artifact << /Type /Background /BBox [0 0 20 20] >> BDC" in raw,
                 "no background artifact with the tile's box")
    # A tile of negative size has no box: in PDF 1.7, where a background artifact needs
    # one, the cell is an artifact of no stated type; in PDF 2.0 a background without it.
    neg = os.path.join(work, "negative.mrv")
    with open(neg, "w") as f:
        f.write("#rect(width: 40pt, height: 40pt, fill: tiling(size: (-10pt, 10pt))"
                "[#rect(width: 5pt, height: 5pt, fill: red)])\n")
    for version, marked in (("1.7", False), ("2.0", True)):
        out = os.path.join(work, f"negative-{version}.pdf")
        r = subprocess.run([dev, "compile", neg, "-o", out, "--pdf-version", version,
                            "--font-path", FONT_DIR], capture_output=True, text=True)
        subprocess.run(["qpdf", "--qdf", "--object-streams=disable", out, out + ".qdf"],
                       capture_output=True)
        with open(out + ".qdf", "rb") as f:
            found = b"/Artifact << /Type /Background >> BDC" in f.read()
        checks.check(f"negative tile artifact in PDF {version}",
                     r.returncode == 0 and found == marked, r.stdout + r.stderr)
    if shutil.which("gs"):
        g = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dPDFSTOPONERROR",
                            "-sDEVICE=nullpage", pdf], capture_output=True, text=True)
        checks.check("ghostscript", g.returncode == 0, g.stdout + g.stderr)
    render = subprocess.run(["pdftoppm", "-r", "72", pdf, os.path.join(work, "page")],
                            capture_output=True, text=True)
    checks.check("poppler", render.returncode == 0 and "Error" not in render.stderr, render.stderr)
    img = read_ppm(os.path.join(work, "page-1.ppm"))

    # Pixel (px, py) of a box against the gradient's position t there. Poppler evaluates
    # a shading at a pixel's corner or at its centre: each probe names both positions.
    probes = []
    def add(name, px, py, t, corner=None):
        probes.append((name, px, py, t))
        probes.append((name, px, py, t if corner is None else corner))

    for name in ("linear", "hsl"):
        x0 = BOXES[name][0]
        for px in (2, 25, 50, 75, 97):
            add(name, x0 + px, 50, (px + 0.5) / 100, px / 100)
    for band in range(5):
        add("sharp", 10 + 20 * band, 150, band / 4)
    for px in (5, 16, 40, 60, 83, 95):
        add("repeat", 100 + px, 150, (px + 0.5) / 100, px / 100)
    # The mirrored box runs leftwards from x = 100.
    for px in (52, 75, 97):
        add("mirrored", px, 250, (100 - (px + 0.5)) / 50, (100 - px) / 50)
    # Four quadrants of the sweep, clockwise from the right.
    cx, cy = 250, 50
    for px, py in ((280, 60), (240, 80), (220, 40), (262, 18)):
        dx, dy = px + 0.5 - cx, py + 0.5 - cy
        t = (math.atan2(dy, dx) % (2 * math.pi)) / (2 * math.pi)
        add("conic", px, py, t)
    # The focal point carries the first colour; past the end circle the last.
    add("radial", 130, 30, 0.0)
    add("radial", 198, 98, 1.0)

    exprs = [f"({BOXES[n][2]}).sample({t * 100!r}%).to-hex()" for n, _, _, t in probes]
    e = subprocess.run([dev, "eval", "-e", "(" + ", ".join(exprs) + ",).join(\" \")"],
                       capture_output=True, text=True)
    checks.check("samples", e.returncode == 0, e.stdout + e.stderr)
    wanted = [hex_rgb(h) for h in e.stdout.strip().strip('"').split()]
    checks.check("sample count", len(wanted) == len(probes), e.stdout)
    for k in range(0, len(probes) - 1, 2):
        name, px, py, t = probes[k]
        got = pixel(img, px, py)
        near = lambda want: all(abs(a - b) <= 3 for a, b in zip(got, want))
        ok = near(wanted[k]) or near(wanted[k + 1])
        checks.check(f"{name} at ({px}, {py}), t = {t:.3f}", ok,
                     f"got {got}, want {wanted[k]} or {wanted[k + 1]}")

    # Text takes a page-wide gradient: its glyphs are coloured, neither black nor white.
    coloured = 0
    for x in range(150, 390):
        for y in range(205, 245):
            p = pixel(img, x, y)
            if max(p) - min(p) > 40:
                coloured += 1
    checks.check("text", coloured > 200, f"{coloured} coloured pixels")

    # A 10pt checker tiling: black where the cell has its squares, white between.
    for px, py, want in ((345, 255, 0), (355, 255, 255), (355, 265, 0), (365, 265, 255),
                         (385, 295, 0), (395, 285, 0)):
        got = pixel(img, px, py)
        checks.check(f"checker at ({px}, {py})", all(abs(c - want) <= 3 for c in got), f"got {got}")

    print(f"{checks.passed} passed, {checks.failed} failed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
