#!/usr/bin/python3
"""Writes ../src/maps_data.inc: the sampled colour maps as byte tables.

rocket, mako, vlag, icefire, flare and crest are seaborn's published 256-entry tables,
coolwarm is matplotlib's 256-entry table; each channel is quantised to k/255. rainbow is
ours: a cubehelix rainbow bent smoothly through its fixed entries, cyclic.

Needs python3-seaborn and python3-matplotlib; the build uses only the committed output.
"""

import os
import sys

import numpy as np
import matplotlib
import seaborn.cm as scm

RAINBOW_FIXED = {0: "7c4bbb", 1: "7f4bbc", 64: "ff666a", 128: "adf05a", 192: "54cbc9", 254: "7b4dbe"}


def quantise(rows):
    return [[int(min(255, max(0, round(float(v) * 255)))) for v in row[:3]] for row in rows]


def cubehelix_rainbow(i):
    """The cyclic cubehelix rainbow (Green 2011 with a turning hue), sRGB 0..255."""
    t = i / 255.0
    ts = abs(t - 0.5)
    h = np.radians(360 * t - 100 + 120)
    s, l = 1.5 - 1.5 * ts, 0.8 - 0.9 * ts
    a = s * l * (1 - l)
    c, n = np.cos(h), np.sin(h)
    return [255 * (l + a * (-0.14861 * c + 1.78277 * n)), 255 * (l + a * (-0.29227 * c - 0.90649 * n)),
            255 * (l + a * (1.97294 * c))]


def rainbow():
    # The cubehelix rainbow, bent through the fixed entries by the smallest trigonometric
    # series of the differences (period 255 entries, so the last repeats the first).
    period = 255.0

    def basis(x):
        w = 2 * np.pi * x / period
        return [1, np.cos(w), np.sin(w), np.cos(2 * w), np.sin(2 * w), np.cos(3 * w)]

    idx = sorted(RAINBOW_FIXED)
    a = np.array([basis(i) for i in idx])
    channels = []
    for ch in range(3):
        y = np.array([int(RAINBOW_FIXED[i][2 * ch:2 * ch + 2], 16) - cubehelix_rainbow(i)[ch] for i in idx])
        coeff = np.linalg.solve(a, y)
        channels.append([cubehelix_rainbow(i)[ch] + float(np.dot(basis(i), coeff)) for i in range(256)])
    return [[int(min(255, max(0, round(channels[c][i])))) for c in range(3)] for i in range(256)]


def table(name, rows):
    assert len(rows) == 256, name
    body = ",\n".join("    {%d, %d, %d}" % tuple(r) for r in rows)
    return "constexpr std::uint8_t %s[256][3] = {\n%s};\n" % (name, body)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "maps_data.inc")
    coolwarm = matplotlib.colormaps["coolwarm"].resampled(256)(np.arange(256))
    parts = [
        "// Written by maps/make_maps.py; do not edit.\n",
        table("kRainbow", rainbow()),
        table("kRocket", quantise(scm._rocket_lut)),
        table("kMako", quantise(scm._mako_lut)),
        table("kCoolwarm", quantise(coolwarm)),
        table("kVlag", quantise(scm._vlag_lut)),
        table("kIcefire", quantise(scm._icefire_lut)),
        table("kFlare", quantise(scm._flare_lut)),
        table("kCrest", quantise(scm._crest_lut)),
    ]
    with open(out, "w") as f:
        f.write("\n".join(parts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
