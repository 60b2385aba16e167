#!/usr/bin/env python3
"""SVG filters against the filter formulas written out in NumPy: each drawing's one
image (with its soft mask) from `svg FILE --pdf OUT`, read back by `pdfimages -png`,
against the same formulas run on the same input buffer. The inputs are squares on whole
pixels of the four-times buffer, so the buffer is known exactly without a rasteriser.

usage: svg_filters.py MORVANE_DEV WORK_DIR
"""

import glob
import math
import os
import shutil
import subprocess
import sys
import zlib

try:
    import numpy as np
except ImportError:
    np = None

# One user unit is 0.75pt, four pixels a point: three pixels a unit.
PX = 3
TOLERANCE = 3

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def read_png(path):
    """8-bit gray or RGB PNG rows as an array (the only kinds pdfimages writes here)."""
    data = open(path, "rb").read()
    pos, idat, width, height, channels = 8, b"", 0, 0, 1
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            channels = {0: 1, 2: 3}[body[9]]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * channels
    out = np.zeros((height, stride), dtype=np.int32)
    prev = np.zeros(stride, dtype=np.int32)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = np.frombuffer(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)], dtype=np.uint8)
        cur = line.astype(np.int32)
        if f == 1:
            for x in range(channels, stride):
                cur[x] = (cur[x] + cur[x - channels]) & 255
        elif f == 2:
            cur = (cur + prev) & 255
        elif f == 3:
            for x in range(stride):
                left = cur[x - channels] if x >= channels else 0
                cur[x] = (cur[x] + (left + prev[x]) // 2) & 255
        elif f == 4:
            for x in range(stride):
                a = cur[x - channels] if x >= channels else 0
                b = prev[x]
                c = prev[x - channels] if x >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                cur[x] = (cur[x] + pred) & 255
        out[y] = cur
        prev = cur
    return out.reshape(height, width, channels)


def drawn(tool, work, name, svg):
    """The filter's image as premultiplied RGBA floats in 0..1."""
    src = os.path.join(work, name + ".svg")
    pdf = os.path.join(work, name + ".pdf")
    with open(src, "w") as f:
        f.write(svg)
    r = subprocess.run([tool, "svg", src, "--pdf", pdf], capture_output=True, text=True)
    check(r.returncode == 0, name + " draws: " + r.stdout + r.stderr)
    if shutil.which("qpdf"):
        check(subprocess.run(["qpdf", "--check", pdf], capture_output=True).returncode == 0,
              name + ": qpdf finds the file sound")
    prefix = os.path.join(work, name)
    subprocess.run(["pdfimages", "-png", pdf, prefix], check=True)
    files = sorted(glob.glob(prefix + "-*.png"))
    check(len(files) == 2, name + ": one image and its soft mask")
    rgb = read_png(files[0]).astype(np.float64) / 255
    alpha = read_png(files[1]).astype(np.float64) / 255
    return np.concatenate([rgb * alpha, alpha], axis=2)


def square(w, h, box, rgba):
    """A w x h buffer (pixels) holding one square of straight `rgba`, premultiplied."""
    b = np.zeros((h, w, 4))
    x0, y0, x1, y1 = box
    a = rgba[3]
    b[y0:y1, x0:x1] = [rgba[0] * a, rgba[1] * a, rgba[2] * a, a]
    return b


def quantise(b):
    return np.round(np.clip(b, 0, 1) * 255) / 255


def box_pass(b, lo, hi, axis):
    """A box of lo + hi + 1 samples along the axis, transparent outside."""
    n = b.shape[axis]
    pad = [(0, 0)] * 3
    pad[axis] = (lo + 1, hi)
    c = np.cumsum(np.pad(b, pad), axis=axis)
    take = lambda s: np.take(c, np.arange(s, s + n), axis=axis)
    return quantise((take(lo + hi + 1) - take(0)) / (lo + hi + 1))


def blur(b, s):
    """The three boxes a deviation of at least 2 (pixels) stands for."""
    d = int(math.floor(s * 3 * math.sqrt(2 * math.pi) / 4 + 0.5))
    for axis in (1, 0):
        if d % 2 == 1:
            for _ in range(3):
                b = box_pass(b, d // 2, d // 2, axis)
        else:
            b = box_pass(b, d // 2, d // 2 - 1, axis)
            b = box_pass(b, d // 2 - 1, d // 2, axis)
            b = box_pass(b, d // 2, d // 2, axis)
    return b


def offset(b, dx, dy):
    out = np.zeros_like(b)
    h, w = b.shape[:2]
    out[max(dy, 0):h + min(dy, 0), max(dx, 0):w + min(dx, 0)] = \
        b[max(-dy, 0):h + min(-dy, 0), max(-dx, 0):w + min(-dx, 0)]
    return out


def over(a, b):
    return a + b * (1 - a[..., 3:4])


def compare(name, got, want):
    check(got.shape == want.shape, name + ": sides %r against %r" % (got.shape, want.shape))
    if got.shape != want.shape:
        return
    worst = np.abs(got - want).max() * 255
    print("%s: worst %.1f/255" % (name, worst))
    check(worst <= TOLERANCE, "%s: %.1f/255 from the formulas" % (name, worst))


# Perlin's turbulence as the filter formulas give it.
class Turbulence:
    B, BM, N = 0x100, 0xff, 0x1000
    M, A, Q, R = 2147483647, 16807, 127773, 2836

    def __init__(self, seed):
        seed = int(round(seed))
        if seed <= 0:
            seed = -(seed % (self.M - 1)) + 1
        seed = min(seed, self.M - 1)
        B = self.B
        self.lattice = [0] * (B + B + 2)
        self.grad = [[[0.0, 0.0] for _ in range(B + B + 2)] for _ in range(4)]
        for k in range(4):
            for i in range(B):
                self.lattice[i] = i
                for j in range(2):
                    seed = self.random(seed)
                    self.grad[k][i][j] = float((seed % (B + B)) - B) / B
                s = math.hypot(*self.grad[k][i])
                self.grad[k][i] = [self.grad[k][i][0] / s, self.grad[k][i][1] / s]
        for i in range(B - 1, 0, -1):
            k = self.lattice[i]
            seed = self.random(seed)
            j = seed % B
            self.lattice[i], self.lattice[j] = self.lattice[j], k
        for i in range(B + 2):
            self.lattice[B + i] = self.lattice[i]
            for k in range(4):
                self.grad[k][B + i] = list(self.grad[k][i])

    def random(self, seed):
        r = self.A * (seed % self.Q) - self.R * (seed // self.Q)
        return r + self.M if r <= 0 else r

    def noise(self, c, vx, vy):
        def setup(v):
            t = v + self.N
            b0 = int(t) & self.BM
            r0 = t - int(t)
            return b0, (b0 + 1) & self.BM, r0, r0 - 1
        bx0, bx1, rx0, rx1 = setup(vx)
        by0, by1, ry0, ry1 = setup(vy)
        L, g = self.lattice, self.grad[c]
        i, j = L[bx0], L[bx1]
        b00, b10, b01, b11 = L[i + by0], L[j + by0], L[i + by1], L[j + by1]
        curve = lambda t: t * t * (3 - 2 * t)
        lerp = lambda t, a, b: a + t * (b - a)
        sx, sy = curve(rx0), curve(ry0)
        a = lerp(sx, rx0 * g[b00][0] + ry0 * g[b00][1], rx1 * g[b10][0] + ry0 * g[b10][1])
        b = lerp(sx, rx0 * g[b01][0] + ry1 * g[b01][1], rx1 * g[b11][0] + ry1 * g[b11][1])
        return lerp(sy, a, b)

    def value(self, c, x, y, f, octaves, fractal):
        total, ratio, vx, vy = 0.0, 1.0, x * f, y * f
        for _ in range(octaves):
            n = self.noise(c, vx, vy)
            total += (n if fractal else abs(n)) / ratio
            vx, vy, ratio = vx * 2, vy * 2, ratio * 2
        return total


def main():
    tool, work = sys.argv[1], sys.argv[2]
    if np is None or shutil.which("pdfimages") is None:
        print("skipped: NumPy or poppler-utils not installed")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    head = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">'
    whole = 'filterUnits="userSpaceOnUse" x="0" y="0" width="40" height="40"'
    n = 40 * PX
    inner = (10 * PX, 10 * PX, 30 * PX, 30 * PX)

    # A blur of 5 on a black square: only the alpha moves.
    got = drawn(tool, work, "blur", head + '<filter id="f" %s><feGaussianBlur stdDeviation="5"/>'
                '</filter><rect x="10" y="10" width="20" height="20" filter="url(#f)"/></svg>'
                % whole)
    compare("blur", got, blur(square(n, n, inner, (0, 0, 0, 1)), 5 * PX))

    # A drop shadow in sRGB: the alpha blurred, moved, flooded, under the source.
    got = drawn(tool, work, "shadow", head + '<filter id="f" %s color-interpolation-filters='
                '"sRGB"><feDropShadow dx="4" dy="2" stdDeviation="2" flood-color="#0000ff" '
                'flood-opacity="0.5"/></filter><rect x="10" y="10" width="20" height="20" '
                'fill="#ff0000" filter="url(#f)"/></svg>' % whole)
    src = square(n, n, inner, (1, 0, 0, 1))
    shade = offset(blur(src[..., 3:4].repeat(4, axis=2) * [0, 0, 0, 1], 2 * PX), 4 * PX, 2 * PX)
    shade = quantise(np.array([0, 0, 0.5, 0.5]) * shade[..., 3:4])
    compare("drop shadow", got, over(src, shade))

    # Saturation 0 in sRGB: the weighted sum of the channels.
    colour = (0.2, 0.6, 1.0)
    got = drawn(tool, work, "saturate", head + '<filter id="f" color-interpolation-filters="sRGB">'
                '<feColorMatrix type="saturate" values="0"/></filter><rect x="10" y="10" '
                'width="20" height="20" fill="rgb(51,153,255)" filter="url(#f)"/></svg>')
    gray = 0.213 * colour[0] + 0.715 * colour[1] + 0.072 * colour[2]
    region = (int(8 * PX), int(8 * PX), int(32 * PX), int(32 * PX))
    want = square(region[2] - region[0], region[3] - region[1],
                  (2 * PX, 2 * PX, 22 * PX, 22 * PX), (gray, gray, gray, 1))
    compare("saturate 0", got, quantise(want))

    # Arithmetic compositing of a flood and the source.
    got = drawn(tool, work, "arithmetic", head + '<filter id="f" %s color-interpolation-filters='
                '"sRGB"><feFlood flood-color="#808080" result="g"/><feComposite in="SourceGraphic" '
                'in2="g" operator="arithmetic" k1="0.5" k2="0.25" k3="0.5" k4="0.1"/></filter>'
                '<rect x="10" y="10" width="20" height="20" fill="#ff0000" filter="url(#f)"/>'
                '</svg>' % whole)
    a = square(n, n, inner, (1, 0, 0, 1))
    b = np.full((n, n, 4), 128 / 255)
    b[..., 3] = 1
    r = np.clip(0.5 * a * b + 0.25 * a + 0.5 * b + 0.1, 0, 1)
    r[..., :3] = np.minimum(r[..., :3], r[..., 3:4])
    compare("arithmetic", got, quantise(r))

    # Turbulence with a seed, in sRGB, at the centres of the buffer's pixels.
    got = drawn(tool, work, "turbulence", head + '<filter id="f" filterUnits="userSpaceOnUse" '
                'x="0" y="0" width="20" height="20" color-interpolation-filters="sRGB">'
                '<feTurbulence baseFrequency="0.1" numOctaves="2" seed="5"/></filter>'
                '<rect width="20" height="20" filter="url(#f)"/></svg>')
    t = Turbulence(5)
    m = 20 * PX
    want = np.zeros((m, m, 4))
    for y in range(m):
        for x in range(m):
            ux, uy = (x + 0.5) / PX, (y + 0.5) / PX
            v = [min(max(t.value(c, ux, uy, 0.1, 2, False) * 255, 0), 255) / 255 for c in range(4)]
            want[y, x] = [v[0] * v[3], v[1] * v[3], v[2] * v[3], v[3]]
    compare("turbulence", got, quantise(want))

    if failures:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
