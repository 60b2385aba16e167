#!/usr/bin/env python3
"""References, footnotes, outlines and bookmarks as a reader meets them: small documents
compiled with `morvane-dev compile -o`, their text and word boxes read back by poppler and
their bookmarks by qpdf.

usage: notes_pdf.py MORVANE_DEV WORK_DIR
"""

import json
import os
import re
import shutil
import subprocess
import sys

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
PAGE = '#set page(width: 300pt, height: 200pt, margin: 20pt, numbering: "1")\n'


def run(tool, work, name, source):
    src = os.path.join(work, name + ".mrv")
    out = os.path.join(work, name + ".pdf")
    with open(src, "w") as f:
        f.write(source)
    r = subprocess.run([tool, "compile", src, "-o", out, "--font-path", FONT_DIR],
                       capture_output=True, text=True, timeout=600)
    return r, out


def text(pdf):
    return subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                          text=True).stdout


def words(pdf):
    """(page, word, x, y) of every word, y from the top."""
    html = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True,
                          text=True).stdout
    out, page = [], 0
    for line in html.splitlines():
        if "<page " in line:
            page += 1
        m = re.search(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)<', line)
        if m:
            out.append((page, m.group(3), float(m.group(1)), float(m.group(2))))
    return out


def outlines(pdf):
    r = subprocess.run(["qpdf", "--json", "--json-key=outlines", pdf], capture_output=True,
                       text=True)
    return json.loads(r.stdout)["outlines"]


def first(ws, word, page=None):
    for w in ws:
        if w[1] == word and (page is None or w[0] == page):
            return w
    return None


