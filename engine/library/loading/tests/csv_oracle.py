#!/usr/bin/env python3
"""Python's csv as the oracle of the CSV reader, in one evaluation.

Generated tables (quoted fields over several lines, doubled quotes, empty fields, both
line endings, several delimiters) are written by Python's csv.writer and read by `csv`;
the rows, handed out through `json.encode`, must equal what csv.reader reads.
"""

import csv
import io
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile


def unrepr(text):
    assert text.startswith('"') and text.endswith('"'), text[:80]
    escapes = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}
    return re.sub(r"\\(?:u\{([0-9a-fA-F]+)\}|(.))",
                  lambda m: chr(int(m.group(1), 16)) if m.group(1) else escapes[m.group(2)],
                  text[1:-1])


def main():
    tool = sys.argv[1]
    rng = random.Random(20261220)
    root = tempfile.mkdtemp(prefix="csv-oracle-")
    try:
        calls, expected = [], []
        for i in range(100):
            delimiter = rng.choice([",", ";", "\t", "|"])
            width = rng.randrange(1, 6)
            alphabet = ['a', 'b', ' ', ',', ';', '"', '\n', '\r\n', 'é', '1', '|']
            rows = [["".join(rng.choice(alphabet) for _ in range(rng.randrange(6)))
                     for _ in range(width)] for _ in range(rng.randrange(8))]
            buf = io.StringIO(newline="")
            csv.writer(buf, delimiter=delimiter,
                       lineterminator=rng.choice(["\n", "\r\n"])).writerows(rows)
            name = f"t{i}.csv"
            with open(os.path.join(root, name), "w", encoding="utf-8", newline="") as f:
                f.write(buf.getvalue())
            with open(os.path.join(root, name), encoding="utf-8", newline="") as f:
                want = [r for r in csv.reader(f, delimiter=delimiter) if r]
            delim = json.dumps(delimiter)
            calls.append(f'json.encode(csv("{name}", delimiter: {delim}), pretty: false)')
            expected.append(want)
        expr = "(" + ", ".join(calls) + ',).join("\\u{1}")'
        out = subprocess.run([tool, "eval", "-e", expr, "--root", root],
                             capture_output=True, text=True, check=False)
        if out.returncode != 0:
            print(out.stdout, out.stderr)
            return 1
        texts = unrepr(out.stdout.strip()).split("\x01")
        bad = sum(1 for got, want in zip(texts, expected) if json.loads(got) != want)
        print(f"{len(expected)} tables, {bad} differences")
        return 0 if bad == 0 and len(texts) == len(expected) else 1
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    sys.exit(main())
