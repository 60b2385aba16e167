#!/usr/bin/env python3
"""Modules that wasm-opt -ttf builds from random seeds, run by wasm-opt --fuzz-exec-before
and by morvane-dev wasm --run-exports: the calls, logged values, results and traps must be
the same (trap messages are each interpreter's own, so only the trap itself counts).
Reference types stay off: this wasm-opt's generator then also emits typed function
references, which are past the interpreter's features.

usage: differential.py MORVANE_DEV WORK_DIR [COUNT] [FIRST_SEED]
Exits 77 when wasm-opt is missing."""

import math
import random
import re
import shutil
import subprocess
import sys
from pathlib import Path

FEATURES = [
    "--enable-sign-ext", "--enable-mutable-globals", "--enable-nontrapping-float-to-int",
    "--enable-bulk-memory", "--enable-multivalue",
    "--enable-tail-call", "--enable-extended-const",
]


def events(text):
    out = []
    for line in text.splitlines():
        if line.startswith("[fuzz-exec] calling "):
            out.append(("call", line[len("[fuzz-exec] calling "):]))
        elif line.startswith("[fuzz-exec] note result: "):
            name, _, value = line[len("[fuzz-exec] note result: "):].partition(" => ")
            out.append(("result", name, value))
        elif line.startswith("[LoggingExternalInterface logging "):
            out.append(("log", line[len("[LoggingExternalInterface logging "):-1]))
        elif line.startswith("[trap "):
            out.append(("trap",))
    return out


NAN = re.compile(r"^-?nan(:0x[0-9a-f]+)?$")


def same_value(a, b):
    """Values as each prints them: integers exactly, floats to the printing's precision,
    NaNs by payload (reported apart)."""
    if a == b:
        return True
    def split(v):
        return v.replace("(", " ").replace(")", " ").replace(",", " ").split()
    pa, pb = split(a), split(b)
    if len(pa) != len(pb):
        return False
    for x, y in zip(pa, pb):
        if x == y:
            continue
        if NAN.match(x) or NAN.match(y):
            if NAN.match(x) and NAN.match(y):
                raise NanBits("%s vs %s" % (x, y))
            return False
        try:
            fx, fy = float(x), float(y)
        except ValueError:
            return False
        if math.isinf(fx) or math.isinf(fy) or fx == fy:
            if fx != fy:
                return False
            continue
        if abs(fx - fy) > 1e-15 * max(abs(fx), abs(fy)):
            return False
    return True


class NanBits(Exception):
    pass


def compare(theirs, ours):
    if len(theirs) != len(ours):
        return "event count %d vs %d" % (len(theirs), len(ours))
    for i, (t, o) in enumerate(zip(theirs, ours)):
        if t[0] != o[0]:
            return "event %d: %s vs %s" % (i, t, o)
        if t[0] == "call" and t[1] != o[1]:
            return "event %d: %s vs %s" % (i, t, o)
        if t[0] == "log" and not same_value(t[1], o[1]):
            return "event %d: %s vs %s" % (i, t, o)
        if t[0] == "result" and (t[1] != o[1] or not same_value(t[2], o[2])):
            return "event %d: %s vs %s" % (i, t, o)
    return None


def main():
    tool, work = sys.argv[1], Path(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    first = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    verbose = True
    wasm_opt = shutil.which("wasm-opt")
    if not wasm_opt:
        print("wasm-opt is not installed (apt-get install binaryen)")
        return 77
    work.mkdir(parents=True, exist_ok=True)
    stats = {"same": 0, "nan bits": 0, "skipped": 0, "differ": 0}
    for seed in range(first, first + count):
        rng = random.Random(seed)
        seed_file = work / "seed.bin"
        seed_file.write_bytes(bytes(rng.getrandbits(8) for _ in range(rng.randint(200, 4000))))
        module = work / ("m%d.wasm" % seed)
        try:
            theirs = subprocess.run(
                [wasm_opt, "-ttf", str(seed_file), *FEATURES, "--fuzz-exec-before", "-o", str(module)],
                capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            stats["skipped"] += 1
            continue
        if theirs.returncode != 0 or not module.exists():
            stats["skipped"] += 1
            continue
        ours = subprocess.run([tool, "wasm", str(module), "--run-exports"], capture_output=True,
                              text=True, timeout=120)
        try:
            problem = compare(events(theirs.stdout), events(ours.stdout))
            if ours.returncode != 0:
                problem = "exit %d: %s" % (ours.returncode, ours.stderr.strip())
        except NanBits as e:
            stats["nan bits"] += 1
            if verbose:
                print("seed %d: NaN bits differ: %s" % (seed, e))
            module.unlink()
            continue
        if problem:
            stats["differ"] += 1
            print("seed %d differs: %s (kept %s)" % (seed, problem, module))
        else:
            stats["same"] += 1
            module.unlink()
    print(", ".join("%d %s" % (v, k) for k, v in stats.items()))
    print("%d passed, %d failed" % (stats["same"] + stats["nan bits"], stats["differ"]))
    return 1 if stats["differ"] else 0


if __name__ == "__main__":
    sys.exit(main())
