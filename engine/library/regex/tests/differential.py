#!/usr/bin/env python3
"""Differential test of the regex methods against Python's `re`.

Generates patterns of the subset both languages read alike (literals, classes, alternation,
greedy and lazy repetitions, groups, anchors, word boundaries between letters and digits)
and multilingual texts, computes with `re` what `matches`, `split` and `replace` must give,
and checks `morvane-dev eval --cases` over the table it writes. Python walks the matches the
way the methods do (each search resumes where the last match ended, an empty match there is
skipped one character on), with `search(text, pos)`, which keeps the whole text visible to
anchors and boundaries. Spans are UTF-8 byte offsets. Python's \\B never matches an empty
text, so that pair is left out. `\\w` and `\\s` stay out: Python's word
and space classes differ from Unicode's, and texts hold no marks, so `\\b` agrees.

usage: differential.py MORVANE_DEV [--cases N] [--seed S] [--keep FILE]
"""

import argparse
import random
import re
import subprocess
import sys
import tempfile

LETTERS = "abcxyzé" + "αβγ" + "жщ" + "日本" + "ﬁ"
TEXT_CHARS = LETTERS + "0123456789" + "  \n.,-!?" + "ABC"
CLASS_ITEMS = ["a-c", "x", "0-9", "α-γ", "é", "日", "\\d", "A-Z", " ", "\\.", "ж-щ"]
ESCAPED = ["\\.", "\\-", "\\?", "\\*", "\\(", "\\)", "\\|", "\\[", "\\{"]


def gen(rnd, depth):
    """A pattern in the shared syntax, written once: Python reads `$` as `\\Z`."""
    if depth <= 0:
        kind = rnd.randrange(6)
    else:
        kind = rnd.randrange(11)
    if kind == 0:
        return rnd.choice(LETTERS)
    if kind == 1:
        return rnd.choice(ESCAPED + ["0", "1", "日", " "])
    if kind == 2:
        items = "".join(rnd.choice(CLASS_ITEMS) for _ in range(rnd.randrange(1, 4)))
        return "[" + ("^" if rnd.random() < 0.3 else "") + items + "]"
    if kind == 3:
        return rnd.choice([".", "\\d", "\\D"])
    if kind == 4:
        return rnd.choice(["^", "$", "\\b", "\\B"])
    if kind == 5:
        return rnd.choice(LETTERS) + rnd.choice(LETTERS)
    if kind in (6, 7):
        return "".join(gen(rnd, depth - 1) for _ in range(rnd.randrange(2, 4)))
    if kind == 8:
        return "|".join(gen(rnd, depth - 1) for _ in range(rnd.randrange(2, 4)))
    if kind == 9:
        inner = gen(rnd, depth - 1)
        return rnd.choice(["(", "(?:"]) + inner + ")"
    atom = gen(rnd, 0) if rnd.random() < 0.6 else "(" + gen(rnd, depth - 1) + ")"
    q = rnd.choice(["*", "+", "?", "{2}", "{1,3}", "{0,2}", "{2,}"])
    lazy = "?" if rnd.random() < 0.3 else ""
    return atom + q + lazy


def to_python(p):
    # `$` outside classes and escapes is the end of the text in both once Python writes \Z.
    out = []
    i = 0
    in_class = False
    while i < len(p):
        c = p[i]
        if c == "\\":
            out.append(p[i:i + 2])
            i += 2
            continue
        if c == "[":
            in_class = True
        elif c == "]":
            in_class = False
        if c == "$" and not in_class:
            out.append("\\Z")
        else:
            out.append(c)
        i += 1
    return "".join(out)


def byte_offsets(text):
    """Byte offset of each code point index, and one past the end."""
    offs = [0]
    for ch in text:
        offs.append(offs[-1] + len(ch.encode("utf-8")))
    return offs


def walk(rx, text):
    matches = []
    pos = 0
    last_end = None
    while pos <= len(text):
        m = rx.search(text, pos)
        if m is None:
            break
        if m.start() == m.end() and last_end is not None and m.start() == last_end:
            if m.start() >= len(text):
                break
            pos = m.start() + 1
            continue
        matches.append(m)
        last_end = m.end()
        pos = m.end()
    return matches


def expected(rx, text):
    offs = byte_offsets(text)
    ms = walk(rx, text)
    spans = ""
    for m in ms:
        caps = ",".join("-" if g is None else str(len(g.encode("utf-8"))) for g in m.groups())
        spans += "%d-%d:%s;" % (offs[m.start()], offs[m.end()], caps)
    pieces = []
    last = 0
    for m in ms:
        pieces.append(text[last:m.start()])
        last = m.end()
    pieces.append(text[last:])
    split = ",".join(str(len(p.encode("utf-8"))) for p in pieces)
    replaced = "#".join(pieces)
    repl = ",".join(str(len(p.encode("utf-8"))) for p in replaced.split("#"))
    return spans, split, repl


def script_str(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def case_source(pattern, text):
    return (
        "{ let r = regex(%s); let t = %s; "
        "t.matches(r).fold(\"\", (a, m) => a + str(m.start) + \"-\" + str(m.end) + \":\" + "
        "m.captures.map(c => if c == none { \"-\" } else { str(c.len()) }).join(\",\", default: \"\") + \";\") + \" | \" + "
        "t.split(r).map(p => str(p.len())).join(\",\") + \" | \" + "
        "t.replace(r, \"#\").split(\"#\").map(p => str(p.len())).join(\",\") }"
        % (script_str(pattern), script_str(text))
    )


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("morvane_dev")
    ap.add_argument("--cases", type=int, default=3000)
    ap.add_argument("--seed", type=int, default=20261220)
    ap.add_argument("--keep")
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    lines = ["/// Generated: patterns and texts checked against Python's re.", ""]
    made = 0
    while made < args.cases:
        pattern = gen(rnd, 3)
        try:
            rx = re.compile(to_python(pattern))
        except re.error:
            continue
        text = "".join(rnd.choice(TEXT_CHARS) for _ in range(rnd.randrange(0, 14)))
        # Python's \B never matches in an empty text; between nothing there is no boundary.
        if not text and "\\B" in pattern:
            continue
        spans, split, repl = expected(rx, text)
        lines.append(case_source(pattern, text))
        lines.append("=> " + script_str("%s | %s | %s" % (spans, split, repl)))
        lines.append("")
        made += 1
    with tempfile.NamedTemporaryFile("w", suffix=".cases", delete=False) as f:
        f.write("\n".join(lines))
        path = f.name
    if args.keep:
        with open(args.keep, "w") as k:
            k.write("\n".join(lines))
    r = subprocess.run([args.morvane_dev, "eval", "--cases", path], capture_output=True, text=True)
    sys.stdout.write(r.stdout[-6000:])
    sys.stderr.write(r.stderr[-2000:])
    return r.returncode


if __name__ == "__main__":
    sys.exit(main())
