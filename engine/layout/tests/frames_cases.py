#!/usr/bin/env python3
"""Runs the case tables of page layout through `morvane-dev compile --frames=json`.

A table holds cases; each is `=== name`, the document, `---`, then one expectation a line:
  pages N                       the number of pages
  page P size W H               page P's size in pt
  page P number N | bleed L T R B
  start ELEM[#K] page P at X Y  the K-th start tag of ELEM (1 when left out), page and point
  no start ELEM                 no start tag of ELEM on any page
  error MESSAGE | hint HINT     the compilation fails with it (exit 1)
  warning TEXT                  a warning on standard error holds TEXT
  shapes N | groups N | links N | images N
                                how many items of the kind all pages hold
  shape#K page P at X Y GEOMETRY W H [fill F] [stroke W PAINT]
                                the K-th shape (document order): rect, curve or line, its
                                box's size, and its fill and stroke as the listing prints them
  group#K page P at X Y size W H [clip] [label NAME]
                                the K-th group frame, clipped or labelled as given
  link#K page P at X Y size W H the K-th link area
  image#K page P at X Y size W H
                                the K-th image, at the size it is drawn
  text#K page P at X Y TEXT     the K-th text run, at its baseline, showing TEXT (and
                                the spaces a line's end keeps)
  ids#K ID...                   the glyph ids of the K-th text run, in order
  width#K W                     the K-th text run's advance width
Documents that set the font "DejaVu Sans" get the system's DejaVu fonts; those that name
"Latin Modern Math", "STIX Math" or "Inter" get these fonts' Debian folders, and those that name a
"Crafted ..." face the folder of the crafted math faces (MORVANE_CRAFTED_MATH).
Lengths compare to three decimals.
"""
import json
import os
import pathlib
import subprocess
import sys


def parse(path):
    cases, cur, part = [], None, None
    for line in path.read_text().splitlines():
        if line.startswith("=== "):
            cur = {"name": line[4:].strip(), "src": [], "expect": []}
            cases.append(cur)
            part = "src"
        elif line == "---" and cur is not None:
            part = "expect"
        elif cur is not None:
            if part == "expect":
                if line.strip() and not line.startswith("#"):
                    cur["expect"].append(line.strip())
            else:
                cur["src"].append(line)
    return cases


def starts(doc):
    """Every start tag: (element name, page number, x, y), in page and item order."""
    out = []
    for p, page in enumerate(doc["pages"], 1):
        stack = [(page["items"], 0.0, 0.0, 0)]
        while stack:
            items, ox, oy, i = stack.pop()
            if i == len(items):
                continue
            stack.append((items, ox, oy, i + 1))
            it = items[i]
            x, y = ox + it["x"], oy + it["y"]
            if it["kind"] == "group":
                stack.append((it["items"], x, y, 0))
            elif it["kind"] == "tag" and it["tag"] == "start":
                out.append((it["element"].split(" @ ")[0], p, x, y))
    return out


def items(doc):
    """Every shape, group, link and image: (kind, page number, x, y, item), depth first."""
    out = []
    for p, page in enumerate(doc["pages"], 1):
        stack = [(page["items"], 0.0, 0.0, 0)]
        while stack:
            its, ox, oy, i = stack.pop()
            if i == len(its):
                continue
            stack.append((its, ox, oy, i + 1))
            it = its[i]
            x, y = ox + it["x"], oy + it["y"]
            if it["kind"] in ("shape", "group", "link", "image", "text"):
                out.append((it["kind"], p, x, y, it))
            if it["kind"] == "group":
                stack.append((it["items"], x, y, 0))
    return out


def check_item(e, w, found):
    kind, _, k = w[0].partition("#")
    hits = [f for f in found if f[0] == kind]
    k = int(k or 1)
    if len(hits) < k:
        return f"{e}: only {len(hits)} found"
    _, p, x, y, it = hits[k - 1]
    got = f"page {p} at {x:.3f} {y:.3f}"
    if p != int(w[2]) or not close(x, w[4]) or not close(y, w[5]):
        return f"{e}: {got}"
    rest = w[6:]
    if kind == "text":
        want = e.split(" ", 6)[6] if len(w) > 6 else ""
        # A case line cannot end in a space: the spaces a line's end keeps in its last
        # run are not compared.
        return None if it["text"].rstrip(" ") == want else f"{e}: {got} {it['text']!r}"
    if kind == "shape":
        if it["geometry"] != rest[0] or not close(it["width"], rest[1]) or not close(it["height"], rest[2]):
            return f"{e}: {got} {it['geometry']} {it['width']} {it['height']}"
        words = " ".join(rest[3:])
        if words:
            have = f"fill {it['fill']} stroke {it['stroke']}"
            if "stroke" not in words:
                have = f"fill {it['fill']}"
            elif not words.startswith("fill"):
                have = f"stroke {it['stroke']}"
            if have != words:
                return f"{e}: {have}"
        return None
    if not close(it["width"], rest[1]) or not close(it["height"], rest[2]):
        return f"{e}: {got} size {it['width']} {it['height']}"
    if kind == "group":
        if ("clip" in rest) != it["clip"]:
            return f"{e}: clip {it['clip']}"
        if "label" in rest and it["label"] != rest[rest.index("label") + 1]:
            return f"{e}: label {it['label']}"
    return None


