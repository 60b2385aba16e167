#!/usr/bin/env python3
"""A 200-page document with 2,000 footnotes, a 1,000-heading outline and numbered lines,
compiled to PDF
by `morvane-dev compile -o`, against the same document without notes and outline, and
(when lualatex is there) against the two lualatex runs an equivalent document needs.
Whole processes, best of the runs.

With --floor, also the least this document could cost against the plain one: the plain
document taking three layout attempts as the notes document does (a contents block
that appears once headings are known, and a line reading the last heading's page),
with the notes document's own additions laid out as ordinary content: 2,000 entry
paragraphs in the entries' text size, 1,000 contents lines with dot leaders and page
numbers, and 10,000 numbers, one box each. "Once": that content is fixed, so the second
and third attempts take it from the memo. "Twice": each piece reads a counter, so the
second attempt lays it all out again, as renumbered notes, lines and contents do.

usage: notes_compare.py BUILD [--runs N] [--floor]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud").split()


def prose(n, seed):
    return " ".join(WORDS[(seed * 7 + i * 3) % len(WORDS)] for i in range(n))


def ours(notes):
    out = ['#set page(numbering: "1")', '#set heading(numbering: "1.1")']
    if notes:
        out.append('#set par.line(numbering: "1")')
        out.append("#outline()")
    for i in range(1000):
        out.append(("=" if i % 4 == 0 else "==") + f" Section {i}")
        a, b = prose(40, i), prose(30, i + 1)
        if notes:
            out.append(f"{a}#footnote[{prose(12, i + 2)}] {b}#footnote[{prose(8, i + 3)}].")
        else:
            out.append(f"{a} {b}.")
    return "\n".join(out) + "\n"


def floor(twice):
    lines = ours(False).rstrip("\n").split("\n")
    # After the two set rules: shows once headings are known, and reads a page that this
    # moves, so the layout settles in the third attempt.
    lines[2:2] = [
        "#context if query(heading).len() > 0 [#block(height: 30em)[Contents]]",
        "#context { let h = query(heading); if h.len() > 0 [Last: #h.last().location().page()] }",
    ]
    read = "#context str(counter(heading).get().first())" if twice else ""
    for i in range(1000):
        number = f"{i // 4 + 1}" if i % 4 == 0 else f"{i // 4 + 1}.{i % 4}"
        indent = "" if i % 4 == 0 else "#h(1.5em)"
        lines.append(f"{indent}{number} Section {i} #box(width: 1fr, repeat[.]) {read}{i // 5 + 3}\n")
    for i in range(1000):
        lines.append(f"#text(size: 0.85em)[#super[{read}{2 * i + 1}] {prose(12, i + 2)}]\n")
        lines.append(f"#text(size: 0.85em)[#super[{read}{2 * i + 2}] {prose(8, i + 3)}]\n")
    for p in range(100):
        if twice:
            boxes = (f"#box[#context str({p * 100 + k + 1} + counter(heading).get().first())]"
                     for k in range(100))
        else:
            boxes = (f"#box[{p * 100 + k + 1}]" for k in range(100))
        lines.append(" ".join(boxes) + "\n")
    return "\n".join(lines) + "\n"


def latex():
    out = [r"\documentclass{article}", r"\usepackage{lineno}", r"\begin{document}",
           r"\tableofcontents", r"\linenumbers"]
    for i in range(1000):
        out.append((r"\section{" if i % 4 == 0 else r"\subsection{") + f"Section {i}}}")
        out.append(f"{prose(40, i)}\\footnote{{{prose(12, i + 2)}}} {prose(30, i + 1)}"
                   f"\\footnote{{{prose(8, i + 3)}}}.")
    out.append(r"\end{document}")
    return "\n".join(out) + "\n"


def best(cmd, runs, cwd):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
        times.append(time.perf_counter() - t)
        if r.returncode != 0:
            sys.exit(f"failed: {' '.join(cmd)}\n{r.stdout[-2000:]}{r.stderr[-2000:]}")
    return min(times)


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 3
    tool = os.path.join(build, "bin", "morvane-dev")
    with tempfile.TemporaryDirectory() as work:
        for name, notes in (("with", True), ("without", False)):
            with open(os.path.join(work, name + ".mrv"), "w") as f:
                f.write(ours(notes))
        fonts = ["--font-path", FONT_DIR]
        t_with = best([tool, "compile", "with.mrv", "-o", "with.pdf", *fonts], runs, work)
        t_without = best([tool, "compile", "without.mrv", "-o", "without.pdf", *fonts], runs, work)
        pages = subprocess.run(["pdfinfo", "with.pdf"], cwd=work, capture_output=True,
                               text=True).stdout
        print(f"morvane with notes, outline and line numbers: {t_with:.3f} s "
              f"({[l for l in pages.splitlines() if l.startswith('Pages')]})")
        print(f"morvane without: {t_without:.3f} s")
        print(f"notes and outline / without: {t_with / t_without:.3f}")
        if "--floor" in sys.argv:
            for name, twice in (("floor-once", False), ("floor-twice", True)):
                with open(os.path.join(work, name + ".mrv"), "w") as f:
                    f.write(floor(twice))
                t = best([tool, "compile", name + ".mrv", "-o", name + ".pdf", *fonts], runs, work)
                print(f"{name}: {t:.3f} s, / without: {t / t_without:.3f}")
        if shutil.which("lualatex") is None:
            print("lualatex comparison skipped: lualatex is not installed")
            return 0
        with open(os.path.join(work, "peer.tex"), "w") as f:
            f.write(latex())
        lua = ["lualatex", "-interaction=batchmode", "peer.tex"]

        def twice():
            for _ in range(2):
                subprocess.run(lua, cwd=work, capture_output=True)
        times = []
        for _ in range(runs):
            t = time.perf_counter()
            twice()
            times.append(time.perf_counter() - t)
        t_lua = min(times)
        print(f"lualatex, two runs: {t_lua:.3f} s")
        print(f"time: morvane / lualatex = {t_with / t_lua:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
