#!/usr/bin/env python3
"""The 70-page text of compare.py compiled to PDF tagged and untagged in the same run:
the ratios of wall time and of peak memory (best of --runs each), and how a tagged export
grows with ten times the pages beside an untagged one (linear work gives about 10 for
both; tagging's own share is too small to time apart from the compile).

usage: tagged_compare.py BUILD_DIR [--runs N]
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import LMODERN, documents, png, timed  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    tool = os.path.abspath(os.path.join(args.build, "bin", "morvane-dev"))
    if not os.path.isdir(LMODERN):
        print("skipped: needs fonts-lmodern")
        return 0
    work = tempfile.mkdtemp(prefix="pdf-tagged-bench-")
    try:
        png(os.path.join(work, "pic.png"))
        best = {}
        for name, sections in [("1x", 53), ("10x", 530)]:
            mrv, _ = documents(sections)
            with open(os.path.join(work, f"{name}.mrv"), "w") as f:
                f.write(mrv)
            base = [tool, "compile", f"{name}.mrv", "-o", f"{name}.pdf", "--root", work,
                    "--font-path", LMODERN]
            runs = args.runs if name == "1x" else 1
            best[name, "tagged"] = min(timed(base, work) for _ in range(runs))
            best[name, "untagged"] = min(timed(base + ["--untagged"], work) for _ in range(runs))
        t, u = best["1x", "tagged"], best["1x", "untagged"]
        print(f"tagged:   {t[0] * 1000:.0f} ms, {t[1] / 1024:.1f} MiB")
        print(f"untagged: {u[0] * 1000:.0f} ms, {u[1] / 1024:.1f} MiB")
        print(f"time: tagged / untagged = {t[0] / u[0]:.3f}")
        print(f"memory: tagged / untagged = {t[1] / u[1]:.3f}")
        print(f"tagged: 10x pages / 1x = {best['10x', 'tagged'][0] / t[0]:.2f}")
        print(f"untagged: 10x pages / 1x = {best['10x', 'untagged'][0] / u[0]:.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