def main():
    tool, work = sys.argv[1], sys.argv[2]
    if not all(shutil.which(t) for t in ("pdftotext", "qpdf")) or not os.path.isdir(FONT_DIR):
        print("skipped: needs poppler-utils, qpdf and fonts-dejavu-core")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []

    def check(name, ok, detail=""):
        if not ok:
            failures.append(f"{name}: {detail}")

    # References: heading numbers trimmed, supplement none, a page reference on page 3.
    r, pdf = run(tool, work, "refs", PAGE + '#set heading(numbering: "1.1.")\n= A\n== B <b>\n'
                 '@b, #ref(<b>, supplement: none), #ref(<b>, supplement: [Chapter]).\n'
                 '#pagebreak()\n#pagebreak()\nX <x> #ref(<x>, form: "page")\n')
    t = text(pdf)
    check("ref text", "Section 1.1, 1.1, Chapter 1.1." in t.replace("\u00a0", " "), t)
    check("ref page", re.search(r"page.3", t) is not None, t)

    # Footnotes: numbers in order, a label body repeats a number without stepping, the
    # entries sit below the text under one separator, and "*" numbers with symbols.
    r, pdf = run(tool, work, "notes", PAGE + 'A#footnote[one] <f> B#footnote(<f>) <g> '
                 'C#footnote(<g>) D#footnote[two]\n')
    t = text(pdf)
    check("note markers", "A1 B1 C1 D2" in t, t)
    ws = words(pdf)
    one, two, a = first(ws, "one"), first(ws, "two"), first(ws, "A")
    check("note entries below", one and two and a and one[3] > a[3] + 100 and two[3] > one[3],
          str((a, one, two)))
    check("one entry per note", t.count("one") == 1, t)
    r, pdf = run(tool, work, "stars", PAGE + '#set footnote(numbering: "*")\n'
                 'A#footnote[one] B#footnote[two]\n')
    check("star numbering", "A* B†" in text(pdf), text(pdf))

    # The gap between entries follows `footnote.entry`'s set rule.
    def entry_gap(setting):
        _, p = run(tool, work, "gap", PAGE + setting + 'A#footnote[one] B#footnote[two]\n')
        w = words(p)
        return first(w, "two")[3] - first(w, "one")[3]
    normal, wide = entry_gap(""), entry_gap("#set footnote.entry(gap: 0.8em)\n")
    check("entry gap", abs((wide - normal) - 0.3 * 0.85 * 11) < 0.6, str((normal, wide)))

    # A note referenced in the last line of a full page moves that line to the next page.
    r, pdf = run(tool, work, "moves", '#set page(width: 300pt, height: 120pt, margin: 20pt)\n'
                 + "Line.\\\n" * 4 + "Last#footnote[A long note.]\n")
    ws = words(pdf)
    last, note = first(ws, "Last"), first(ws, "A")
    check("note moves line", last and note and last[0] == note[0] == 2, str((last, note)))

    # A note taller than a page continues on the pages after, every line kept; a
    # thousand notes on one line are all listed, in order.
    r, pdf = run(tool, work, "tall", '#set page(height: 200pt)\nA#footnote[#for i in range(200) '
                 '[Note line #i.\\ ]]\nB\n')
    t = text(pdf)
    check("tall note", t.count("Note line") == 200 and "Note line 199." in t, str(t.count("Note line")))
    r, pdf = run(tool, work, "many", '#for i in range(1000) [#footnote[n#i]]\n')
    # Each entry is its raised number, then its text.
    ws = [w[1] for w in words(pdf)]
    entries = {ws[k + 1]: ws[k] for k in range(len(ws) - 1) if ws[k + 1].startswith("n")}
    check("many notes", all(entries.get(f"n{i}") == str(i + 1) for i in (0, 499, 999)),
          str([(f"n{i}", entries.get(f"n{i}")) for i in (0, 499, 999)]))

    # Errors keep their wording and the compile fails.
    r, _ = run(tool, work, "cycle", 'A#footnote(<y>) <x> B#footnote(<x>) <y>\n')
    said = r.stdout + r.stderr
    check("cycle error", r.returncode != 0 and
          said.count("footnotes refer to each other in a cycle") == 1, said)

    # Floats: met in the upper half of a column they go to its top, later to its
    # bottom; one that does not fit heads the next page, and the one behind it follows.
    r, pdf = run(tool, work, "floats", PAGE + 'Start.\n#place(auto, float: true)[Upper]\n'
                 + "Line.\\\n" * 6 + '#place(auto, float: true)[Lower]\nAfter.\n'
                 '#place(auto, float: true, block(height: 150pt)[Tall])\n'
                 '#place(auto, float: true)[Behind]\nEnd.\n')
    ws = words(pdf)
    start, upper, lower = first(ws, "Start."), first(ws, "Upper"), first(ws, "Lower")
    check("float top", start and upper and upper[3] < start[3], str((start, upper)))
    check("float bottom", lower and start and lower[3] > first(ws, "After.")[3],
          str((lower, start)))
    tall, behind = first(ws, "Tall"), first(ws, "Behind")
    after = first(ws, "After.")
    check("queued float", tall and behind and after and tall[0] == after[0] + 1 and
          behind[0] >= tall[0] and tall[3] < 40, str((after, tall, behind)))

    # The outline: level-2 prefixes start where level-1 bodies start; bookmarks are
    # closed, titled with numbers and body, aimed 10 pt above the heading; the outline's
    # own title is not listed.
    r, pdf = run(tool, work, "toc", PAGE + '#set heading(numbering: "1.1")\n#outline()\n'
                 '#pagebreak()\n= Alpha\n== Intro\n== Beta\n')
    ws = words(pdf)
    alpha, sub = first(ws, "Alpha", 1), first(ws, "1.1", 1)
    check("auto indent", alpha and sub and abs(alpha[2] - sub[2]) < 0.5, str((alpha, sub)))
    items = outlines(pdf)
    titles = [(o["title"], [k["title"] for k in o["kids"]]) for o in items]
    check("bookmark titles", titles == [("1 Alpha", ["1.1 Intro", "1.2 Beta"])],
          str(titles))
    check("bookmarks closed", all(not o["open"] for o in items if o["kids"]), str(items))
    if titles and titles[-1][0] == "1 Alpha":
        dest = items[-1]["dest"]
        check("bookmark target", abs(dest[3] - (200 - 20 + 10)) < 0.01, str(dest))

    # An entry's prefix is measured as laid out, whichever way the entry is shown: the
    # built-in entry and one shown through `indented` put every word in the same place.
    toc = ('#outline()\n= Alpha\n== Intro\n=== Deep\n== Beta\n'
           + "".join("= Part\n" for _ in range(9)) + '== Last\n')
    for n, setting in enumerate([
            '#set heading(numbering: "1.1")',
            '#set heading(numbering: "I.a.1")\n#set text(font: "DejaVu Serif", size: 13pt, '
            'tracking: 0.4pt)',
            '#set heading(numbering: "1.1")\n#set par.line(numbering: "1")',
            '#set heading(numbering: "1.1")\n#show outline.entry: set text(size: 8pt)',
            '#set heading(numbering: "1.1")\n#show "1": set text(size: 20pt)']):
        laid = []
        for shown in ("", "#show outline.entry: it => it.indented(it.prefix(), it.inner())\n"):
            r, pdf = run(tool, work, f"prefix{n}", PAGE + setting + "\n" + shown + toc)
            laid.append([w for w in words(pdf) if w[0] == 1] if r.returncode == 0 else r.stderr)
        check(f"prefix measured {n}", laid[0] == laid[1] and len(laid[0]) > 20,
              str(laid[0][:12]) + " / " + str(laid[1][:12]))

    # Line numbers stand in the margin beside their lines: left of the text, flush towards
    # it; in two columns the second column's on the right; page scope restarts at 1.
    lines = "".join(f"Word{i}\\\n" for i in range(12))
    r, pdf = run(tool, work, "lines", '#set page(width: 300pt, height: 200pt, margin: 40pt)\n'
                 '#set par.line(numbering: "1")\n' + lines)
    ws = words(pdf)
    beside = []
    for i in range(12):
        w, n = first(ws, f"Word{i}"), first(ws, str(i + 1))
        beside.append(bool(w and n and n[0] == w[0] and 0 < n[2] < w[2] - 8 and
                           abs(n[3] - w[3]) < 1.5))
    check("line numbers beside", all(beside), str(beside))
    nine, ten = first(ws, "9"), first(ws, "10")
    check("line numbers flush", nine and ten and nine[2] > ten[2] + 3, str((nine, ten)))
    r, pdf = run(tool, work, "lines2", '#set page(width: 300pt, height: 120pt, margin: 40pt, '
                 'columns: 2)\n#set par.line(numbering: "1", numbering-scope: "page")\n' + lines)
    ws = words(pdf)
    first_col = [w for w in ws if w[0] == 1 and w[1].isdigit() and w[2] < 40]
    second_col = [w for w in ws if w[0] == 1 and w[1].isdigit() and w[2] > 260]
    check("second column numbers right", len(first_col) >= 2 and len(second_col) >= 2,
          str(ws[:30]))
    page2 = [w[1] for w in ws if w[0] == 2 and w[1].isdigit()]
    check("page scope restarts", page2[:1] == ["1"], str(page2))

    if failures:
        print("\n".join(failures))
        return 1
    print("notes_pdf: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
