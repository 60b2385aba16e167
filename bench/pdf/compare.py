#!/usr/bin/env python3
"""The same 70-page text as a PDF twice: markup through `morvane-dev compile -o` (Latin
Modern, the OpenType fonts of fonts-lmodern) and LaTeX through one `pdflatex` run
(Computer Modern, hyperref, graphicx, booktabs). Prints the ratios of wall time and of
peak memory (both from wait4), each the best of --runs; then, in one process, a
recompile after one edited paragraph against the cold compile (a word for another, and
a word made strong), and the export's share of the cold compile.

usage: compare.py BUILD_DIR [--runs N] [--sections N]
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WORDS = ("the quick brown fox jumps over a lazy dog while seven wizards quietly judge "
         "boxing matches of sphinx and quartz in a fjord near the office where final "
         "figures are drawn up for every chapter of this long report").split()

LMODERN = "/usr/share/texmf/fonts/opentype/public/lm"


def prose(seed, n):
    return " ".join(WORDS[(seed * 7 + i * 3) % len(WORDS)] for i in range(n)) + "."


def png(path):
    raw = b"".join(b"\x00" + b"\x40\x80\xc0" * 16 for _ in range(16))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def documents(sections):
    # LaTeX's 11pt article keeps a 360pt by 592pt text block on A4.
    mrv = ['#set page(paper: "a4", margin: (x: 117.6pt, y: 125pt), numbering: "1")',
           '#set text(font: "Latin Modern Roman", size: 11pt)',
           '#set par(justify: true)', '']
    tex = [r"\documentclass[11pt,a4paper]{article}", r"\usepackage{graphicx}",
           r"\usepackage{booktabs}", r"\usepackage{hyperref}",
           r"\renewcommand{\labelitemi}{$\bullet$}", r"\begin{document}", ""]
    for s in range(sections):
        mrv.append(f"= Section {s + 1}")
        tex.append(rf"\section{{Section {s + 1}}}")
        for p in range(6):
            text = prose(s * 10 + p, 90)
            mrv += [text, ""]
            tex += [text, ""]
        items = [prose(s + i, 8) for i in range(3)]
        mrv += [f"- {i}" for i in items] + [""] + [f"+ {i}" for i in items] + [""]
        tex += [r"\begin{itemize}"] + [rf"\item {i}" for i in items] + [r"\end{itemize}"]
        tex += [r"\begin{enumerate}"] + [rf"\item {i}" for i in items] + [r"\end{enumerate}"]
        mrv += [f'See #link("https://example.org/{s}")[the notes] for more.', ""]
        tex += [rf"See \href{{https://example.org/{s}}}{{the notes}} for more.", ""]
        if s == 0:
            mrv += ['#image("pic.png", width: 40pt)', ""]
            tex += [r"\includegraphics[width=40pt]{pic.png}", ""]
        if s % 5 == 0:
            mrv += ["#table(columns: 3, [a], [b], [c], [1], [2], [3], [4], [5], [6])", ""]
            tex += [r"\begin{tabular}{lll}\toprule a & b & c\\\midrule 1 & 2 & 3\\ 4 & 5 & 6\\"
                    r"\bottomrule\end{tabular}", ""]
    tex.append(r"\end{document}")
    return "\n".join(mrv) + "\n", "\n".join(tex) + "\n"


def timed(cmd, cwd):
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.chdir(cwd)
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        os.execvp(cmd[0], cmd)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"failed: {' '.join(cmd)}")
    return elapsed, usage.ru_maxrss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--sections", type=int, default=53)
    args = ap.parse_args()
    tool = os.path.abspath(os.path.join(args.build, "bin", "morvane-dev"))
    if shutil.which("pdflatex") is None or not os.path.isdir(LMODERN):
        print("skipped: needs pdflatex (texlive-latex-recommended) and fonts-lmodern")
        return 0
    work = tempfile.mkdtemp(prefix="pdf-bench-")
    try:
        mrv, tex = documents(args.sections)
        png(os.path.join(work, "pic.png"))
        with open(os.path.join(work, "doc.mrv"), "w") as f:
            f.write(mrv)
        with open(os.path.join(work, "doc.tex"), "w") as f:
            f.write(tex)
        ours = [tool, "compile", "doc.mrv", "-o", "doc-mrv.pdf", "--root", work,
                "--font-path", LMODERN, "--untagged"]
        peer = ["pdflatex", "-interaction=batchmode", "-halt-on-error", "doc.tex"]
        o = min(timed(ours, work) for _ in range(args.runs))
        p = min(timed(peer, work) for _ in range(args.runs))
        print(f"morvane compile -o: {o[0] * 1000:.0f} ms, {o[1] / 1024:.1f} MiB")
        print(f"pdflatex:           {p[0] * 1000:.0f} ms, {p[1] / 1024:.1f} MiB")
        print(f"time: morvane / pdflatex = {o[0] / p[0]:.3f}")
        print(f"memory: morvane / pdflatex = {o[1] / p[1]:.3f}")
        inproc = os.path.abspath(os.path.join(args.build, "bin", "morvane-pdf-recompile-bench"))
        if os.path.exists(inproc):
            paragraph = prose(0, 90)
            def recompiles(edited):
                return [subprocess.run([inproc, work, "doc.mrv", LMODERN, paragraph, edited],
                                       capture_output=True, text=True, check=True).stdout
                        for _ in range(args.runs)]
            def best(runs, name):
                # The median: each ratio is of one process's own two compiles.
                values = sorted(float(re.search(name + r" = ([0-9.]+)", r).group(1)) for r in runs)
                return values[len(values) // 2]
            # A word for another, and a word made strong, which adds nodes to the tree.
            runs = recompiles(paragraph.replace("fox", "cat", 1))
            strong = recompiles(paragraph.replace("fox", "*fox*", 1))
            for r in runs + strong:
                print(r.strip())
            print(f"in process: recompile / cold = {best(runs, 'recompile / cold'):.3f}")
            print(f"in process: export / cold = {best(runs, 'export / cold'):.3f}")
            print(f"in process, a word made strong: recompile / cold = "
                  f"{best(strong, 'recompile / cold'):.3f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
