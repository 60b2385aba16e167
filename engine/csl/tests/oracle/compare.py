#!/usr/bin/env python3
"""Each oracle entry alone, as a citation and as a one-entry bibliography, through
morvane-dev csl and through citeproc-js (npm citeproc, installed outside the tree); the
HTML compared after white space and character references are normalised.

Usage: compare.py MORVANE_DEV CITEPROC_DIR [--show N]. Exits 77 when the oracle is not
installed. Prints the agreement per style and the differing cases, and fails when fewer
cases agree than FLOOR. The known differences: the locator (ours hands the supplement
back whole, "p. 5", where the oracle formats a page number of its own), citeproc-js's
doubled parentheses and run-together ranges in two date ranges, its nesting of small caps
around "u. a." and a label it prints for an empty variable.

Then the scenarios of scenarios.json (several cites and notes in a row: year suffixes,
given and added names, sorting, collapsing, citation numbers and note positions) under
the same styles, each citation and the whole bibliography compared; at least
SCENARIO_FLOOR must agree. Known differences there: the locator again ("45" handed back
whole where the oracle prints "p. 45"), the delimiter between year-collapsed cites of
chicago-author-date and iso690 (the oracle uses the layout's), iso690's whole given names
where ours stop at initials, and the oracle keeping a names list whole in the
bibliography when it added names to the citation."""
import html
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
STYLES_DIR = "/usr/share/citation-style-language/styles"
LOCALES_DIR = "/usr/share/citation-style-language/locales"
FLOOR = 947
SCENARIO_FLOOR = 331
STYLES = ["apa", "ieee", "chicago-author-date", "chicago-note-bibliography", "modern-language-association",
          "nature", "vancouver", "elsevier-harvard", "din-1505-2", "iso690-author-date-fr",
          "american-medical-association", "harvard-cite-them-right"]


def norm(s):
    if s is None:
        return None
    s = html.unescape(s)
    # Addresses are links in our output; the oracle's HTML leaves them as text.
    s = re.sub(r'<a href="[^"]*">|</a>', "", s)
    s = re.sub(r"\s+", " ", s)
    s = re.sub(r">\s+<", "><", s)
    s = re.sub(r'<div class="csl-entry">\s*', '<div class="csl-entry">', s)
    return s.strip()


def ours(tool, style, entry_id):
    cite = entry_id + ("@p. 5" if entry_id == "e39" else "")
    r = subprocess.run([tool, "csl", "--style", os.path.join(STYLES_DIR, style + ".csl"), "--items",
                        os.path.join(HERE, "entries.json"), "--cite", cite, "--bibliography", "--format", "html"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        return {"error": r.stderr.strip()}
    lines = r.stdout.split("\n")
    bib = "".join(lines[1:]).strip()
    return {"cite": lines[0], "bib": None if bib == "the style has no bibliography" else bib}


def main():
    tool, citeproc = sys.argv[1], sys.argv[2]
    show = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--show" else 0
    if not citeproc or not os.path.isdir(os.path.join(citeproc, "node_modules", "citeproc")):
        print("citeproc-js is not installed in " + citeproc)
        return 77
    r = subprocess.run(["node", os.path.join(HERE, "oracle.js"), citeproc, LOCALES_DIR, os.path.join(HERE, "entries.json")]
                       + [os.path.join(STYLES_DIR, s + ".csl") for s in STYLES], capture_output=True, text=True, check=True)
    oracle = json.loads(r.stdout)
    entries = [e["id"] for e in json.load(open(os.path.join(HERE, "entries.json")))]
    total = same = 0
    shown = 0
    for style in STYLES:
        agree = 0
        for e in entries:
            o = oracle[style][e]
            m = ours(tool, style, e)
            for part in ("cite", "bib"):
                total += 1
                a, b = norm(m.get(part)), norm(o.get(part))
                if a == b:
                    same += 1
                    agree += 1
                elif shown < show:
                    shown += 1
                    print(f"--- {style} {e} {part}\n  ours:   {a}\n  oracle: {b}")
        print(f"{style}: {agree}/{2 * len(entries)}")
    print(f"{same} of {total} agree (at least {FLOOR} must)")
    scenario_same = scenarios(tool, citeproc, show)
    return 0 if same >= FLOOR and scenario_same >= SCENARIO_FLOOR else 1


def scenarios(tool, citeproc, show):
    path = os.path.join(HERE, "scenarios.json")
    data = json.load(open(path))
    r = subprocess.run(["node", os.path.join(HERE, "oracle_scenarios.js"), citeproc, LOCALES_DIR, path]
                       + [os.path.join(STYLES_DIR, s + ".csl") for s in STYLES], capture_output=True, text=True, check=True)
    oracle = json.loads(r.stdout)
    same = total = shown = 0
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(data["entries"], f)
        items = f.name
    try:
        for style in STYLES:
            agree = count = 0
            for sc in data["scenarios"]:
                args = [tool, "csl", "--style", os.path.join(STYLES_DIR, style + ".csl"), "--items", items]
                for note in sc["notes"]:
                    args += ["--cite", ",".join(note)]
                m = subprocess.run(args + ["--bibliography", "--format", "html"], capture_output=True, text=True)
                lines = m.stdout.split("\n")
                n = len(sc["notes"])
                got = lines[:n] + ["".join(lines[n:]).strip()]
                o = oracle[style][sc["name"]]
                bib = o.get("bib")
                want = list(o.get("cites", [None] * n)) + [bib if bib is not None else "the style has no bibliography"]
                for i, (a, b) in enumerate(zip(got, want)):
                    count += 1
                    if norm(a) == norm(b):
                        agree += 1
                    elif shown < show:
                        shown += 1
                        part = "bib" if i == n else f"cite {i + 1}"
                        print(f"--- {style} {sc['name']} {part}\n  ours:   {norm(a)}\n  oracle: {norm(b)}")
            same += agree
            total += count
            print(f"{style} scenarios: {agree}/{count}")
    finally:
        os.unlink(items)
    print(f"{same} of {total} scenario cases agree (at least {SCENARIO_FLOOR} must)")
    return same


if __name__ == "__main__":
    sys.exit(main())
