#!/usr/bin/env python3
"""Python's tomllib as the oracle of the TOML writer and reader, in one run.

Generated documents go in as JSON; `toml.encode` writes them, and tomllib must read that
text back to the same data. The same texts are then read by `toml` and handed out through
`json.encode`, which must again give the same data, and so must the fixture documents
without date-times (checked against tomllib directly).
"""

import glob
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import tomllib


def unrepr(text):
    assert text.startswith('"') and text.endswith('"'), text[:80]
    escapes = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}
    return re.sub(r"\\(?:u\{([0-9a-fA-F]+)\}|(.))",
                  lambda m: chr(int(m.group(1), 16)) if m.group(1) else escapes[m.group(2)],
                  text[1:-1])


def scalar(rng):
    pick = rng.randrange(4)
    if pick == 0:
        return rng.random() < 0.5
    if pick == 1:
        return rng.randrange(-(2**63), 2**63)
    if pick == 2:
        return rng.choice([rng.uniform(-1e6, 1e6), rng.random() * 10 ** rng.randrange(-30, 30), 2.0])
    return "".join(rng.choice("ab \"\\\n\t\x01\x7f é€😀'") for _ in range(rng.randrange(8)))


def value(rng, depth):
    pick = rng.randrange(6 if depth < 5 else 3)
    if pick < 3:
        return scalar(rng)
    if pick == 3:
        return [value(rng, depth + 1) for _ in range(rng.randrange(4))]
    return table(rng, depth + 1)


def table(rng, depth=0):
    keys = ["a", "b-c", "d_1", "with space", "é", "", "x.y", "\"q\""]
    return {rng.choice(keys) + str(rng.randrange(3)): value(rng, depth)
            for _ in range(rng.randrange(5))}


def fits(doc):
    if isinstance(doc, dict):
        return all(fits(v) for v in doc.values())
    if isinstance(doc, list):
        return all(fits(v) for v in doc)
    return not isinstance(doc, int) or isinstance(doc, bool) or -(2**63) <= doc < 2**63


def evaluate(tool, root, calls):
    expr = "(" + ", ".join(calls) + ',).join("\\u{1}")'
    out = subprocess.run([tool, "eval", "-e", expr, "--root", root],
                         capture_output=True, text=True, check=False)
    if out.returncode != 0:
        raise SystemExit(out.stdout + out.stderr)
    return unrepr(out.stdout.strip()).split("\x01")


def main():
    tool = sys.argv[1]
    fixtures = sys.argv[2]
    rng = random.Random(20261220)
    root = tempfile.mkdtemp(prefix="toml-oracle-")
    try:
        docs = [table(rng) for _ in range(150)]
        for i, doc in enumerate(docs):
            with open(os.path.join(root, f"g{i}.json"), "w", encoding="utf-8") as f:
                json.dump(doc, f)
        calls = []
        for i in range(len(docs)):
            calls.append(f'toml.encode(json("g{i}.json"))')
            calls.append(f'toml.encode(json("g{i}.json"), pretty: false)')
        texts = evaluate(tool, root, calls)
        bad = 0
        names = []
        for i, doc in enumerate(docs):
            for k, text in enumerate(texts[2 * i:2 * i + 2]):
                if tomllib.loads(text) != doc:
                    print(f"g{i}: tomllib reads the written text differently")
                    bad += 1
                name = f"w{i}_{k}.toml"
                with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                    f.write(text)
                names.append((name, doc))
        for path in sorted(glob.glob(os.path.join(fixtures, "*.toml"))):
            with open(path, "rb") as f:
                raw = f.read()
            try:
                doc = tomllib.loads(raw.decode("utf-8"))
            except (UnicodeDecodeError, tomllib.TOMLDecodeError):
                continue
            if not fits(doc):
                continue  # integers past 64 bits are the reader's failure
            if "times" in doc or "owner" in doc:
                continue  # date-times read as datetimes, not as data Python compares
            name = os.path.basename(path)
            shutil.copy(path, os.path.join(root, name))
            names.append((name, doc))
        read = evaluate(tool, root, [f'json.encode(toml("{n}"), pretty: false)' for n, _ in names])
        for (name, doc), text in zip(names, read):
            if json.loads(text) != doc:
                print(f"{name}: read differently from tomllib")
                bad += 1
        print(f"{len(docs)} written, {len(names)} read, {bad} differences")
        return 0 if bad == 0 else 1
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    sys.exit(main())
