#!/usr/bin/env python3
"""Random arithmetic and logic expressions, their values computed by Python, written as
one case table and run through `morvane-dev eval --cases`.

Integers are 64-bit in the scripting language: where Python's exact integer leaves that
range the case expects "value is too large". Cases the two languages answer differently
on purpose are not generated: integer and float mixed beyond 2^53 (exact comparison
there is deliberate), division by zero, and floats that overflow.
"""

import math
import random
import subprocess
import sys

I64 = (-(2**63), 2**63 - 1)
EXACT = 2**53


class Skip(Exception):
    pass


# A value past the 64-bit range: the evaluation fails at the first such step.
OVER = object()


def check_int(v):
    if isinstance(v, int) and not isinstance(v, bool) and not (I64[0] <= v <= I64[1]):
        return OVER
    return v


def num(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def check_float(v):
    if isinstance(v, float) and (math.isinf(v) or math.isnan(v)):
        raise Skip()
    return v


def mixed_beyond_exact(a, b):
    return isinstance(a, int) != isinstance(b, int) and (abs(a) > EXACT or abs(b) > EXACT)


def arith(rng, depth):
    if depth == 0 or rng.random() < 0.3:
        if rng.random() < 0.7:
            v = rng.choice([rng.randint(-9, 9), rng.randint(-(2**31), 2**31), rng.randint(-(2**62), 2**62)])
            return (str(v) if v >= 0 else f"({v})"), v
        f = round(rng.uniform(-1000, 1000), rng.randint(0, 4))
        text = repr(f)
        return (text if f >= 0 else f"({text})"), f
    op = rng.choice(["+", "-", "*", "/", "neg"])
    if op == "neg":
        t, v = arith(rng, depth - 1)
        return f"-({t})", v if v is OVER else check_int(-v)
    lt, lv = arith(rng, depth - 1)
    rt, rv = arith(rng, depth - 1)
    if lv is OVER or rv is OVER:
        return f"({lt} {op} {rt})", OVER
    if mixed_beyond_exact(lv, rv):
        raise Skip()
    if op == "+":
        v = lv + rv
    elif op == "-":
        v = lv - rv
    elif op == "*":
        v = lv * rv
    else:
        if rv == 0:
            raise Skip()
        if abs(lv) > EXACT or abs(rv) > EXACT:
            raise Skip()
        v = lv / rv  # always a float, as in the scripting language
    v = check_int(v)
    return f"({lt} {op} {rt})", v if v is OVER else check_float(v)


def logic(rng, depth):
    if depth == 0 or rng.random() < 0.3:
        if rng.random() < 0.3:
            b = rng.random() < 0.5
            return ("true" if b else "false"), b
        lt, lv = arith(rng, 2)
        rt, rv = arith(rng, 2)
        op = rng.choice(["==", "!=", "<", "<=", ">", ">="])
        if lv is OVER or rv is OVER:
            return f"({lt} {op} {rt})", OVER
        if mixed_beyond_exact(lv, rv):
            raise Skip()
        v = {"==": lv == rv, "!=": lv != rv, "<": lv < rv, "<=": lv <= rv, ">": lv > rv, ">=": lv >= rv}[op]
        return f"({lt} {op} {rt})", v
    op = rng.choice(["and", "or", "not"])
    if op == "not":
        t, v = logic(rng, depth - 1)
        return f"not {t}", v if v is OVER else not v
    lt, lv = logic(rng, depth - 1)
    rt, rv = logic(rng, depth - 1)
    if lv is OVER:
        return f"({lt} {op} {rt})", OVER
    if op == "and":
        return f"({lt} {op} {rt})", False if not lv else rv
    return f"({lt} {op} {rt})", True if lv else rv


def expected(v):
    if v is OVER:
        return "!! value is too large"
    if isinstance(v, bool):
        return "=> true" if v else "=> false"
    if isinstance(v, int):
        return f"=> {v}"
    return None


def main():
    tool, table = sys.argv[1], sys.argv[2]
    rng = random.Random(20261216)
    lines = []
    made = 0
    while made < 3000:
        gen = logic if rng.random() < 0.4 else arith
        try:
            text, v = gen(rng, rng.randint(1, 4))
        except Skip:
            continue
        e = expected(v)
        if e is None:
            # A float compares with Python's shortest exact form of it.
            lines += [f"({text}) == {repr(v) if v >= 0 else '(' + repr(v) + ')'}", "=> true", ""]
        else:
            lines += [text, e, ""]
        made += 1
    with open(table, "w") as f:
        f.write("\n".join(lines))
    r = subprocess.run([tool, "eval", "--cases", table], capture_output=True, text=True)
    sys.stdout.write(r.stdout[-20000:])
    sys.stderr.write(r.stderr[-5000:])
    return r.returncode


if __name__ == "__main__":
    sys.exit(main())
