#!/usr/bin/env python3
"""cbor2 as the oracle of the CBOR encoder and decoder, in one evaluation.

Random values go in as JSON; cbor2 must decode `cbor.encode`'s bytes to the same data,
and its canonical encoding (maps generated in canonical key order) must equal ours byte
for byte (65504.0 stays out: cbor2 5.4 writes it in single precision, where RFC 8949's
appendix A has the half, as ours does). cbor2's own encodings, indefinite lengths included, are read by `cbor`.
Skipped without cbor2.
"""

import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import cbor2
except ImportError:
    print("cbor2 missing: skipped")
    sys.exit(0)


def unrepr(text):
    assert text.startswith('"') and text.endswith('"'), text[:80]
    escapes = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}
    return re.sub(r"\\(?:u\{([0-9a-fA-F]+)\}|(.))",
                  lambda m: chr(int(m.group(1), 16)) if m.group(1) else escapes[m.group(2)],
                  text[1:-1])


def generated(rng, depth=0):
    pick = rng.randrange(10 if depth < 5 else 6)
    if pick == 0:
        return None
    if pick == 1:
        return rng.random() < 0.5
    if pick == 2:
        return rng.choice([rng.randrange(-30, 30), rng.randrange(-(2**63), 2**63),
                           rng.randrange(-70000, 70000)])
    if pick == 3:
        return rng.choice([rng.uniform(-1e6, 1e6), float(rng.randrange(-70000, 70000)) / 4,
                           rng.random() * 10 ** rng.randrange(-300, 300), 2.0 ** -24, -0.0])
    if pick in (4, 5):
        return "".join(rng.choice("ab é€😀\n\"") for _ in range(rng.randrange(30)))
    if pick in (6, 7):
        return [generated(rng, depth + 1) for _ in range(rng.randrange(30 if depth == 0 else 5))]
    keys = {"k" * rng.randrange(1, 30) + str(rng.randrange(10)) for _ in range(rng.randrange(5))}
    ordered = sorted(keys, key=lambda k: (len(k.encode()), k.encode()))
    return {k: generated(rng, depth + 1) for k in ordered}


def main():
    tool = sys.argv[1]
    rng = random.Random(20261220)
    root = tempfile.mkdtemp(prefix="cbor-oracle-")
    try:
        docs = [generated(rng) for _ in range(300)]
        calls = []
        for i, doc in enumerate(docs):
            with open(os.path.join(root, f"v{i}.json"), "w", encoding="utf-8") as f:
                json.dump(doc, f)
            with open(os.path.join(root, f"v{i}.cbor"), "wb") as f:
                f.write(cbor2.dumps(doc, canonical=rng.random() < 0.5))
            calls.append(f'json.encode(array(cbor.encode(json("v{i}.json"))), pretty: false)')
            calls.append(f'json.encode(cbor("v{i}.cbor"), pretty: false)')
        expr = "(" + ", ".join(calls) + ',).join("\\u{1}")'
        out = subprocess.run([tool, "eval", "-e", expr, "--root", root],
                             capture_output=True, text=True, check=False)
        if out.returncode != 0:
            print(out.stdout, out.stderr)
            return 1
        texts = unrepr(out.stdout.strip()).split("\x01")
        bad = 0
        for i, doc in enumerate(docs):
            ours = bytes(json.loads(texts[2 * i]))
            if cbor2.loads(ours) != doc:
                print(f"v{i}: cbor2 decodes our bytes differently")
                bad += 1
            if ours != cbor2.dumps(doc, canonical=True):
                print(f"v{i}: our bytes differ from cbor2's canonical encoding")
                bad += 1
            if json.loads(texts[2 * i + 1]) != doc:
                print(f"v{i}: cbor2's bytes decode differently")
                bad += 1
        print(f"{len(docs)} values, {bad} differences")
        return 0 if bad == 0 else 1
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    sys.exit(main())
