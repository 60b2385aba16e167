#!/usr/bin/env python3
"""`morvane-dev compile FILE -o OUT.pdf` as a user runs it: a small document becomes a PDF
that qpdf accepts and poppler reads back (text, fonts, named destinations, pages), and
every failure prints its error and leaves no file behind.

usage: compile_pdf.py MORVANE_DEV WORK_DIR JPEG_FIXTURE
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

FONT_DIRS = ["/usr/share/fonts/opentype/inter", "/usr/share/fonts/truetype/dejavu"]

DOCUMENT = """#set page(width: 300pt, height: 200pt, numbering: "1")
= Introduction <intro>
Hello "world", this is an office file with *strong* and _emphasis_.

- one
- two

+ first
+ second

#image("dot.png", width: 20pt)
#pagebreak()
Second page.
#pagebreak()
Third page.
"""


def png(path, width=2, height=2):
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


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
    tool, work, jpeg = sys.argv[1], sys.argv[2], sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    missing = [t for t in ("qpdf", "pdftotext", "pdffonts", "pdfinfo") if shutil.which(t) is None]
    if missing or not all(os.path.isdir(d) for d in FONT_DIRS):
        print("skipped: needs qpdf, poppler-utils, fonts-inter and fonts-dejavu-core")
        print("0 passed, 0 failed, 1 skipped")
        return 0
    fonts = [a for d in FONT_DIRS for a in ("--font-path", d)]
    png(os.path.join(work, "dot.png"))
    doc = os.path.join(work, "doc.mrv")
    with open(doc, "w") as f:
        f.write(DOCUMENT)
    c = Checks()

    def compile_(source, out, *extra):
        return subprocess.run([tool, "compile", source, "-o", out, "--root", work, *fonts, *extra],
                              capture_output=True, text=True, timeout=300)

    def read(*cmd):
        return subprocess.run(list(cmd), capture_output=True, text=True, timeout=120).stdout

    out = os.path.join(work, "out.pdf")
    r = compile_(doc, out, "--document-id", "doc-1", "--creation-time", "2024-05-06T07:08:09+02:00")
    c.check("compiles", r.returncode == 0 and os.path.exists(out), r.stdout + r.stderr)
    if r.returncode == 0:
        c.check("no note on stderr", r.stderr == "", r.stderr)
        check = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
        c.check("qpdf --check", check.returncode == 0, check.stdout + check.stderr)
        text = " ".join(read("pdftotext", out, "-").split())
        for want in ["Introduction", "\u201cworld\u201d", "office", "\u2022 one", "1. first",
                     "Second page.", "Third page."]:
            c.check(f"text has {want!r}", want in text, text)
        fonts_out = read("pdffonts", out)
        rows = [l for l in fonts_out.splitlines()[2:] if l.strip()]
        c.check("fonts embedded, subset, mapped",
                rows and all(re.search(r"\byes\s+yes\s+yes\b", l) for l in rows), fonts_out)
        dests = read("pdfinfo", "-dests", out)
        c.check("named destination", '"intro"' in dests, dests)
        info = read("pdfinfo", "-isodates", out)
        c.check("three pages", re.search(r"Pages:\s+3\n", info) is not None, info)
        c.check("creation date with offset", "2024-05-06T07:08:09+02" in info, info)
        c.check("tagged", re.search(r"Tagged:\s+yes", info) is not None, info)
        tree = read("pdfinfo", "-struct-text", out)
        # Text runs split where the shaper split them; the elements are what matters.
        parts = ['Document\n  H1 "Introduction" (block)\n    "Introduction"\n  P (block)\n',
                 '    Span (inline)\n      "strong"\n',
                 '    Span (inline)\n      "emphasis"\n',
                 '  L (block):\n     /ListNumbering /Circle\n    LI (block)\n      Lbl (block)\n'
                 '        "\u2022"\n'
                 '      LBody (block)\n        "one"\n',
                 '      Lbl (block)\n        "1."\n      LBody (block)\n        "first"\n']
        c.check("structure tree", tree.startswith(parts[0]) and all(p in tree for p in parts), tree)
        # The page numbers are footers, artifacts outside the tree.
        c.check("page numbers are artifacts", '"1"' not in tree, tree)

    # A page range needs --untagged; with it, only those pages.
    part = os.path.join(work, "part.pdf")
    r = compile_(doc, part, "--pages", "2-3")
    c.check("range needs untagged", r.returncode == 1 and not os.path.exists(part)
            and "cannot enable tagged PDF and export a page range" in r.stdout, r.stdout + r.stderr)
    r = compile_(doc, part, "--pages", "2-3", "--untagged")
    c.check("range exported", r.returncode == 0, r.stdout + r.stderr)
    if r.returncode == 0:
        info = read("pdfinfo", part)
        c.check("two pages", re.search(r"Pages:\s+2\n", info) is not None, info)
        c.check("first page left out", "Introduction" not in read("pdftotext", part, "-"))
        c.check("untagged", re.search(r"Tagged:\s+no", info) is not None, info)
        with open(part, "rb") as f:
            c.check("no structure tree", b"StructTreeRoot" not in f.read())

    # A table built from a CSV file: every cell on its row, in order, quoted commas kept.
    with open(os.path.join(work, "stock.csv"), "w", encoding="utf-8") as f:
        f.write('item,count,place\nbolts,120,"shelf 3, left"\ncaf\u00e9 filters,8,kitchen\nwashers,3500,bin\n')
    table_doc = os.path.join(work, "table.mrv")
    with open(table_doc, "w") as f:
        f.write('#set page(width: 400pt, height: 300pt)\n'
                '#let rows = csv("stock.csv")\n'
                '#table(columns: 3, ..rows.flatten())\n')
    table_pdf = os.path.join(work, "table.pdf")
    r = compile_(table_doc, table_pdf)
    c.check("csv table compiles", r.returncode == 0, r.stdout + r.stderr)
    if r.returncode == 0:
        lines = [" ".join(l.split()) for l in read("pdftotext", "-layout", table_pdf, "-").splitlines()
                 if l.strip()]
        for row in (["item", "count", "place"], ["bolts", "120", "shelf 3, left"],
                    ["caf\u00e9 filters", "8", "kitchen"], ["washers", "3500", "bin"]):
            c.check(f"table row {row[0]!r}", " ".join(row) in lines, lines)
        c.check("table rows in order", [l.split()[0] for l in lines] == ["item", "bolts", "caf\u00e9", "washers"],
                lines)

    # Failures: printed as errors, nothing written.
    bad = os.path.join(work, "bad.mrv")
    with open(bad, "w") as f:
        f.write("#let x = (1 +\n")
    failed = os.path.join(work, "failed.pdf")
    r = compile_(bad, failed)
    c.check("syntax error", r.returncode == 1 and "error:" in r.stdout and not os.path.exists(failed),
            r.stdout + r.stderr)
    with open(jpeg, "rb") as f:
        data = f.read()
    with open(os.path.join(work, "cut.jpg"), "wb") as f:
        f.write(data[: len(data) // 3])
    cut = os.path.join(work, "cut.mrv")
    with open(cut, "w") as f:
        f.write('#image("cut.jpg", width: 20pt)\n')
    r = compile_(cut, failed)
    c.check("truncated JPEG", r.returncode == 1 and "error: failed to" in r.stdout
            and not os.path.exists(failed), r.stdout + r.stderr)
    if shutil.which("convert") and shutil.which("exiftool") and shutil.which("pdftoppm"):
        # A CMYK JPEG without a profile (stored inverted, as ImageMagick writes them) is
        # passed through in the CMYK profile and shows its colour.
        subprocess.run(["convert", "-size", "8x8", "xc:red", "-colorspace", "CMYK",
                        os.path.join(work, "cmyk.jpg")], check=True)
        src = os.path.join(work, "cmyk.mrv")
        with open(src, "w") as f:
            f.write('#set page(width: 20pt, height: 20pt, margin: 0pt)\n'
                    '#image("cmyk.jpg", width: 20pt)\n')
        cmyk_pdf = os.path.join(work, "cmyk.pdf")
        r = compile_(src, cmyk_pdf)
        c.check("CMYK JPEG compiles", r.returncode == 0, r.stdout + r.stderr)
        if r.returncode == 0:
            images = subprocess.run(["pdfimages", "-list", cmyk_pdf], capture_output=True,
                                    text=True).stdout.splitlines()
            c.check("CMYK JPEG passed through in an ICC space of four inks",
                    len(images) == 3 and images[2].split()[5:9] == ["icc", "4", "8", "jpeg"], images)
            root = os.path.join(work, "cmyk")
            subprocess.run(["pdftoppm", "-r", "72", "-singlefile", cmyk_pdf, root], check=True)
            with open(root + ".ppm", "rb") as f:
                header = f.read().split(b"\n", 3)
            w = int(header[1].split()[0])
            red = tuple(header[3][(10 * w + 10) * 3:(10 * w + 10) * 3 + 3])
            c.check("CMYK JPEG shows red", red[0] > 200 and red[1] < 80 and red[2] < 80, red)
        # Red left, blue right, stored turned: EXIF 6 shows it upright, red on top.
        turned = os.path.join(work, "turned.jpg")
        subprocess.run(["convert", "-size", "8x8", "xc:red", "-size", "8x8", "xc:blue", "+append",
                        "-quality", "95", turned], check=True)
        subprocess.run(["exiftool", "-q", "-q", "-n", "-overwrite_original", "-Orientation=6",
                        turned], check=True)
        src = os.path.join(work, "turned.mrv")
        with open(src, "w") as f:
            f.write('#set page(width: 40pt, height: 80pt, margin: 0pt)\n'
                    '#image("turned.jpg", width: 40pt)\n')
        pdf_path = os.path.join(work, "turned.pdf")
        r = compile_(src, pdf_path)
        c.check("EXIF 6 JPEG compiles", r.returncode == 0, r.stdout + r.stderr)
        if r.returncode == 0:
            root = os.path.join(work, "turned")
            subprocess.run(["pdftoppm", "-r", "72", "-singlefile", pdf_path, root], check=True)
            with open(root + ".ppm", "rb") as f:
                ppm = f.read()
            header = ppm.split(b"\n", 3)
            w, h = map(int, header[1].split())
            pixels = header[3]
            def at(x, y):
                return tuple(pixels[(y * w + x) * 3:(y * w + x) * 3 + 3])
            top, bottom = at(w // 2, h // 4), at(w // 2, 3 * h // 4)
            c.check("EXIF 6 upright", top[0] > 200 and top[2] < 80 and bottom[2] > 200
                    and bottom[0] < 80, f"{w}x{h} top {top} bottom {bottom}")
    if os.path.exists(out):
        # A damaged PDF image: a result (the reader repairs what it can) or a clear error,
        # and a file only with a result.
        with open(out, "rb") as f:
            whole = f.read()
        for name, data in (("cut.pdf", whole[: len(whole) * 2 // 3]),
                           ("noxref.pdf", whole.replace(b"xref", b"xxxx").replace(b"startxref", b"x"))):
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
            src = os.path.join(work, name + ".mrv")
            with open(src, "w") as f:
                f.write(f'#image("{name}", width: 40pt)\n')
            target = os.path.join(work, name + ".out.pdf")
            r = compile_(src, target)
            ok = (r.returncode == 0 and os.path.exists(target)) or (
                r.returncode == 1 and "error:" in r.stdout and not os.path.exists(target))
            c.check(f"damaged PDF image {name}", ok, r.stdout + r.stderr)
            if r.returncode == 0:
                check = subprocess.run(["qpdf", "--check", target], capture_output=True, text=True)
                c.check(f"damaged PDF image {name} gives a valid file", check.returncode == 0,
                        check.stdout)
    for args in (["--creation-time", "yesterday"], ["--pages", "0"], ["--pages", "3-1"]):
        r = compile_(doc, failed, *args)
        c.check(f"bad option {args}", r.returncode == 2 and not os.path.exists(failed), r.stderr)
    r = subprocess.run([tool, "compile", doc, "--frames", "--untagged"], capture_output=True, text=True)
    c.check("export options need -o", r.returncode == 2, r.stderr)
    leftovers = [n for n in os.listdir(work) if n.endswith(".part")]
    c.check("no partial files", not leftovers, leftovers)

    print(f"{c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
