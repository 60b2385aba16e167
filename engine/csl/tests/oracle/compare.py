#!/usr/bin/env python3
"""Each oracle entry alone, as a citation and as a one-entry bibliography, through
morvane-dev csl and through citeproc-js (npm citeproc, installed outside the tree); the
HTML compared after white space and character references are normalised.

Usage: compare.py MORVANE_DEV CITEPROC_DIR [--show N]. Exits 77 when the oracle is not
installed. Prints the agreement per style and the differing cases, and fails when fewer
cases agree than FLOOR. The known differences: the locator (ours hands the supplement
back whole, "p. 5", where the oracle formats a page number of its own), citeproc-js's
doubled parentheses and run-together ranges in two date ranges, its nesting of small caps
around "u. a." and a label it prints for an empty variable."""
import html
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
STYLES_DIR = "/usr/share/citation-style-language/styles"
LOCALES_DIR = "/usr/share/citation-style-language/locales"
FLOOR = 947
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
    return 0 if same >= FLOOR else 1


if __name__ == "__main__":
    sys.exit(main())
