#!/usr/bin/env python3
"""Gradient sampling against independent oracles: Oklab means through the published Oklab
formulas typed in here, HSL and HSV means through Python's colorsys, for random pairs of
sRGB colours; every sample must come out within 1/255 per channel.

usage: gradient_oracle.py MORVANE_DEV
"""

import colorsys
import random
import subprocess
import sys


def to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def from_linear(c):
    return 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def srgb_to_oklab(r, g, b):
    r, g, b = to_linear(r), to_linear(g), to_linear(b)
    l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b
    m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b
    s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b
    l, m, s = l ** (1 / 3), m ** (1 / 3), s ** (1 / 3)
    return (0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)


def oklab_to_srgb(L, a, b):
    l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3
    m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3
    s = (L - 0.0894841775 * a - 1.2914855480 * b) ** 3
    r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s
    g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s
    bb = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s
    return tuple(from_linear(min(1, max(0, c))) for c in (r, g, bb))


def hue_mean(h1, h2):
    # Degrees; the shorter way round, not reduced below 360 afterwards.
    if abs(h1 - h2) > 180:
        if h1 < h2:
            h1 += 360
        else:
            h2 += 360
    return (h1 + h2) / 2


def hsl_mean(c1, c2, hsv):
    conv = colorsys.rgb_to_hsv if hsv else colorsys.rgb_to_hls
    x1, x2 = conv(*c1), conv(*c2)
    h = hue_mean(x1[0] * 360, x2[0] * 360) % 360 / 360
    if hsv:
        return colorsys.hsv_to_rgb(h, (x1[1] + x2[1]) / 2, (x1[2] + x2[2]) / 2)
    return colorsys.hls_to_rgb(h, (x1[1] + x2[1]) / 2, (x1[2] + x2[2]) / 2)


def main():
    dev = sys.argv[1]
    rng = random.Random(7)
    cases = []
    for space in ("oklab", "color.hsl", "color.hsv"):
        for _ in range(30):
            c1 = tuple(rng.randrange(256) for _ in range(3))
            c2 = tuple(rng.randrange(256) for _ in range(3))
            cases.append((space, c1, c2))
    exprs = []
    for space, c1, c2 in cases:
        a = "rgb({}, {}, {})".format(*c1)
        b = "rgb({}, {}, {})".format(*c2)
        exprs.append(f"gradient.linear({a}, {b}, space: {space}).sample(50%).to-hex()")
    r = subprocess.run([dev, "eval", "-e", "(" + ", ".join(exprs) + ",).join(\" \")"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        print(r.stdout + r.stderr)
        return 1
    got = r.stdout.strip().strip('"').split()
    failed = 0
    for (space, c1, c2), hexed in zip(cases, got):
        u1 = tuple(v / 255 for v in c1)
        u2 = tuple(v / 255 for v in c2)
        if space == "oklab":
            m = [(x + y) / 2 for x, y in zip(srgb_to_oklab(*u1), srgb_to_oklab(*u2))]
            want = oklab_to_srgb(*m)
        else:
            want = hsl_mean(u1, u2, space == "color.hsv")
        want = tuple(round(v * 255) for v in want)
        have = tuple(int(hexed.lstrip("#")[i:i + 2], 16) for i in (0, 2, 4))
        if any(abs(x - y) > 1 for x, y in zip(want, have)):
            failed += 1
            print(f"FAIL {space} {c1} {c2}: got {have}, want {want}")
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed or len(got) != len(cases) else 0


if __name__ == "__main__":
    sys.exit(main())
