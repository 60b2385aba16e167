#!/usr/bin/env python3
"""The WebAssembly interpreter against its peers, same run:
- the C fixtures of engine/wasm/tests/c: morvane-wasm-bench against wasm-interp on the same
  modules, and against the fixtures' native builds;
- decoding and validating a generated 10 MB module, against wasm-validate;
- instantiation with a 64 MiB memory snapshot copied over it, against a plain copy.
Prints medians and the ratios scripts/bench reads.

usage: wasm_compare.py BUILD [--runs N]"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
FIXTURES = ROOT / "engine" / "wasm" / "tests" / "c"
# Sizes giving each fixture a few hundred milliseconds in the interpreter.
SIZES = {"sha256": 40, "sieve": 20, "quicksort": 20, "json": 15000}


def timed(cmd):
    t0 = time.perf_counter()
    out = subprocess.run(cmd, capture_output=True, text=True, check=True)
    return time.perf_counter() - t0, out.stdout


def leb(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        out.append(b | (0x80 if v else 0))
        if not v:
            return bytes(out)


def big_module(path, functions=2000, body_pairs=700):
    body = bytes([0]) + bytes([0x20, 0, 0x20, 1, 0x6A, 0x21, 0]) * body_pairs + bytes([0x20, 0, 0x0B])
    code = leb(functions) + (leb(len(body)) + body) * functions
    sections = [
        (1, leb(1) + bytes([0x60, 2, 0x7F, 0x7F, 1, 0x7F])),
        (3, leb(functions) + bytes([0]) * functions),
        (10, code),
    ]
    data = b"\0asm\1\0\0\0" + b"".join(bytes([i]) + leb(len(c)) + c for i, c in sections)
    path.write_bytes(data)
    return len(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    bench = Path(args.build) / "bin" / "morvane-wasm-bench"
    clang = shutil.which("clang-14")
    interp = shutil.which("wasm-interp")
    validate = shutil.which("wasm-validate")
    if not (clang and interp and validate):
        print("needs clang-14, lld-14 and wabt")
        return 1
    print("load average: %.1f %.1f %.1f" % os.getloadavg())
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        entry = tmp / "entry.c"
        entry.write_text('int run(int);\n__attribute__((visibility("default"))) int bench(void) '
                         '{ return run(BENCH_N); }\n')
        worst_peer = worst_native = 0.0
        for name, n in SIZES.items():
            wasm, native = tmp / (name + ".wasm"), tmp / name
            subprocess.run([clang, "--target=wasm32", "-O2", "-nostdlib", "-Wl,--no-entry",
                            "-Wl,--export=bench", "-DBENCH_N=%d" % n, "-o", str(wasm),
                            str(FIXTURES / (name + ".c")), str(entry)], check=True)
            subprocess.run(["cc", "-O2", "-o", str(native), str(FIXTURES / (name + ".c")),
                            str(FIXTURES / "native_main.c")], check=True)
            ours, peer, nat = [], [], []
            for _ in range(args.runs):
                t, out = timed([str(bench), "run", str(wasm), "bench"])
                ours.append(t)
                result = re.search(r"result (\S+)", out).group(1)
                t, out = timed([interp, str(wasm), "--run-all-exports"])
                peer.append(t)
                theirs = int(out.strip().rsplit("i32:", 1)[-1]) & 0xFFFFFFFF
                if theirs != int(result[4:]) & 0xFFFFFFFF:
                    print("%s: wasm-interp gave %s, we %s" % (name, out.strip(), result))
                    return 1
                t, out = timed([str(native), str(n)])
                nat.append(t)
                if out.strip() != result:
                    print("%s: native gave %s, we %s" % (name, out.strip(), result))
                    return 1
            o, p, q = (statistics.median(x) for x in (ours, peer, nat))
            worst_peer = max(worst_peer, o / p)
            worst_native = max(worst_native, o / q)
            print("%-10s ours %.3f s  wasm-interp %.3f s  native %.3f s  ours/wasm-interp %.3f  ours/native %.1f"
                  % (name, o, p, q, o / p, o / q))
        print("fixtures: ours / wasm-interp = %.3f" % worst_peer)
        print("fixtures: ours / native = %.2f" % worst_native)

        big = tmp / "big.wasm"
        size = big_module(big)
        ours, peer = [], []
        for _ in range(args.runs):
            _, out = timed([str(bench), "validate", str(big), "3"])
            ours.append(float(re.search(r"seconds (\S+)", out).group(1)))
            t, _ = timed([validate, str(big)])
            peer.append(t)
        o, p = statistics.median(ours), statistics.median(peer)
        print("validate %d bytes: ours %.3f s  wasm-validate %.3f s" % (size, o, p))
        print("validate: ours / wasm-validate = %.3f" % (o / p))

    _, out = timed([str(bench), "snapshot", str(max(3, args.runs))])
    print(out.strip())
    print("snapshot: ours / plain copy = %s" % re.search(r"ratio (\S+)", out).group(1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
