#!/usr/bin/env python3
"""The box and transform of every element with an id in the geometry fixtures, from
`morvane-dev svg` against headless Chromium's getBBox and getCTM, within 0.01 user unit.

usage: chromium_oracle.py MORVANE_DEV FIXTURE_DIR
Exits 77 (skipped) when Chromium is not installed.
"""

import html
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

# Chromium draws arcs as its own cubics, whose boxes stray from the true arc's by up to
# about 0.02 % of the radius; a box side may differ by that much where it is larger than
# 0.01 user unit.
TOLERANCE = 0.01
ARC_SHARE = 2e-4

SCRIPT = """<pre id="out"></pre><script>
const out = {};
for (const e of document.querySelectorAll('svg [id]')) {
  if (!(e instanceof SVGGraphicsElement) || e.closest('defs, symbol, marker, pattern, clipPath, mask')) continue;
  const b = e.getBBox(), m = e.getCTM();
  out[e.id] = [b.x, b.y, b.width, b.height, m.a, m.b, m.c, m.d, m.e, m.f];
}
document.getElementById('out').textContent = JSON.stringify(out);
</script>"""


def chromium_boxes(chromium, svg_text, work):
    page = work / "page.html"
    page.write_text("<html><body>" + svg_text + SCRIPT + "</body></html>")
    dom = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--dump-dom",
                          page.as_uri()], capture_output=True, text=True, timeout=120).stdout
    found = re.search(r'<pre id="out">(.*?)</pre>', dom, re.S)
    return json.loads(html.unescape(found.group(1))) if found else {}


def mul(m, n):
    a, b, c, d, e, f = m
    A, B, C, D, E, F = n
    return (a * A + c * B, b * A + d * B, a * C + c * D, b * C + d * D, a * E + c * F + e, b * E + d * F + f)


def map_box(m, box):
    if box is None:
        return None
    x0, y0, x1, y1 = box
    pts = [(x0, y0), (x1, y0), (x0, y1), (x1, y1)]
    xs = [m[0] * x + m[2] * y + m[4] for x, y in pts]
    ys = [m[1] * x + m[3] * y + m[5] for x, y in pts]
    return (min(xs), min(ys), max(xs), max(ys))


def union(a, b):
    if a is None:
        return b
    if b is None:
        return a
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


def our_boxes(tool, path):
    """Reads the printed tree: each id's box in its own user space and its CTM."""
    out = subprocess.run([tool, "svg", str(path)], capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise SystemExit(f"{path}: {out.stdout.strip()}")
    lines = [l for l in out.stdout.splitlines() if l.lstrip().startswith(("group", "path"))]
    nodes = []
    for line in lines:
        depth = (len(line) - len(line.lstrip())) // 2
        ident = re.search(r"#(\S+)", line)
        matrix = re.search(r"matrix\(([^)]*)\)", line)
        box = re.search(r"bbox (\S+) (\S+) (\S+)x(\S+)", line)
        nodes.append({
            "depth": depth, "group": line.lstrip().startswith("group"),
            "id": ident.group(1) if ident else None,
            "m": tuple(float(v) for v in matrix.group(1).split()) if matrix else (1, 0, 0, 1, 0, 0),
            "box": None if not box or box.group(1) == "none" else
            (float(box.group(1)), float(box.group(2)), float(box.group(1)) + float(box.group(3)),
             float(box.group(2)) + float(box.group(4))),
            "clip": " clip" in line,
        })
    result = {}

    def walk(i, ctm):
        """Node i's box in its parent's space, after its own transform; fills result."""
        n = nodes[i]
        inner = mul(ctm, n["m"]) if n["group"] else ctm
        box = n["box"]
        j = i + 1
        while j < len(nodes) and nodes[j]["depth"] > n["depth"]:
            if nodes[j]["depth"] == n["depth"] + 1:
                child = walk(j, inner)
                # A marker is not part of its path's box.
                if not (nodes[j]["group"] and nodes[j]["clip"] and nodes[j]["id"] is None):
                    box = union(box, child)
            j += 1
        if n["id"] and n["id"] not in result and box is not None:
            result[n["id"]] = (box, inner)
        return map_box(n["m"], box) if n["group"] else box

    walk(0, (1, 0, 0, 1, 0, 0))
    return result


def main():
    tool, fixtures = sys.argv[1], pathlib.Path(sys.argv[2])
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("chromium is not installed")
        return 77
    failures = checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        for svg in sorted(fixtures.glob("*.svg")):
            theirs = chromium_boxes(chromium, svg.read_text(), pathlib.Path(tmp))
            ours = our_boxes(tool, svg)
            for ident, v in theirs.items():
                x, y, w, h = v[:4]
                if ident not in ours:
                    if w == 0 and h == 0:
                        continue  # not drawn in either
                    print(f"{svg.name}: #{ident} missing")
                    failures += 1
                    continue
                (x0, y0, x1, y1), m = ours[ident]
                mine = [x0, y0, x1 - x0, y1 - y0, *m]
                checked += 1
                extent = max(abs(w), abs(h))
                if any(abs(a - b) > max(TOLERANCE, ARC_SHARE * extent) for a, b in zip(mine, v)):
                    print(f"{svg.name}: #{ident}\n  ours     {[round(a, 3) for a in mine]}\n"
                          f"  chromium {[round(a, 3) for a in v]}")
                    failures += 1
    print(f"{checked} elements compared, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
