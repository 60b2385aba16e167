#!/usr/bin/env python3
"""Python's json as the oracle of the JSON reader and writer, in one evaluation.

Debian's iso-codes tables and generated documents are read by `json` and written back
by `json.encode`: the compact text must load to the same data in Python, and the pretty
text must equal Python's own indented dump (the same layout, for data without floats).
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

SEPARATOR = "\x01"  # the writer escapes control characters, so it never meets this


def unrepr(text):
    assert text.startswith('"') and text.endswith('"'), text[:80]
    escapes = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}

    def one(m):
        if m.group(1):
            return chr(int(m.group(1), 16))
        return escapes[m.group(2)]

    return re.sub(r"\\(?:u\{([0-9a-fA-F]+)\}|(.))", one, text[1:-1])


def generated(rng, depth=0):
    pick = rng.randrange(10 if depth < 6 else 6)
    if pick == 0:
        return None
    if pick == 1:
        return rng.random() < 0.5
    if pick == 2:
        return rng.randrange(-(2**63), 2**63)
    if pick == 3:
        return rng.choice([rng.uniform(-1e6, 1e6), rng.random() * 10 ** rng.randrange(-30, 30), 2.0, -0.0])
    if pick in (4, 5):
        alphabet = "ab\"\\\n\t\x01\x1f é€😀/"
        return "".join(rng.choice(alphabet) for _ in range(rng.randrange(8)))
    if pick in (6, 7):
        return [generated(rng, depth + 1) for _ in range(rng.randrange(5))]
    return {f"k{rng.randrange(100)}": generated(rng, depth + 1) for _ in range(rng.randrange(5))}


def main():
    tool = sys.argv[1]
    tables = sorted(glob.glob("/usr/share/iso-codes/json/*.json"))
    root = tempfile.mkdtemp(prefix="json-oracle-")
    try:
        names, expected = [], []
        for i, path in enumerate(tables):
            name = f"iso{i}.json"
            shutil.copy(path, os.path.join(root, name))
            with open(path, encoding="utf-8") as f:
                expected.append(json.load(f))
            names.append(name)
        rng = random.Random(20261220)
        for i in range(200):
            doc = generated(rng)
            name = f"gen{i}.json"
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                json.dump(doc, f, ensure_ascii=rng.random() < 0.5, indent=rng.choice([None, 1, "\t"]))
            names.append(name)
            expected.append(doc)
        parts = []
        for name in names:
            parts.append(f'json.encode(json("{name}"), pretty: false)')
            parts.append(f'json.encode(json("{name}"))')
        expr = "(" + ", ".join(parts) + ',).join("\\u{1}")'
        out = subprocess.run([tool, "eval", "-e", expr, "--root", root],
                             capture_output=True, text=True, check=False)
        if out.returncode != 0:
            print(out.stdout, out.stderr)
            return 1
        texts = unrepr(out.stdout.strip()).split(SEPARATOR)
        assert len(texts) == 2 * len(names), len(texts)
        bad = 0
        for k, (name, want) in enumerate(zip(names, expected)):
            compact, pretty = texts[2 * k], texts[2 * k + 1]
            if json.loads(compact) != want or json.loads(pretty) != want:
                print(f"{name}: read back differs")
                bad += 1
            if name.startswith("iso") and pretty != json.dumps(want, indent=2, ensure_ascii=False):
                print(f"{name}: pretty layout differs from Python's")
                bad += 1
            if name.startswith("iso") and compact != json.dumps(want, separators=(",", ":"),
                                                                ensure_ascii=False):
                print(f"{name}: compact layout differs from Python's")
                bad += 1
        print(f"{len(names)} documents, {bad} differences")
        return 0 if bad == 0 else 1
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    sys.exit(main())
