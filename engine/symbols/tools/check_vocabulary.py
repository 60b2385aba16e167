#!/usr/bin/env python3
"""Checks the vocabulary data file against the Unicode data.

usage: check_vocabulary.py [--words] UNICODE_DIR vocabulary.txt

UNICODE_DIR holds UnicodeData.txt and emoji/ (Debian's unicode-data installs them in
/usr/share/unicode). The check fails when
  - the names column of a line differs from the names of its code points,
  - an emoji value is not a fully-qualified sequence of emoji-test.txt,
  - a sym value made of one character that has text and emoji presentation sequences
    lacks U+FE0E (ASCII keycap bases stay plain), or a value carries the other module's
    selector (U+FE0F in sym, U+FE0E in emoji).
Code points newer than the installed data are listed and not checked. --words also
lists the values whose names do not contain the entry's word and carry no note
explaining why; it fails when there is one.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vocabulary_file  # noqa: E402

VS15, VS16 = 0xFE0E, 0xFE0F


def unicode_names(path):
    names = {}
    ranges = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            cp, name = int(fields[0], 16), fields[1]
            if name.endswith(", First>"):
                ranges.append([cp, None, name[1:-8]])
            elif name.endswith(", Last>"):
                ranges[-1][1] = cp
            else:
                names[cp] = name
    return names, ranges


def name_of(cp, names, ranges):
    if cp in names:
        return names[cp]
    for first, last, label in ranges:
        if first <= cp <= last:
            if label.startswith("CJK Ideograph"):
                return "CJK UNIFIED IDEOGRAPH-%04X" % cp
            return None
    return None


def fully_qualified(path):
    out = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            body = line.split("#", 1)[0]
            if ";" not in body:
                continue
            cps, status = body.split(";")
            if status.strip() == "fully-qualified":
                out.add(tuple(int(c, 16) for c in cps.split()))
    return out


def variation_bases(path):
    out = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            body = line.split("#", 1)[0].strip()
            if body:
                out.add(int(body.split(";")[0].split()[0], 16))
    return out


def main(argv):
    words = "--words" in argv
    argv = [a for a in argv if a != "--words"]
    if len(argv) != 2:
        sys.exit(__doc__)
    unicode_dir, source = argv
    names, ranges = unicode_names(os.path.join(unicode_dir, "UnicodeData.txt"))
    qualified = fully_qualified(os.path.join(unicode_dir, "emoji", "emoji-test.txt"))
    bases = variation_bases(os.path.join(unicode_dir, "emoji", "emoji-variation-sequences.txt"))
    root = vocabulary_file.read(source)

    problems, newer, unexplained = [], [], []
    for path, entry in vocabulary_file.walk(root):
        if entry.kind == "module":
            continue
        module = path.split(".")[0]
        for v in entry.variants:
            where = "line %d (%s%s)" % (v.line, path, "." + v.modifiers if v.modifiers else "")
            actual = [name_of(c, names, ranges) for c in v.code_points]
            if None in actual:
                newer.append(where)
                continue
            if "; ".join(actual) != v.names:
                problems.append("%s: names column %r, Unicode says %r" % (where, v.names, "; ".join(actual)))
            cps = v.code_points
            other = VS15 if module == "emoji" else VS16
            if other in cps:
                problems.append("%s: carries U+%04X" % (where, other))
            if module == "sym" and len(cps) == 1 and cps[0] in bases and cps[0] > 0x7F:
                problems.append("%s: U+%04X needs its presentation selector" % (where, cps[0]))
            if module == "emoji" and tuple(cps) not in qualified:
                problems.append("%s: not a fully-qualified emoji sequence" % where)
            word = entry.name.lower()
            if words and not v.note and not any(word in n.lower().replace(" ", "") for n in actual):
                unexplained.append("%s: %s" % (where, v.names))
    for n in newer:
        print("newer than the installed Unicode data, not checked:", n)
    for u in unexplained:
        print("name without the entry's word:", u)
    for p in problems:
        print("error:", p)
    if problems or unexplained:
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1:])
