#!/usr/bin/env python3
"""The extra stops a gradient mixed in Oklab, Oklch, HSL or HSV gets in the PDF, against an
independent transcription of the adaptive walk written out below: for 200 random two-stop
gradients `morvane-dev compile -o` must write the same intermediate offsets, with colours
within 1/255 of the transcription's.

The transcription works in 64-bit floats rounded to 32 bits where the engine keeps 32-bit
values; a walk whose refinement test lands within a hair of the threshold could go either
way, so such a gradient is reported as undecided instead of failing (none with this seed).

usage: gradient_walk.py MORVANE_DEV WORK_DIR
"""

import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys


def f32(x):
    if math.isnan(x) or math.isinf(x):
        return x
    return struct.unpack("f", struct.pack("f", x))[0]


def clamp(v, lo=0.0, hi=1.0):
    return min(hi, max(lo, v))


# sRGB transfer curves.
def decode(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def encode(v):
    if v <= 0.0031308:
        return 12.92 * v
    return 1.055 * math.copysign(abs(v) ** (1 / 2.4), v) - 0.055


# The published Oklab transform between linear sRGB and Oklab.
def linear_to_oklab(r, g, b):
    l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b
    m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b
    s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b
    l, m, s = (math.copysign(abs(x) ** (1 / 3), x) for x in (l, m, s))
    return (0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)


def oklab_to_linear(L, a, b):
    l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3
    m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3
    s = (L - 0.0894841775 * a - 1.2914855480 * b) ** 3
    return (4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)


def wrapped(h):
    x = h - math.ceil((h + 180) / 360 - 1) * 360
    x = math.fmod(x, 360)
    return x + 360 if x < 0 else x


def reduced(h):
    x = h - math.floor(h / 360) * 360
    return 0.0 if x >= 360 else x


def hexcone(space, h, s, v):
    """HSL or HSV to sRGB, unclamped."""
    H = reduced(h) / 60
    if space == "hsv":
        C = s * v
        m = v - C
    else:
        C = (1 - abs(2 * v - 1)) * s
        m = v - C / 2
    X = C * (1 - abs(H - 2 * math.floor(H / 2) - 1))
    rgb = [(C, X, 0), (X, C, 0), (0, C, X), (0, X, C), (X, 0, C), (C, 0, X)][min(int(H), 5)]
    return tuple(c + m for c in rgb)


def rgb_to_hexcone(space, r, g, b):
    r, g, b = max(r, 0), max(g, 0), max(b, 0)
    if r > g:
        top, low = ("b", g) if b > r else ("r", min(g, b))
    else:
        top, low = ("b", r) if b > g else ("g", min(r, b))
    hi = {"r": r, "g": g, "b": b}[top]
    if hi == low:
        hue = sat = 0.0
    else:
        offset, diff = {"r": (0, g - b), "g": (2, b - r), "b": (4, r - g)}[top]
        hue = 60 * (offset + diff / (hi - low))
    if space == "hsv":
        if hi != low:
            sat = (hi - low) / hi
        return hue, clamp(sat), clamp(hi)
    total = hi + low
    if hi != low:
        sat = (hi - low) / (2 - total if total > 1 else total)
    return hue, clamp(sat), clamp(total / 2)


# Colours are (space, four components), the components rounded to 32 bits.
def make(space, comps):
    return (space, tuple(f32(c) for c in comps))


def from_srgb(space, r, g, b, alpha):
    """An sRGB colour converted into the gradient's mixing space."""
    if space in ("oklab", "oklch"):
        L, a, bb = linear_to_oklab(decode(r), decode(g), decode(b))
        if space == "oklab":
            return make(space, (clamp(L), a, bb, clamp(alpha)))
        C = max(math.hypot(a, bb), 0)
        h = (math.atan2(-bb, -a) + math.pi) * 57.29578
        return make(space, (clamp(L), C, h, clamp(alpha)))
    h, s, v = rgb_to_hexcone(space, r, g, b)
    return make(space, (h, s, v, clamp(alpha)))


def to_rgb(color):
    space, c = color
    if space == "srgb":
        return c
    if space in ("oklab", "oklch"):
        L, a, b = c[0], c[1], c[2]
        if space == "oklch":
            C = max(c[1], 0)
            a, b = C * math.cos(c[2] * 0.017453292), C * math.sin(c[2] * 0.017453292)
        rgb = tuple(encode(x) for x in oklab_to_linear(L, a, b))
    else:
        rgb = hexcone(space, c[0], c[1], c[2])
    return tuple(f32(clamp(x)) for x in rgb + (c[3],))


HUE_INDEX = {"oklch": 2, "hsl": 0, "hsv": 0}


def vec4(color):
    space, c = color
    c = list(c)
    if space in HUE_INDEX:
        c[HUE_INDEX[space]] = wrapped(c[HUE_INDEX[space]])
    return c


def mix(c1, w1, c2, w2, space):
    """The two-colour mix in `space`; both colours are already in it, or in sRGB for `srgb`."""
    if space == "srgb":
        x1, x2 = list(to_rgb(c1)), list(to_rgb(c2))
    else:
        x1, x2 = vec4(c1), vec4(c2)
    w1, w2 = f32(w1), f32(w2)
    total = w1 + w2
    out = [(a * w1 + b * w2) / total for a, b in zip(x1, x2)]
    k = HUE_INDEX.get(space)
    if k is not None:
        h1, h2 = x1[k], x2[k]
        if abs(h1 - h2) > 180:
            if h1 < h2:
                h1 += 360
            else:
                h2 += 360
        out[k] = (h1 * w1 + h2 * w2) / total
    return make(space, out)


def sample(stops, space, t):
    t = clamp(0.0 if math.isnan(t) else t)
    k = sum(1 for _, off in stops if off < t)
    if k == 0:
        j = 1
        while j < len(stops) and stops[j][1] == 0:
            j += 1
        return stops[j - 1][0]
    if k == len(stops):
        return stops[-1][0]
    (ca, ta), (cb, tb) = stops[k - 1], stops[k]
    u = (t - ta) / (tb - ta)
    return mix(ca, 1 - u, cb, u, space)


def walk(stops, space, left, right):
    """The extra stops between two neighbouring stops, and the narrowest margin by which
    a refinement test was decided."""
    (A, t0), (B, t1) = left, right
    dt = t1 - t0
    i, n, t = 1, 1, t1
    out = []
    margin = math.inf
    while True:
        tm = t0 + dt * (i - 0.5) / n
        S = sample(stops, space, tm)
        M = mix(A, 0.5, B, 0.5, "srgb")
        s, m = to_rgb(S), to_rgb(M)
        d = f32(math.sqrt(sum((s[k] * s[3] - m[k] * m[3]) ** 2 for k in range(3))))
        if n < 64:
            margin = min(margin, abs(d - 0.001))
        if n < 64 and d > 0.001:
            n, i = 2 * n, 2 * i - 1
            t = t0 + dt * i / n
            B = sample(stops, space, t)
            continue
        if i >= n:
            return out, margin
        out.append((B, t))
        A = B
        while i % 2 == 0:
            i //= 2
            n //= 2
        i += 1
        t = t0 + dt * i / n
        B = sample(stops, space, t)


SPACES = {"oklab": "oklab", "oklch": "oklch", "hsl": "color.hsl", "hsv": "color.hsv"}


def cases():
    rng = random.Random(115)
    out = []
    for k in range(200):
        space = list(SPACES)[k % 4]
        colours = []
        for _ in range(2):
            rgb = tuple(rng.randrange(256) for _ in range(3))
            # Now and then a translucent stop: the walk compares premultiplied colours.
            alpha = 255 if rng.random() < 0.8 else rng.randrange(256)
            colours.append((rgb, alpha))
        out.append((space, colours))
    return out


def expression(space, colours):
    stops = ", ".join(f"rgb({r}, {g}, {b}, {a})" for (r, g, b), a in colours)
    return f"gradient.linear({stops}, space: {SPACES[space]})"


def expected(space, colours):
    stops = [(from_srgb(space, *(c / 255 for c in rgb), a / 255), off)
             for ((rgb, a), off) in zip(colours, (0.0, 1.0))]
    return walk(stops, space, stops[0], stops[1])


def resolve(objects, ref):
    if isinstance(ref, str) and ref.endswith(" R"):
        return objects[f"obj:{ref}"]["value"]
    return ref


def written_stops(objects, page):
    """The stops of the one shading pattern a page paints with, as (offset, rgb bytes)."""
    res = resolve(objects, resolve(objects, page)["/Resources"])
    patterns = resolve(objects, res["/Pattern"])
    pattern = resolve(objects, next(iter(patterns.values())))
    shading = resolve(objects, pattern["/Shading"])
    fn = resolve(objects, shading["/Function"])
    if fn["/FunctionType"] == 2:
        parts, bounds = [fn], []
    else:
        parts = [resolve(objects, p) for p in resolve(objects, fn["/Functions"])]
        bounds = resolve(objects, fn["/Bounds"])
    offsets = [0.0] + list(bounds) + [1.0]
    colours = [resolve(objects, p)["/C0"] for p in parts] + [resolve(objects, parts[-1])["/C1"]]
    return [(o, tuple(round(v * 255) for v in c)) for o, c in zip(offsets, colours)]


def main():
    dev, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    table = cases()
    src = os.path.join(work, "walk.mrv")
    pdf = os.path.join(work, "walk.pdf")
    with open(src, "w") as f:
        f.write("#set page(width: 20pt, height: 20pt, margin: 0pt)\n")
        f.write("#pagebreak()\n".join(
            f"#rect(width: 20pt, height: 20pt, fill: {expression(s, c)})\n" for s, c in table))
    r = subprocess.run([dev, "compile", src, "-o", pdf], capture_output=True, text=True)
    if r.returncode != 0:
        print(r.stdout + r.stderr)
        return 1
    q = subprocess.run(["qpdf", "--json", "--json-key=pages", "--json-key=qpdf", pdf],
                       capture_output=True, text=True)
    if q.returncode != 0:
        print(q.stdout + q.stderr)
        return 1
    doc = json.loads(q.stdout)
    objects = doc["qpdf"][1]
    pages = [p["object"] for p in doc["pages"]]
    if len(pages) != len(table):
        print(f"FAIL {len(pages)} pages for {len(table)} gradients")
        return 1
    failed = undecided = extra = 0
    for (space, colours), page in zip(table, pages):
        want, margin = expected(space, colours)
        got = [s for s in written_stops(objects, page) if 0 < s[0] < 1]
        extra += len(want)
        name = expression(space, colours)
        ok = len(got) == len(want)
        for (o, have), (c, t) in zip(got, want):
            rgb = tuple(round(v * 255) for v in to_rgb(c)[:3])
            ok = ok and abs(o - t) < 1e-5 and all(abs(x - y) <= 1 for x, y in zip(have, rgb))
        if ok:
            continue
        if margin < 1e-6:
            undecided += 1
            print(f"UNDECIDED {name}: the test was decided by {margin:.2e}")
            continue
        failed += 1
        print(f"FAIL {name}:\n  got  {got}\n  want "
              f"{[(t, tuple(round(v * 255) for v in to_rgb(c)[:3])) for c, t in want]}")
    print(f"{len(table) - failed - undecided} agreed ({extra} extra stops), "
          f"{undecided} undecided, {failed} failed")
    return 1 if failed or undecided > 2 else 0


if __name__ == "__main__":
    sys.exit(main())
