#!/usr/bin/env python3
"""`morvane-dev compile FILE -o OUT.pdf` of CMYK and spot colours as a printer gets them:
ghostscript's separations (tiffsep) carry each ink on its own plate, qpdf's JSON names no
device colour space outside an Alternate, and poppler shows a CMYK fill as transicc
converts it through the engine's profile. Nothing is said about sRGB stand-ins.

usage: colour_plates.py MORVANE_DEV WORK_DIR CMYK_PROFILE DEVICE_SPACES_SCRIPT
Exits 77 (skipped) when ghostscript, qpdf, poppler or transicc is missing.
"""

import os
import shutil
import struct
import subprocess
import sys

FONT_DIR = "/usr/share/fonts/truetype/dejavu"

# One 20pt square per ink along the top; below them, 20pt each, a spot gradient from 0 to 100% and a
# CMYK one from cyan to yellow.
DOCUMENT = """#set page(width: 120pt, height: 100pt, margin: 0pt)
#set text(font: "DejaVu Sans", size: 8pt)
#set block(spacing: 0pt)
#let orange = color.spot("Morvane Orange", cmyk(0%, 50%, 100%, 0%))
#let every = color.spot("all", luma(0%))
#let nothing = color.spot(none, luma(0%))
#let sq(fill) = rect(width: 20pt, height: 20pt, inset: 0pt, stroke: none, fill: fill)
#stack(dir: ltr, sq(cmyk(0%, 100%, 0%, 0%)), sq(cmyk(20%, 40%, 60%, 10%)),
  sq(orange.tint(50%)), sq(every.tint(100%)), sq(nothing.tint(100%)))
#rect(width: 120pt, height: 20pt, inset: 0pt, stroke: none,
  fill: gradient.linear(orange.tint(0%), orange.tint(100%), space: orange))
#rect(width: 120pt, height: 20pt, inset: 0pt, stroke: none,
  fill: gradient.linear(cmyk(100%, 0%, 0%, 0%), cmyk(0%, 0%, 100%, 0%), space: cmyk))
#text(fill: cmyk(0%, 0%, 0%, 100%))[Key]
"""

PLATES = ["Cyan", "Magenta", "Yellow", "Black", "Morvane Orange"]
# The ink (0-255) of each plate at the middle of each square, in the order above.
SQUARES = [
    ("CMYK magenta", [0, 255, 0, 0, 0]),
    ("CMYK of every ink", [51, 102, 153, 26, 0]),
    ("the spot at 50%", [0, 0, 0, 0, 128]),
    ("all", [255, 255, 255, 255, 255]),
    ("none", [0, 0, 0, 0, 0]),
]


def plate(path):
    """An uncompressed 8-bit TIFF as tiffsep writes a separation: (width, pixels)."""
    with open(path, "rb") as f:
        d = f.read()
    e = "<" if d[:2] == b"II" else ">"
    ifd = struct.unpack(e + "I", d[4:8])[0]
    count = struct.unpack(e + "H", d[ifd:ifd + 2])[0]
    tags = {}
    for i in range(count):
        tag, kind, n, value = struct.unpack(e + "HHII", d[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
        if kind == 3 and n == 1:
            value = value & 0xFFFF if e == "<" else value >> 16
        tags[tag] = (n, value)
    width = tags[256][1]
    n, offset = tags[273]
    if n > 1:
        offset = struct.unpack(e + "I", d[offset:offset + 4])[0]
    return width, d[offset:]


def main():
    tool, work, profile, device_spaces = sys.argv[1:5]
    if any(shutil.which(t) is None for t in ("gs", "qpdf", "pdftoppm", "pdfinfo", "transicc")) \
            or not os.path.isdir(FONT_DIR):
        print("skipped: needs ghostscript, qpdf, poppler-utils, liblcms2-utils, fonts-dejavu-core")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    source = os.path.join(work, "colours.mrv")
    with open(source, "w") as f:
        f.write(DOCUMENT)
    pdf = os.path.join(work, "colours.pdf")
    r = subprocess.run([tool, "compile", source, "-o", pdf, "--font-path", FONT_DIR],
                       capture_output=True, text=True, timeout=300)
    failed = []
    checked = []

    def check(name, ok, detail=""):
        checked.append(name)
        if not ok:
            failed.append(name)
            print(f"FAIL {name}: {detail}")

    check("compiles without a word", r.returncode == 0 and not r.stdout and not r.stderr,
          r.stdout + r.stderr)
    if r.returncode != 0:
        return 1

    # Without colour management, so that the plates carry the inks as written.
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffsep", "-r72",
                    "-sCompression=none", "-dUseFastColor=true",
                    "-sOutputFile=" + os.path.join(work, "p.tif"), pdf], check=True)
    plates = {}
    for name in PLATES:
        path = os.path.join(work, f"p({name}).tif")
        check(f"a plate for {name}", os.path.exists(path))
        if os.path.exists(path):
            plates[name] = plate(path)
    for i, (what, inks) in enumerate(SQUARES):
        for name, ink in zip(PLATES, inks):
            if name not in plates:
                continue
            width, px = plates[name]
            got = 255 - px[10 * width + 20 * i + 10]
            check(f"{what} on {name}", abs(got - ink) <= 2, f"{got}, not {ink}")
    if "Morvane Orange" in plates:
        width, px = plates["Morvane Orange"]
        tints = [255 - px[30 * width + x] for x in (6, 60, 114)]
        check("the spot gradient rises on its plate", tints[0] < 20 < tints[1] < tints[2] - 20
              and tints[2] > 230, tints)
        width, px = plates["Magenta"]
        check("the spot gradient leaves the process plates", 255 - px[30 * width + 60] == 0)

    if all(n in plates for n in ("Cyan", "Yellow")):
        # Mixed in CMYK: half of each ink in the middle, not a detour through RGB.
        middle = [255 - plates[n][1][50 * plates[n][0] + 60] for n in ("Cyan", "Magenta", "Yellow")]
        check("the CMYK gradient mixes its inks", abs(middle[0] - 128) <= 8 and middle[1] == 0
              and abs(middle[2] - 128) <= 8, middle)

    r = subprocess.run([sys.executable, device_spaces, pdf], capture_output=True, text=True)
    check("no device space outside an Alternate", r.returncode == 0, r.stdout + r.stderr)

    root = os.path.join(work, "page")
    subprocess.run(["pdftoppm", "-r", "72", "-singlefile", pdf, root], check=True)
    with open(root + ".ppm", "rb") as f:
        header = f.read().split(b"\n", 3)
    width = int(header[1].split()[0])
    shown = list(header[3][(10 * width + 30) * 3:(10 * width + 30) * 3 + 3])
    t = subprocess.run(["transicc", "-i", profile, "-o", "*sRGB", "-n", "-t0"],
                       input=f"{51 * 100 / 255} {102 * 100 / 255} {153 * 100 / 255} {26 * 100 / 255}\n",
                       capture_output=True, text=True)
    expected = [round(float(v)) for v in t.stdout.strip().split("\n")[-1].split()[:3]]
    check("a CMYK fill shows as the profile converts it",
          all(abs(a - b) <= 2 for a, b in zip(shown, expected)), f"{shown} against {expected}")
    r = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
    check("one page", "Pages:           1" in r.stdout, r.stdout)
    print(f"{len(checked) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
