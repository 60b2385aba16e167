#!/usr/bin/env python3
"""Writes a deterministic folder of Markdown documents for timing the folder open.

generate.py DIR [--documents 5000] [--bytes 10000]: DIR/<eight levels of folders>/doc-N.md,
each about --bytes long (headings, paragraphs, lists, a table, code), about 50 MB in all
at the defaults. DIR must not exist yet."""

import argparse
import os
import random

WORDS = ("alpha beta gamma delta epsilon zeta theta kappa lambda sigma omega reader review "
         "folder document heading table index search quick open change poll site navigation "
         "stamp budget walk order path component byte line section text").split()


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n)).capitalize() + "."


def document(rng, n, size):
    out = [f"# Document {n}\n\n"]
    total = len(out[0])
    section = 0
    while total < size:
        section += 1
        part = [f"## Section {section} {rng.choice(WORDS)}\n\n"]
        for _ in range(rng.randint(1, 3)):
            part.append(" ".join(sentence(rng, rng.randint(6, 14)) for _ in range(rng.randint(2, 5))) + "\n\n")
        kind = section % 4
        if kind == 0:
            part.append("".join(f"- {sentence(rng, 5)} with *emphasis* and `code`\n" for _ in range(4)) + "\n")
        elif kind == 1:
            part.append("| name | value | note |\n|---|---|---|\n")
            part.append("".join(f"| {rng.choice(WORDS)} | {rng.randint(0, 999)} | {sentence(rng, 3)} |\n" for _ in range(4)) + "\n")
        elif kind == 2:
            part.append("```python\n" + "".join(f"def {rng.choice(WORDS)}_{i}(x):\n    return x + {i}\n" for i in range(3)) + "```\n\n")
        else:
            part.append(f"### Detail {section}\n\n> {sentence(rng, 10)} See [the index](index.md).\n\n")
        chunk = "".join(part)
        out.append(chunk)
        total += len(chunk)
    return "".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--documents", type=int, default=5000)
    ap.add_argument("--bytes", type=int, default=10000)
    args = ap.parse_args()
    rng = random.Random(20261215)
    os.makedirs(args.dir)
    for n in range(args.documents):
        depth = n % 9  # 0 to 8 folders down
        folder = os.path.join(args.dir, *[f"level{d}-{(n // 9) % 5}" for d in range(depth)])
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"doc-{n}.md"), "w", encoding="utf-8") as f:
            f.write(document(rng, n, args.bytes))


if __name__ == "__main__":
    main()
