#!/usr/bin/env python3
"""`morvane-dev csl --archive` against the committed table: one line a style, in the
table's order, with its index, names, title and source.

Usage: archive_listing.py MORVANE_DEV TABLE"""
import subprocess
import sys


def main():
    tool, table = sys.argv[1:3]
    expected = []
    with open(table, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name, aliases, source, title = line.split("\t")
            names = [name] + ([] if aliases == "-" else aliases.split(","))
            expected.append("%d\t%s\t%s\t%s" % (len(expected), ", ".join(names), title, source))
    r = subprocess.run([tool, "csl", "--archive"], capture_output=True, text=True, encoding="utf-8")
    actual = r.stdout.rstrip("\n").split("\n")
    if r.returncode != 0 or actual != expected:
        for i, (a, e) in enumerate(zip(actual, expected)):
            if a != e:
                print("line %d: %r, expected %r" % (i + 1, a, e))
                break
        print("%d lines, expected %d; exit %d" % (len(actual), len(expected), r.returncode))
        return 1
    if len(expected) != 80:
        print("the table has %d styles, not 80" % len(expected))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