def close(a, b):
    return abs(float(a) - float(b)) < 0.0015


def check(case, tool, work):
    src = work / "case.mrv"
    src.write_text("\n".join(case["src"]) + "\n")
    fonts = []
    text = "\n".join(case["src"])
    if 'font: "DejaVu Sans"' in text:
        fonts = ["--font-path", "/usr/share/fonts/truetype/dejavu"]
    if '"Latin Modern Math"' in text:
        fonts += ["--font-path", "/usr/share/texmf/fonts/opentype/public/lm-math"]
    if '"STIX Math"' in text:
        fonts += ["--font-path", "/usr/share/fonts/opentype/stix-word"]
    if '"Inter"' in text:
        fonts += ["--font-path", "/usr/share/fonts/opentype/inter"]
    if '"Crafted ' in text:
        fonts += ["--font-path", os.environ.get("MORVANE_CRAFTED_MATH", "crafted math: unset")]
    r = subprocess.run([tool, "compile", str(src), "--frames=json", *fonts], capture_output=True,
                       text=True, timeout=600)
    wants_error = any(e.startswith(("error ", "hint ")) for e in case["expect"])
    fails = []
    if wants_error != (r.returncode == 1):
        return [f"exit {r.returncode}: {r.stdout[:400]}{r.stderr[:400]}"]
    doc = json.loads(r.stdout) if r.returncode == 0 else None
    found = starts(doc) if doc else []
    drawn = items(doc) if doc else []
    for e in case["expect"]:
        w = e.split()
        if w[0] == "pages":
            if len(doc["pages"]) != int(w[1]):
                fails.append(f"{e}: {len(doc['pages'])} pages")
        elif w[0] == "page":
            page = doc["pages"][int(w[1]) - 1]
            if w[2] == "size" and not (close(page["width"], w[3]) and close(page["height"], w[4])):
                fails.append(f"{e}: {page['width']} {page['height']}")
            if w[2] == "number" and page["number"] != int(w[3]):
                fails.append(f"{e}: {page['number']}")
            if w[2] == "bleed" and not all(close(a, b) for a, b in zip(page["bleed"], w[3:7])):
                fails.append(f"{e}: {page['bleed']}")
        elif w[0] == "start":
            name, _, k = w[1].partition("#")
            hits = [s for s in found if s[0] == name]
            k = int(k or 1)
            if len(hits) < k:
                fails.append(f"{e}: only {len(hits)} found")
                continue
            _, p, x, y = hits[k - 1]
            if p != int(w[3]) or not close(x, w[5]) or not close(y, w[6]):
                fails.append(f"{e}: page {p} at {x:.3f} {y:.3f}")
        elif w[0] == "no" and w[1] == "start":
            if any(s[0] == w[2] for s in found):
                fails.append(f"{e}: found")
        elif w[0] in ("shapes", "groups", "links", "images"):
            n = sum(1 for f in drawn if f[0] == w[0][:-1])
            if n != int(w[1]):
                fails.append(f"{e}: {n}")
        elif w[0].partition("#")[0] in ("shape", "group", "link", "image", "text"):
            bad = check_item(e, w, drawn)
            if bad:
                fails.append(bad)
        elif w[0].partition("#")[0] in ("ids", "width"):
            kind, _, k = w[0].partition("#")
            runs = [f[4] for f in drawn if f[0] == "text"]
            k = int(k or 1)
            if len(runs) < k:
                fails.append(f"{e}: only {len(runs)} runs")
            elif kind == "ids" and [g[0] for g in runs[k - 1]["ids"]] != [int(v) for v in w[1:]]:
                fails.append(f"{e}: {[g[0] for g in runs[k - 1]['ids']]}")
            elif kind == "width" and not close(runs[k - 1]["width"], w[1]):
                fails.append(f"{e}: {runs[k - 1]['width']}")
        elif w[0] in ("error", "hint"):
            want = ("error: " if w[0] == "error" else "hint: ") + e.split(" ", 1)[1]
            if want not in r.stdout:
                fails.append(f"{e}: got {r.stdout[:300]}")
        elif w[0] == "warning":
            if e.split(" ", 1)[1] not in r.stderr:
                fails.append(f"{e}: got {r.stderr[:300]}")
        else:
            fails.append(f"unknown expectation {e}")
    return fails


