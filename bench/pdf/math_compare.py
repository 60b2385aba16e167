#!/usr/bin/env python3
"""500 display equations (scripts, fractions, roots, matrices, fences) as a PDF: markup
through `morvane-dev compile -o` and LaTeX through one `lualatex` run with unicode-math,
both in Latin Modern Math. Prints the ratio of wall time, the best of --runs each; then,
in one process, a second compile and export of the unchanged document against the first.

usage: math_compare.py BUILD_DIR [--runs N] [--equations N]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

LM_MATH = "/usr/share/texmf/fonts/opentype/public/lm-math"

# (markup, LaTeX) of one equation; {k} is the equation's number.
FORMULAS = [
    ("x_{k}^2 + y^(n+1) = z_(i j)^2", r"x_{{{k}}}^2 + y^{{n+1}} = z_{{i j}}^2"),
    ("(a + {k})/(b - c) + 1/(1 + 1/x)", r"\frac{{a + {k}}}{{b - c}} + \frac{{1}}{{1 + \frac{{1}}{{x}}}}"),
    ("sqrt(x^2 + {k}) + root(3, y + 1)", r"\sqrt{{x^2 + {k}}} + \sqrt[3]{{y + 1}}"),
    ("mat(1, {k}; 3, 4) vec(a, b)", r"\begin{{pmatrix}}1 & {k}\\ 3 & 4\end{{pmatrix}} \begin{{pmatrix}}a\\ b\end{{pmatrix}}"),
    ("lr([ sum_(i=1)^n x_i/{k} ]) = lr(( a + b ))", r"\left[ \sum_{{i=1}}^{{n}} \frac{{x_i}}{{{k}}} \right] = \left( a + b \right)"),
]


def documents(n):
    mrv = ['#set page(paper: "a4")', '#set text(font: "Latin Modern Math", size: 10pt)',
           '#show math.equation: set text(font: "Latin Modern Math")', ""]
    tex = [r"\documentclass[10pt,a4paper]{article}", r"\usepackage{unicode-math}",
           r"\setmathfont{Latin Modern Math}", r"\begin{document}", ""]
    for k in range(n):
        m, t = FORMULAS[k % len(FORMULAS)]
        mrv += [f"$ {m.replace('{k}', str(k))} $", ""]
        tex += [r"\[ " + t.format(k=k) + r" \]", ""]
    tex.append(r"\end{document}")
    return "\n".join(mrv) + "\n", "\n".join(tex) + "\n"


def timed(cmd, cwd):
    start = time.perf_counter()
    r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if r.returncode != 0:
        raise SystemExit(f"failed: {' '.join(cmd)}")
    return elapsed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--equations", type=int, default=500)
    args = ap.parse_args()
    tool = os.path.abspath(os.path.join(args.build, "bin", "morvane-dev"))
    if shutil.which("lualatex") is None or not os.path.isdir(LM_MATH):
        print("skipped: needs lualatex (texlive-luatex) and fonts-lmodern")
        return 0
    if subprocess.run(["kpsewhich", "unicode-math.sty"], capture_output=True).returncode != 0:
        print("skipped: needs unicode-math (texlive-luatex)")
        return 0
    work = tempfile.mkdtemp(prefix="math-bench-")
    try:
        mrv, tex = documents(args.equations)
        with open(os.path.join(work, "doc.mrv"), "w") as f:
            f.write(mrv)
        with open(os.path.join(work, "doc.tex"), "w") as f:
            f.write(tex)
        ours = [tool, "compile", "doc.mrv", "-o", "doc-mrv.pdf", "--root", work,
                "--font-path", LM_MATH, "--untagged"]
        peer = ["lualatex", "-interaction=batchmode", "-halt-on-error", "doc.tex"]
        timed(peer, work)  # the first run may build the font cache
        o = min(timed(ours, work) for _ in range(args.runs))
        p = min(timed(peer, work) for _ in range(args.runs))
        print(f"morvane compile -o: {o * 1000:.0f} ms")
        print(f"lualatex:           {p * 1000:.0f} ms")
        print(f"time: morvane / lualatex = {o / p:.3f}")
        inproc = os.path.abspath(os.path.join(args.build, "bin", "morvane-pdf-recompile-bench"))
        if os.path.exists(inproc):
            # The same text for old and new: the second compile sees the document unchanged.
            same = "$ " + FORMULAS[0][0].replace("{k}", "0") + " $"
            runs = [subprocess.run([inproc, work, "doc.mrv", LM_MATH, same, same],
                                   capture_output=True, text=True, check=True).stdout
                    for _ in range(args.runs)]
            values = sorted(float(re.search(r"recompile / cold = ([0-9.]+)", r).group(1)) for r in runs)
            print(f"in process: unchanged / cold = {values[len(values) // 2]:.3f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
