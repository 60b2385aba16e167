#!/usr/bin/env python3
# The command line's render of hostile AsciiDoc documents of about 1 MB each: deep nesting
# of lists and blocks, attribute loops and doubling values, 100,000 table cells, long lines
# of unmatched openers, unterminated blocks, NUL and invalid UTF-8. Prints each one's
# processor time (user + system, the steadier figure on a loaded machine) per MB and peak
# memory, then the worst of them.
#   bench/asciidoc/pathological.py QUARNEL [--runs N]
import argparse
import os
import random
import subprocess
import sys
import tempfile

MB = 1 << 20


def fill(unit, size=MB):
    return unit * (size // len(unit) + 1)


def documents():
    kinds = ["*", "**", "***", "****", "*****", ".", "..", "...", "....", ".....", "-", "1.", "a.", "A.", "i)",
             "I)", "term::"]
    yield "nested lists", fill("".join(kinds[k % 17] + " x\n" for k in range(10000)))
    yield "nested continued blocks", fill("".join("*" * (1 + k % 5) + " x\n+\n" + "=" * (4 + k % 40) + "\n"
                                                  for k in range(5000)))
    yield "nested delimited blocks", fill("".join("=" * (4 + k) + "\n" for k in range(2000)) + "x\n")
    yield "nested quotes", fill("".join("_" * (4 + k) + "\n" for k in range(2000)))
    doubling = ":a0: 0123456789\n" + "".join(":a%d: {a%d}{a%d}\n" % (k, k - 1, k - 1) for k in range(1, 41))
    yield "doubling attributes", fill(doubling + "{a40}" * 1000 + "\n")
    yield "attribute loop", fill(":a: {b}\n:b: {a}\n{a}{b}\n\n")
    table = "[cols=\"10*\"]\n|===\n" + "|x " * 100000 + "\n|===\n"
    yield "100,000 table cells", table + fill("x\n\n", max(0, MB - len(table)))
    yield "unmatched marks", fill("*_")
    for name, unit in [("braces", "{"), ("cross references", "<<"), ("anchors", "[["), ("footnotes", "footnote:["),
                       ("plus signs", "+"), ("backslashes", "\\"), ("keys", "kbd:[a"), ("stars", "*a "),
                       ("backticks", "`"), ("curved quotes", "\"`"), ("marks", "#"), ("links", "https://x.org["),
                       ("addresses", "https://x.org/")]:
        yield "one line of " + name, fill(unit)
        yield "lines of " + name, fill(unit * 40 + "\n")
    yield "unterminated blocks", fill("----\nx\n====\n****\n")
    rng = random.Random(1)
    yield "NUL and invalid UTF-8", bytes(rng.choice([0, 0xFF, 0xFE, 0xC3, 0x28, 0x0A, 0x2A, 0x5F, 0x20, 0x0D])
                                          for _ in range(MB))


def run(command):
    # wait4 gives this child's own usage: its peak memory is not the largest child's so far.
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{' '.join(command)} failed")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quarnel")
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    worst = (0.0, "")
    with tempfile.TemporaryDirectory() as folder:
        for name, text in documents():
            path = os.path.join(folder, "doc.adoc")
            data = text if isinstance(text, bytes) else text.encode()
            with open(path, "wb") as f:
                f.write(data)
            mb = len(data) / MB
            # The least of the runs: what the machine's other work adds is never less.
            times = [run([args.quarnel, "render", path]) for _ in range(args.runs)]
            cpu = min(t for t, _ in times)
            peak = max(m for _, m in times)
            print(f"{name:32} {mb:5.2f} MB  {cpu / mb:6.3f} s/MB  peak {peak:5.0f} MB")
            worst = max(worst, (cpu / mb, name))
    print(f"worst: {worst[1]}, processor {worst[0]:.3f} s/MB")


main()
