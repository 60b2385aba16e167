#!/usr/bin/env python3
"""PyYAML as the oracle of the YAML reader and writer on their shared subset, in one run.

Generated documents and Debian's iso-codes tables are dumped by PyYAML and read by
`yaml` (handed out through `json.encode`); the same data, given as JSON, is written by
`yaml.encode` and must load in PyYAML to the same data. Skipped without PyYAML.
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

try:
    import yaml
except ImportError:
    print("PyYAML missing: skipped")
    sys.exit(0)

Loader = getattr(yaml, "CSafeLoader", yaml.SafeLoader)


def unrepr(text):
    assert text.startswith('"') and text.endswith('"'), text[:80]
    escapes = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}
    return re.sub(r"\\(?:u\{([0-9a-fA-F]+)\}|(.))",
                  lambda m: chr(int(m.group(1), 16)) if m.group(1) else escapes[m.group(2)],
                  text[1:-1])


def generated(rng, depth=0):
    pick = rng.randrange(10 if depth < 6 else 6)
    if pick == 0:
        return None
    if pick == 1:
        return rng.random() < 0.5
    if pick == 2:
        return rng.randrange(-(2**63), 2**63)
    if pick == 3:
        return rng.choice([rng.uniform(-1e6, 1e6), rng.random() * 10 ** rng.randrange(-30, 30), 2.0])
    if pick in (4, 5):
        words = ["a", "b c", ": ", " #", "-", "~", "null", "yes", "010", "0x1F", "1.5", ".inf", "é",
                 "\n", "\t", "'", '"', "\\", "[", "{", "*", "&", "!", "%", "@", "\u2028", ""]
        return "".join(rng.choice(words) for _ in range(rng.randrange(4)))
    if pick in (6, 7):
        return [generated(rng, depth + 1) for _ in range(rng.randrange(5))]
    return {f"k{rng.randrange(50)}": generated(rng, depth + 1) for _ in range(rng.randrange(5))}


def exponent_floats(doc):
    """YAML 1.1 reads 1e16 (the writer's form) as a string: such documents are not shared."""
    if isinstance(doc, float):
        return doc != 0 and not 1e-5 <= abs(doc) < 1e16
    if isinstance(doc, list):
        return any(exponent_floats(v) for v in doc)
    if isinstance(doc, dict):
        return any(exponent_floats(v) for v in doc.values())
    return False


def evaluate(tool, root, calls):
    expr = "(" + ", ".join(calls) + ',).join("\\u{1}")'
    out = subprocess.run([tool, "eval", "-e", expr, "--root", root],
                         capture_output=True, text=True, check=False)
    if out.returncode != 0:
        raise SystemExit(out.stdout + out.stderr)
    return unrepr(out.stdout.strip()).split("\x01")


def main():
    tool = sys.argv[1]
    rng = random.Random(20261220)
    root = tempfile.mkdtemp(prefix="yaml-oracle-")
    try:
        docs = [generated(rng) for _ in range(200)]
        for path in sorted(glob.glob("/usr/share/iso-codes/json/*.json"))[:6]:
            with open(path, encoding="utf-8") as f:
                docs.append(json.load(f))
        calls_read, calls_write = [], []
        for i, doc in enumerate(docs):
            with open(os.path.join(root, f"d{i}.yaml"), "w", encoding="utf-8") as f:
                yaml.safe_dump(doc, f, allow_unicode=rng.random() < 0.5,
                               default_flow_style=rng.choice([False, None]))
            with open(os.path.join(root, f"d{i}.json"), "w", encoding="utf-8") as f:
                json.dump(doc, f)
            calls_read.append(f'json.encode(yaml("d{i}.yaml"), pretty: false)')
            calls_write.append(f'yaml.encode(json("d{i}.json"))')
        texts = evaluate(tool, root, calls_read + calls_write)
        bad = 0
        for i, doc in enumerate(docs):
            if json.loads(texts[i]) != doc:
                print(f"d{i}: read differently from PyYAML")
                bad += 1
            if exponent_floats(doc):
                continue
            back = yaml.load(texts[len(docs) + i], Loader=Loader)
            if back != doc:
                print(f"d{i}: PyYAML reads the written text differently")
                bad += 1
        print(f"{len(docs)} documents, {bad} differences")
        return 0 if bad == 0 else 1
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    sys.exit(main())