def hostile(tool, work):
    """Generated documents too large for a table: a result or a clear error, never a crash."""
    fails = []
    deep = work / "deep.mrv"
    deep.write_text("#block[" * 100000 + "x" + "]" * 100000 + "\n")
    r = subprocess.run([tool, "compile", str(deep), "--frames=json"], capture_output=True,
                       text=True, timeout=600)
    if r.returncode != 1 or "error: maximum" not in r.stdout:
        fails.append(f"100,000 nested blocks: exit {r.returncode}: {r.stdout[:300]}")
    # Just within the parser's limit, the layout's own limit answers.
    deep.write_text("#block[" * 100 + "x" + "]" * 100 + "\n")
    r = subprocess.run([tool, "compile", str(deep), "--frames=json"], capture_output=True,
                       text=True, timeout=600)
    if r.returncode != 1 or "error: maximum layout depth exceeded" not in r.stdout:
        fails.append(f"100 nested blocks: exit {r.returncode}: {r.stdout[:300]}")
    # Padding built in a loop is not limited by the parser: a depth limit ends it.
    deep.write_text("#let c = [x]\n#for i in range(100000) { c = pad(c) }\n#c\n")
    r = subprocess.run([tool, "compile", str(deep), "--frames=json"], capture_output=True,
                       text=True, timeout=600)
    if r.returncode != 1 or "error: maximum" not in r.stdout:
        fails.append(f"100,000 nested pads: exit {r.returncode}: {r.stdout[:300]}")
    breaks = work / "breaks.mrv"
    breaks.write_text("#for i in range(100000) [#pagebreak()]\n")
    r = subprocess.run([tool, "compile", str(breaks), "--frames=json"], capture_output=True,
                       text=True, timeout=600)
    if r.returncode != 0 or len(json.loads(r.stdout)["pages"]) != 100001:
        fails.append(f"100,000 page breaks: exit {r.returncode}: {r.stdout[:300]}")
    # Tables a layouter could choke on: pages or a clear error, in bounded time.
    tables = {
        "a 100,000-row table": "#table(..range(100000).map(i => [#i]))",
        "a cell spanning 10,000 rows": "#table(columns: 2, table.cell(rowspan: 10000)[x], "
        "..range(10000).map(i => [#i]))",
        "1,000 columns of 1fr in 10pt": "#set page(width: 10pt)\n"
        "#table(columns: (1fr,) * 1000, ..range(3000).map(i => [#i]))",
        "a header of 500 rows that never fits": "#set page(height: 100pt)\n"
        "#table(table.header(..range(500).map(i => [#i])), [a], [b])",
        "a gutter of 1e9pt": "#table(columns: 2, gutter: 1e9pt, [a], [b], [c], [d])",
        "negative relative rows": "#table(columns: 2, rows: (-50pt, -20%), [a], [b], [c], [d])",
    }
    for name, text in tables.items():
        doc = work / "table.mrv"
        doc.write_text(text + "\n")
        r = subprocess.run([tool, "compile", str(doc), "--frames=json"], capture_output=True,
                           text=True, timeout=600)
        ok = r.returncode == 0 and len(json.loads(r.stdout)["pages"]) >= 1
        ok = ok or (r.returncode == 1 and "error:" in r.stdout)
        if not ok:
            fails.append(f"{name}: exit {r.returncode}: {r.stdout[:300]}")
    # Paragraphs a breaker could choke on, set in a real font: lines or a clear error.
    dejavu = "/usr/share/fonts/truetype/dejavu"
    head = '#set text(font: "DejaVu Sans")\n'
    paragraphs = {
        "a 1 MB word": head + "x" * 1000000,
        "100,000 soft hyphens, justified": head + "#set text(hyphenate: true)\n#set par(justify: true)\n"
        + "ab\u00ad" * 100000,
        "a 200-character address": head + '#set page(width: 100pt)\n#"https://' + "a/b" * 66 + 'ab"',
        "hyphenation in an unknown language": head + '#set text(hyphenate: true, lang: "xx")\n'
        "#set par(justify: true)\nhyphenation everywhere",
        "spacing limits of 1000%": head + "#set par(justify: true, justification-limits: "
        "(spacing: (min: 10%, max: 1000%)))\n" + "word " * 200,
        "a page 0pt wide": head + "#set page(width: 0pt, margin: 0pt)\n#set par(justify: true)\nsome words",
    }
    for name, text in paragraphs.items():
        doc = work / "paragraph.mrv"
        doc.write_text(text + "\n")
        r = subprocess.run([tool, "compile", str(doc), "--lines", "--font-path", dejavu], capture_output=True,
                           text=True, timeout=600)
        if r.returncode != 0 or not r.stdout.startswith("paragraph 1:"):
            fails.append(f"{name}: exit {r.returncode}: {r.stdout[:300]}")
    # Equations a math layouter could choke on, set in Latin Modern Math.
    lm = "/usr/share/texmf/fonts/opentype/public/lm-math"
    head = '#show math.equation: set text(font: "Latin Modern Math")\n'
    doc = work / "equation.mrv"
    # Rows of x (453 units, 4.983pt, 7.15pt apart) go 58 to a 700.157pt page.
    doc.write_text(head + "#show math.equation: set block(breakable: true)\n$ "
                   + " \\\n".join(["x"] * 100000) + " $\n")
    r = subprocess.run([tool, "compile", str(doc), "--frames=json", "--font-path", lm],
                       capture_output=True, text=True, timeout=600)
    if r.returncode != 0 or len(json.loads(r.stdout)["pages"]) != 1725:
        fails.append(f"an equation of 100,000 rows: exit {r.returncode}: {r.stdout[:300]}")
    # Assemblies stop growing after 1,024 extenders: the arrow's parts (507, 337 and 507
    # units, overlaps 169 and 337, minimum 20) then reach 325,602 units.
    doc.write_text(head + "$ stretch(paren.l, size: #10000000cm) "
                   "stretch(arrow.r, size: #10000000cm) $\n")
    r = subprocess.run([tool, "compile", str(doc), "--frames=json", "--font-path", lm],
                       capture_output=True, text=True, timeout=600)
    runs = [f[4] for f in items(json.loads(r.stdout))] if r.returncode == 0 else []
    runs = [t for t in runs if t["kind"] == "text"]
    if len(runs) != 2 or [t["glyphs"] for t in runs] != [1026, 1026] \
            or not close(runs[1]["width"], 3581.622):
        fails.append(f"a stretch to 100 km: exit {r.returncode}: {r.stdout[:300]}")
    # Constructs nested by a loop, past the parser's depth limit, and inputs that grow
    # rows and grids: a result or a clear error, in bounded time and memory.
    nested = {
        "10,000 nested fractions": "math.frac([1], c)",
        "10,000 nested roots": "math.sqrt(c)",
        "10,000 nested scripts": "math.attach(c, t: [2])",
        "10,000 nested fences": "math.lr($(#c)$)",
    }
    sources = {name: head + "#let c = [x]\n#for i in range(10000) { c = " + body + " }\n$ #c $"
               for name, body in nested.items()}
    sources["a million primes"] = head + "$ x" + "'" * 1000000 + " $"
    sources["a 500 x 500 matrix"] = head + "$ mat(" + "; ".join([", ".join(["1"] * 500)] * 500) + ") $"
    sources["cancel angles of NaN and 1e308deg"] = head + (
        "$ cancel(x, angle: #(a => a * float.nan)) cancel(x, angle: #1e308deg) $")
    every = ("$ x^2_1 attach(x, tl: 1) sum_(i=0)^n a/b binom(n, k) a slash b sqrt(x) root(3, x) "
             "overline(x) underline(x) hat(A) overbrace(x, 1) mat(augment: #1, 1, 2; 3, 4) "
             "cancel(x) lr(( x mid(|) y )) x" + "'" * 5 + " $")
    for face in ("Negative", "Huge"):
        sources[f"every construct in a face whose constants are all {face.lower()}"] = (
            f'#show math.equation: set text(font: ("Crafted {face} Math", "Latin Modern Math"))\n'
            + every)
    crafted = os.environ.get("MORVANE_CRAFTED_MATH", "crafted math: unset")
    for name, text in sources.items():
        doc.write_text(text + "\n")
        r = subprocess.run([tool, "compile", str(doc), "-o", str(work / "equation.pdf"), "--font-path", lm,
                            "--font-path", crafted], capture_output=True, text=True, timeout=600)
        if not (r.returncode == 0 or (r.returncode == 1 and "error:" in r.stdout)):
            fails.append(f"{name}: exit {r.returncode}: {r.stdout[:300]}{r.stderr[:300]}")
    return fails


def main():
    tool, work = sys.argv[1], pathlib.Path(sys.argv[2])
    work.mkdir(parents=True, exist_ok=True)
    bad = 0
    total = 0
    if sys.argv[3:4] == ["--hostile"]:
        fails = hostile(tool, work)
        for f in fails:
            print(f)
        return 1 if fails else 0
    for table in sys.argv[3:]:
        for case in parse(pathlib.Path(table)):
            total += 1
            for f in check(case, tool, work):
                bad += 1
                print(f"{pathlib.Path(table).name}: {case['name']}: {f}")
    print(f"{total} cases, {bad} failures")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
