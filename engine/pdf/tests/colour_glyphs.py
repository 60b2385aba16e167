#!/usr/bin/env python3
"""Colour glyphs drawn by `morvane-dev compile -o`: the fixture faces of colour_fonts.py
(a paint graph per COLR paint kind, sbix strikes, SVG documents) and Noto Color Emoji
(CBDT) on pages that qpdf accepts, whose pixels (poppler, 72 dpi) show each glyph's
colours where its paints put them, and whose text comes back from pdftotext. Faces with
cut colour tables give a PDF or a clear refusal, never a crash.

usage: colour_glyphs.py MORVANE_DEV WORK_DIR
Exits 77 (skipped) when fontTools or the poppler and qpdf tools are missing.
"""

import os
import shutil
import subprocess
import sys

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
EMOJI = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
TEAL = (0, 160, 160)
WHITE = (255, 255, 255)
SIZE = 40  # points, one point a pixel at 72 dpi
CELL = 100  # points between cells

RED, GREEN, BLUE, BLACK = (255, 0, 0), (0, 128, 0), (0, 0, 255), (0, 0, 0)


def near(c, want, tol=40):
    return all(abs(a - b) <= tol for a, b in zip(c, want))


def redder(c):
    return c[0] > c[2] + 60


def bluer(c):
    return c[2] > c[0] + 60


# Per glyph of the paint face: (u, v) in its square (0..1 left to right, bottom to top)
# and what the pixel there must satisfy.
PAINT_CASES = {
    "A": [((0.5, 0.5), RED)],
    "B": [((0.1, 0.5), redder), ((0.9, 0.5), bluer)],
    "C": [((0.5, 0.5), redder), ((0.04, 0.04), BLUE)],
    "D": [((0.95, 0.55), redder), ((0.95, 0.45), bluer), ((0.5, 0.95), redder)],
    "E": [((0.75, 0.75), GREEN), ((0.25, 0.25), WHITE)],
    "F": [((0.75, 0.5), BLUE), ((0.25, 0.5), WHITE)],
    "G": [((0.5, 0.25), RED), ((0.5, 0.75), WHITE)],
    "H": [((0.5, 0.5), GREEN), ((0.1, 0.1), WHITE)],
    "I": [((0.19, 0.25), BLUE), ((0.75, 0.75), WHITE)],
    "J": [((0.5, 0.5), RED), ((0.1, 0.1), WHITE)],
    "K": [((0.5, 0.25), GREEN), ((0.5, 0.75), WHITE)],
    "L": [((0.5, 0.5), BLUE)],
    "M": [((0.5, 0.5), BLACK)],
    "N": [((0.5, 0.5), BLUE), ((0.5, 0.1), GREEN)],
    "O": [((0.5, 0.5), RED)],
    "P": [((0.5, 0.5), WHITE)],
    "Q": [((0.5, 0.5), WHITE)],
    "R": [((0.5, 0.5), TEAL)],
    # Period 200 units from x 100: at 340 a repeat starts red again, a reflection runs
    # back to red by 460; padding would be blue at both.
    "S": [((0.3, 0.5), redder), ((0.23, 0.5), bluer)],
    "T": [((0.3, 0.5), bluer), ((0.45, 0.5), redder)],
    "U": [((0.5, 0.5), TEAL)],
    "V": [((0.5, 0.5), BLUE)],
    "W": [((0.1, 0.5), redder), ((0.9, 0.5), bluer)],
    "X": [((0.75, 0.5), RED), ((0.25, 0.5), WHITE)],
    "Y": [((0.75, 0.75), BLUE), ((0.25, 0.25), WHITE)],
    "Z": [((0.5, 0.5), RED), ((0.5, 0.1), BLUE)],
    "a": [((0.05, 0.5), (242, 6, 19)), ((0.95, 0.5), (128, 121, 248))],
}
SBIX_CASES = {"r": [((0.5, 0.5), RED)], "b": [((0.5, 0.5), BLUE)], "x": [((0.5, 0.5), WHITE)]}
SVG_CASES = {"r": [((0.5, 0.5), RED)], "g": [((0.1, 0.5), redder), ((0.9, 0.5), bluer)]}

