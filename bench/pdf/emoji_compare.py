#!/usr/bin/env python3
"""A page of 500 emoji through `morvane-dev compile -o`, in Noto Color Emoji (PNG strikes
drawn as Type 3 glyphs) and in Symbola (outlines in a subset font): the same characters,
the first 500 both faces map. Prints the ratio of wall times, each the best of --runs.

usage: emoji_compare.py BUILD_DIR [--runs N]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

COLOUR = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
MONO = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"


def covered(path):
    """The characters the face maps, from fontconfig's reading of it."""
    ranges = subprocess.run(["fc-query", "--format=%{charset}", path], check=True,
                            capture_output=True, text=True).stdout.split()
    out = set()
    for r in ranges:
        lo, _, hi = r.partition("-")
        out.update(range(int(lo, 16), int(hi or lo, 16) + 1))
    return out


def best(cmd, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, capture_output=True)
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    dev = os.path.join(args.build, "bin", "morvane-dev")
    mono = MONO if os.path.exists(MONO) else shutil.which("Symbola.ttf") or MONO
    for path in (COLOUR, mono):
        if not os.path.exists(path):
            sys.exit(f"{path} is missing")
    both = sorted(c for c in covered(COLOUR) & covered(mono) if c >= 0x1F300)[:500]
    if len(both) < 500:
        sys.exit(f"only {len(both)} emoji in both faces")
    text = "".join(chr(c) for c in both)
    with tempfile.TemporaryDirectory() as work:
        times = {}
        for name, path, family in (("colour", COLOUR, "Noto Color Emoji"),
                                   ("monochrome", mono, "Symbola")):
            fonts = os.path.join(work, name)
            os.makedirs(fonts)
            os.symlink(path, os.path.join(fonts, os.path.basename(path)))
            mrv = os.path.join(work, name + ".mrv")
            with open(mrv, "w", encoding="utf-8") as f:
                f.write('#set page(paper: "a4", margin: 30pt)\n'
                        f'#set text(font: "{family}", size: 16pt)\n{text}\n')
            out = os.path.join(work, name + ".pdf")
            cmd = [dev, "compile", mrv, "-o", out, "--font-path", fonts]
            subprocess.run(cmd, check=True, capture_output=True)
            times[name] = best(cmd, args.runs)
            print(f"{name}: {times[name] * 1000:.1f} ms, {os.path.getsize(out)} bytes")
    print(f"time: colour / monochrome = {times['colour'] / times['monochrome']:.2f}")


if __name__ == "__main__":
    main()
