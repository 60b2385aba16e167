#!/usr/bin/env python3
"""The scalable icons of the installed icon themes and 20 generated flowcharts, each made
a one-page PDF by `morvane-dev svg FILE --pdf OUT` and by `rsvg-convert -f pdf` (cairo's
PDF route): the ratio of the two programs' total wall time (each file timed on both sides
in turn, the best of --runs totals) and of the total size of the files they write.

usage: svg_compare.py BUILD_DIR [--runs N]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOTS = ["/usr/share/icons/Adwaita/scalable", "/usr/share/icons/hicolor/scalable"]


def flowchart(seed):
    """The flowcharts the SVG tree benchmark builds: 500 boxes with labels and arrows."""
    s = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2000 5000">'
         "<style>.box{fill:#eef;stroke:#224;stroke-width:2} .arrow{stroke:black;fill:none}</style>"
         '<defs><marker id="head" viewBox="0 0 10 10" refX="10" refY="5" orient="auto">'
         '<path d="M0 0L10 5L0 10z"/></marker></defs>')
    for i in range(500):
        x, y = 40 + (i * 37 + seed * 11) % 1800, 40 + i * 9
        s += f'<g transform="translate({x} {y})">'
        s += '<rect class="box" width="120" height="40" rx="6"/>'
        s += f'<text x="60" y="25" text-anchor="middle" font-size="14">Step {i}</text></g>'
        s += (f'<path class="arrow" marker-end="url(#head)" d="M{x + 60} {y + 40} '
              f'C{x + 60} {y + 60} {x + 90} {y + 60} {x + 100} {y + 80}"/>')
    return s + "</svg>"


def corpus(work):
    files = []
    for root in ROOTS:
        for folder, _, names in os.walk(root):
            files += [os.path.join(folder, n) for n in sorted(names) if n.endswith(".svg")]
    for i in range(20):
        path = os.path.join(work, f"flowchart-{i}.svg")
        with open(path, "w") as f:
            f.write(flowchart(i))
        files.append(path)
    return files


def timed(cmd):
    start = time.perf_counter()
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, r.returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    tool = os.path.abspath(os.path.join(args.build, "bin", "morvane-dev"))
    rsvg = shutil.which("rsvg-convert")
    if rsvg is None:
        print("skipped: needs rsvg-convert (librsvg2-bin)")
        return 0
    work = tempfile.mkdtemp(prefix="svg-pdf-bench-")
    try:
        files = corpus(work)
        ours_out, theirs_out = os.path.join(work, "ours.pdf"), os.path.join(work, "rsvg.pdf")
        best_ours = best_theirs = None
        ours_bytes = theirs_bytes = 0
        failed = 0
        for run in range(args.runs):
            ours = theirs = 0.0
            for path in files:
                t, rc = timed([tool, "svg", path, "--pdf", ours_out])
                ours += t
                u, rc2 = timed([rsvg, "-f", "pdf", path, "-o", theirs_out])
                theirs += u
                if run == 0:
                    if rc != 0 or rc2 != 0:
                        failed += 1
                        continue
                    ours_bytes += os.path.getsize(ours_out)
                    theirs_bytes += os.path.getsize(theirs_out)
            best_ours = ours if best_ours is None else min(best_ours, ours)
            best_theirs = theirs if best_theirs is None else min(best_theirs, theirs)
        print(f"{len(files)} files ({failed} refused by either side, left out of the sizes)")
        print(f"morvane-dev svg: {best_ours * 1000:.0f} ms, {ours_bytes / 1024:.0f} KiB")
        print(f"rsvg-convert:    {best_theirs * 1000:.0f} ms, {theirs_bytes / 1024:.0f} KiB")
        print(f"time: morvane / rsvg-convert = {best_ours / best_theirs:.3f}")
        print(f"size: morvane / rsvg-convert = {ours_bytes / theirs_bytes:.3f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
