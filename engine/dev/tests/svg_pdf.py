#!/usr/bin/env python3
"""SVG drawings in PDFs as a user makes them: `svg FILE --pdf OUT` puts one drawing on a
page of its size, and `compile FILE -o OUT` draws `image("x.svg")` into the document;
both as vectors (poppler lists no images) with the colours the drawing asks, a nested
raster as one image, and a broken drawing as an error that leaves no file.

usage: svg_pdf.py MORVANE_DEV WORK_DIR
"""

import os
import shutil
import subprocess
import sys

FLOWCHART = """<svg xmlns="http://www.w3.org/2000/svg" width="200" height="120">
  <defs><marker id="arrow" viewBox="0 0 10 10" refX="10" refY="5" markerWidth="6"
     markerHeight="6" orient="auto"><path d="M0 0L10 5L0 10z" fill="#333"/></marker></defs>
  <rect x="10" y="10" width="60" height="30" rx="5" fill="#ff0000" stroke="navy"/>
  <rect x="130" y="10" width="60" height="30" fill="#0000ff" stroke="maroon" stroke-width="2"/>
  <rect x="70" y="80" width="60" height="30" fill="#00ff00" stroke="green" stroke-dasharray="4 2"/>
  <path d="M70 25H128" stroke="#333" stroke-width="1.5" marker-end="url(#arrow)"/>
  <path d="M160 40V95H132" fill="none" stroke="#333" stroke-linejoin="round"
        stroke-linecap="round" marker-end="url(#arrow)"/>
</svg>
"""

# A 2 x 1 PNG (red, blue) nested as a data URL.
NESTED = """<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
  width="40" height="20"><image width="40" height="20" preserveAspectRatio="none"
  xlink:href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg=="/>
</svg>
"""

# A box with a drop shadow: one image (and its soft mask) at four times the filter region.
SHADOWED = """<svg xmlns="http://www.w3.org/2000/svg" width="80" height="60">
  <filter id="s" filterUnits="userSpaceOnUse" x="0" y="0" width="80" height="60">
    <feDropShadow dx="10" dy="10" stdDeviation="0" flood-color="#000080"/></filter>
  <rect x="10" y="10" width="40" height="30" fill="#ff0000" filter="url(#s)"/>
</svg>
"""

# A filter whose image is a raster: its pixels from the document's own decoders.
IMAGED = """<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
  <filter id="i" filterUnits="userSpaceOnUse" x="0" y="0" width="40" height="20">
    <feImage preserveAspectRatio="none"
    href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg=="/>
  </filter>
  <rect width="10" height="10" fill="#00ff00" filter="url(#i)"/>
</svg>
"""

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


def pixel(pdf, x, y):
    """The RGB of pixel (x, y) of the first page at 96 dpi (one per CSS pixel)."""
    out = subprocess.run(["pdftoppm", "-r", "96", "-singlefile", "-aa", "no", "-aaVector", "no",
                          pdf], capture_output=True).stdout
    head = out.split(b"\n", 3)
    w, _ = map(int, head[1].split())
    i = (y * w + x) * 3
    return tuple(head[3][i:i + 3])


def image_rows(pdf):
    listing = run(["pdfimages", "-list", pdf]).stdout.splitlines()
    return listing[2:]


def near(got, want):
    return all(abs(a - b) <= 10 for a, b in zip(got, want))