FAMILIES = {"paint": "Paint Test", "sbix": "Sbix Test", "svg": "Svg Test"}


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kw)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]


def pixel(img, x, y):
    w, _, px = img
    i = (y * w + x) * 3
    return tuple(px[i:i + 3])


def compile_doc(dev, work, name, source, fonts):
    mrv = os.path.join(work, name + ".mrv")
    pdf = os.path.join(work, name + ".pdf")
    with open(mrv, "w", encoding="utf-8") as f:
        f.write(source)
    r = run([dev, "compile", mrv, "-o", pdf, "--font-path", fonts])
    return r, pdf


def check_pdf(pdf, failures, what):
    r = run(["qpdf", "--check", pdf])
    if r.returncode != 0:
        failures.append(f"{what}: qpdf --check: {r.stdout[-300:]} {r.stderr[-300:]}")


def render(pdf, work, name):
    base = os.path.join(work, name)
    run(["pdftoppm", "-r", "72", "-singlefile", pdf, base])
    return read_ppm(base + ".ppm")


def cells_document(cases, family):
    """Each case in its own cell: the plain outline glyph "0" then the colour glyph, so
    the plain glyph's teal square says where the colour glyph's square stands."""
    out = [f"#set page(width: {CELL * 6}pt, height: {CELL * 5}pt, margin: 0pt)",
           f'#set text(font: "{family}", size: {SIZE}pt, fill: rgb{TEAL})']
    for i, letter in enumerate(cases):
        x, y = (i % 6) * CELL, (i // 6) * CELL
        out.append(f"#place(dx: {x + 5}pt, dy: {y + 5}pt)[0{letter}]")
    return "\n".join(out) + "\n"


def teal_box(img, x0, y0):
    """The plain glyph's square: the teal left of the gap before the colour glyph, which
    may be teal too."""
    cols = [x for x in range(x0, x0 + CELL)
            if any(near(pixel(img, x, y), TEAL, 20) for y in range(y0, y0 + CELL))]
    if not cols:
        return None
    right = cols[0]
    while right + 1 in cols:
        right += 1
    ys = [y for y in range(y0, y0 + CELL) if near(pixel(img, cols[0] + 1, y), TEAL, 20)]
    return cols[0], min(ys), right, max(ys)


def check_cells(img, cases, failures, what):
    for i, (letter, probes) in enumerate(cases.items()):
        x, y = (i % 6) * CELL, (i // 6) * CELL
        box = teal_box(img, x, y)
        if box is None:
            failures.append(f"{what} {letter}: no plain glyph in its cell")
            continue
        bx0, by0, bx1, by1 = box
        # The colour glyph's square is one advance (an em) to the right.
        for (u, v), want in probes:
            px = int(bx0 + SIZE + u * (bx1 - bx0))
            py = int(by1 - v * (by1 - by0))
            c = pixel(img, px, py)
            ok = want(c) if callable(want) else near(c, want)
            if not ok:
                failures.append(f"{what} {letter} at {(u, v)}: {c}, wanted {getattr(want, '__name__', want)}")


def text_of(pdf):
    return run(["pdftotext", pdf, "-"]).stdout


def fixture_pages(dev, work, fonts, failures):
    for face, cases in (("paint", PAINT_CASES), ("sbix", SBIX_CASES), ("svg", SVG_CASES)):
        r, pdf = compile_doc(dev, work, face, cells_document(cases, FAMILIES[face]), fonts)
        if r.returncode != 0:
            failures.append(f"{face}: compile failed: {r.stderr[-500:]}")
            continue
        check_pdf(pdf, failures, face)
        check_cells(render(pdf, work, face), cases, failures, face)
        text = text_of(pdf).replace("\n", "").replace("\x0c", "")
        for letter in cases:
            if "0" + letter not in text:
                failures.append(f"{face}: text of {letter!r} not given back: {text!r}")


def emoji_page(dev, work, failures):
    if not os.path.exists(EMOJI):
        print("Noto Color Emoji is missing: its cases skipped")
        return
    fonts = os.path.join(work, "emoji-fonts")
    os.makedirs(fonts, exist_ok=True)
    shutil.copy(EMOJI, fonts)
    emoji = ["\U0001F600", "\U0001F469\u200D\U0001F469\u200D\U0001F467", "\U0001F1EB\U0001F1F7",
             "\U0001F389"]
    src = ["#set page(width: 400pt, height: 80pt, margin: 10pt)",
           '#set text(font: "Noto Color Emoji", size: 40pt)', " ".join(emoji)]
    r, pdf = compile_doc(dev, work, "emoji", "\n".join(src) + "\n", fonts)
    if r.returncode != 0:
        failures.append(f"emoji: compile failed: {r.stderr[-500:]}")
        return
    check_pdf(pdf, failures, "emoji")
    fonts_out = run(["pdffonts", pdf]).stdout
    if "Type 3" not in fonts_out:
        failures.append(f"emoji: no Type 3 font: {fonts_out}")
    text = text_of(pdf)
    for e in emoji:
        if e not in text:
            failures.append(f"emoji: {e!r} not given back: {text!r}")
    img = render(pdf, work, "emoji")
    w, h, _ = img
    # Colour, not a mask in the text's black: yellow of the face, blue and red of the flag.
    seen = {"yellow": False, "blue": False, "red": False}
    for y in range(h):
        for x in range(w):
            r_, g, b = pixel(img, x, y)
            seen["yellow"] |= r_ > 200 and g > 150 and b < 80
            seen["blue"] |= b > 120 and r_ < 60
            seen["red"] |= r_ > 180 and g < 80 and b < 80
    for colour, found in seen.items():
        if not found:
            failures.append(f"emoji: no {colour} pixel on the page")


def cut_tables(work, fonts, failures, dev):
    """Faces with one colour table cut short (and a CPAL cut), each used on a page: a PDF
    that qpdf accepts, or a refusal naming the font."""
    from fontTools.ttLib import TTFont
    from fontTools.ttLib.tables.DefaultTable import DefaultTable
    cases = [("paint.ttf", "Paint Test", "COLR", "ABDMNZ"), ("paint.ttf", "Paint Test", "CPAL", "AN"),
             ("sbix.ttf", "Sbix Test", "sbix", "rbx"), ("svg.ttf", "Svg Test", "SVG ", "rg")]
    if os.path.exists(EMOJI):
        cases += [(EMOJI, "Noto Color Emoji", "CBDT", "\U0001F600\U0001F389"),
                  (EMOJI, "Noto Color Emoji", "CBLC", "\U0001F600\U0001F389")]
    for path, family, tag, text in cases:
        full = path if os.path.isabs(path) else os.path.join(fonts, path)
        raw = TTFont(full, lazy=True).reader[tag]
        for keep in (len(raw) // 2, 40, 3):
            font = TTFont(full)
            t = DefaultTable(tag)
            t.data = raw[:keep]
            font[tag] = t
            name = f"cut-{tag.strip()}-{keep}"
            d = os.path.join(work, name)
            os.makedirs(d, exist_ok=True)
            font.save(os.path.join(d, "face.ttf"))
            src = (f'#set text(font: "{family}", size: 20pt)\n{text}\n')
            r, pdf = compile_doc(dev, work, name, src, d)
            said = r.stdout + r.stderr
            if r.returncode < 0 or (r.returncode != 0 and "failed to process font" not in said):
                failures.append(f"{name}: rc {r.returncode}: {said[-400:]}")
            elif r.returncode == 0:
                check_pdf(pdf, failures, name)


def main():
    dev, work = sys.argv[1], sys.argv[2]
    for tool in ("qpdf", "pdftoppm", "pdftotext", "pdffonts"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing")
            return SKIP
    try:
        import fontTools  # noqa: F401
    except ImportError:
        print("fontTools is missing")
        return SKIP
    shutil.rmtree(work, ignore_errors=True)
    fonts = os.path.join(work, "fonts")
    os.makedirs(fonts)
    r = run([sys.executable, os.path.join(HERE, "colour_fonts.py"), fonts])
    if r.returncode != 0:
        print(r.stderr)
        return 1
    failures = []
    fixture_pages(dev, work, fonts, failures)
    emoji_page(dev, work, failures)
    cut_tables(work, fonts, failures, dev)
    for f in failures:
        print("FAIL:", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
