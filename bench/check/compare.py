#!/usr/bin/env python3
"""Checking a folder against opening it: `quarnel-check-folder` over the generated folder
(../folder/generate.py: 5,000 Markdown documents) prints the open time and the checks' time
of one run; the ratio (open + checks) / open is the median over the runs.

compare.py BUILD [--runs N] [--folder DIR]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--folder')
    args = ap.parse_args()
    tmp = None
    folder = args.folder
    if folder is None:
        tmp = tempfile.mkdtemp()
        folder = os.path.join(tmp, 'docs')
        subprocess.run([sys.executable, os.path.join(here, '..', 'folder', 'generate.py'), folder], check=True)
    try:
        program = os.path.join(args.build, 'bin', 'quarnel-check-folder')
        subprocess.run([program, folder], check=True, capture_output=True)  # warm the page cache
        ratios = []
        for _ in range(args.runs):
            out = subprocess.run([program, folder], check=True, capture_output=True, text=True).stdout
            ratios.append(float(re.search(r'open \+ checks / open: ([0-9.]+)x', out).group(1)))
        print(out.strip())
        print(f'check folder / open, wall: {statistics.median(ratios):.2f}x (median of {args.runs} runs)')
    finally:
        if tmp:
            shutil.rmtree(tmp)


if __name__ == '__main__':
    main()