def main():
    tool, work = sys.argv[1], sys.argv[2]
    for p in ("pdfinfo", "pdfimages", "pdftoppm"):
        if shutil.which(p) is None:
            print("skipped: poppler-utils not installed")
            return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, "flow.svg"), "w") as f:
        f.write(FLOWCHART)
    with open(os.path.join(work, "nested.svg"), "w") as f:
        f.write(NESTED)
    with open(os.path.join(work, "broken.svg"), "w") as f:
        f.write("<svg xmlns='http://www.w3.org/2000/svg'><g></svg>")

    # One drawing alone: a page of its size, vectors only, its colours where it puts them.
    out = os.path.join(work, "flow.pdf")
    r = run([tool, "svg", os.path.join(work, "flow.svg"), "--pdf", out])
    check(r.returncode == 0, "svg --pdf succeeds: " + r.stdout + r.stderr)
    info = run(["pdfinfo", out]).stdout
    check("Page size:       150 x 90 pts" in info, "page of the drawing's size: " + info)
    check(image_rows(out) == [], "no images in a flowchart")
    check(near(pixel(out, 40, 25), (255, 0, 0)), "first box red")
    check(near(pixel(out, 160, 25), (0, 0, 255)), "second box blue")
    check(near(pixel(out, 100, 100), (0, 255, 0)), "third box green")
    check(near(pixel(out, 100, 60), (255, 255, 255)), "between the boxes white")

    # A nested raster is one image.
    out = os.path.join(work, "nested.pdf")
    r = run([tool, "svg", os.path.join(work, "nested.svg"), "--pdf", out])
    check(r.returncode == 0, "nested raster draws: " + r.stdout + r.stderr)
    check(len(image_rows(out)) == 1, "one image for the nested raster")
    check(near(pixel(out, 5, 10), (255, 0, 0)) and near(pixel(out, 35, 10), (0, 0, 255)),
          "the raster's pixels stretched over its box")

    # A filtered element is one image with its soft mask, four pixels a point.
    with open(os.path.join(work, "shadowed.svg"), "w") as f:
        f.write(SHADOWED)
    out = os.path.join(work, "shadowed.pdf")
    r = run([tool, "svg", os.path.join(work, "shadowed.svg"), "--pdf", out])
    check(r.returncode == 0, "filtered drawing draws: " + r.stdout + r.stderr)
    rows = [row.split() for row in image_rows(out)]
    check([row[2:5] for row in rows] == [["image", "240", "180"], ["smask", "240", "180"]],
          "one image with its mask at 4x the 60 x 45 pt region: " + repr(rows))
    if shutil.which("qpdf"):
        check(run(["qpdf", "--check", out]).returncode == 0, "the filtered file is sound")
    check(near(pixel(out, 20, 20), (255, 0, 0)), "the box over its shadow")
    check(near(pixel(out, 55, 45), (0, 0, 128)), "the shadow below and right")
    check(near(pixel(out, 5, 55), (255, 255, 255)), "nothing outside")

    # A filter's raster image, decoded, in `svg --pdf` and in a compiled document.
    with open(os.path.join(work, "imaged.svg"), "w") as f:
        f.write(IMAGED)
    out = os.path.join(work, "imaged.pdf")
    r = run([tool, "svg", os.path.join(work, "imaged.svg"), "--pdf", out])
    check(r.returncode == 0, "filter image draws: " + r.stdout + r.stderr)
    check(near(pixel(out, 3, 10), (255, 0, 0)) and near(pixel(out, 37, 10), (0, 0, 255)),
          "the filter's raster stretched over its region")
    with open(os.path.join(work, "imaged.mrv"), "w") as f:
        f.write('#set page(width: 30pt, height: 15pt, margin: 0pt)\n'
                '#image("imaged.svg", width: 30pt)\n')
    out = os.path.join(work, "imaged_doc.pdf")
    r = run([tool, "compile", os.path.join(work, "imaged.mrv"), "-o", out])
    check(r.returncode == 0, "compile with a filter image: " + r.stdout + r.stderr)
    check(near(pixel(out, 3, 10), (255, 0, 0)) and near(pixel(out, 37, 10), (0, 0, 255)),
          "the filter's raster in the page")

    # A broken drawing: its error, no file.
    out = os.path.join(work, "broken.pdf")
    r = run([tool, "svg", os.path.join(work, "broken.svg"), "--pdf", out])
    check(r.returncode == 1 and "error" in r.stdout, "broken drawing fails: " + r.stdout)
    check(not os.path.exists(out), "no file for a broken drawing")

    # Inside a document: the drawing at the size the layout gives it, still vectors.
    with open(os.path.join(work, "doc.mrv"), "w") as f:
        f.write('#set page(width: 200pt, height: 120pt, margin: 0pt)\n'
                '#image("flow.svg", width: 150pt)\n#image("nested.svg", width: 30pt)\n')
    out = os.path.join(work, "doc.pdf")
    r = run([tool, "compile", os.path.join(work, "doc.mrv"), "-o", out])
    check(r.returncode == 0, "compile with SVG images: " + r.stdout + r.stderr)
    check(len(image_rows(out)) == 1, "only the nested raster is an image")
    check(near(pixel(out, 40, 25), (255, 0, 0)), "the drawing's first box in the page")

    if failures:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
