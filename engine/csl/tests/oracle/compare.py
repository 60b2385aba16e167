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
bibliography when it added names to the citation.

Where ours and the oracle differ on a scenario, pandoc --citeproc (2.17, when installed)
renders the same scenario from a Markdown file, one paragraph per note, and its text (tags
dropped, the first letter of a note taken as either case, since pandoc capitalises notes)
is set beside both: each differing case is printed with the side pandoc takes ("ours",
"oracle", "neither", or "markup" when the two differ only in tags), and a tally follows.
Pandoc's answer is a second opinion only and never fails the test. Last tally: of 29
differing cases pandoc sides with ours on 7 (the year-collapse delimiter, harvard's given
names), with the oracle on 19 (mostly the locator, also iso690's given names and the
names list kept whole), with neither on 2 (din-1505-2's locator) and 1 differs in markup
only."""
import html
import json
import os
import re
import subprocess
import sys
import shutil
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
    differing = []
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
                        continue
                    differing.append((style, sc, i, a, b))
                    if shown < show:
                        shown += 1
                        part = "bib" if i == n else f"cite {i + 1}"
                        print(f"--- {style} {sc['name']} {part}\n  ours:   {norm(a)}\n  oracle: {norm(b)}")
            same += agree
            total += count
            print(f"{style} scenarios: {agree}/{count}")
        second_opinion(differing, items)
    finally:
        os.unlink(items)
    print(f"{same} of {total} scenario cases agree (at least {SCENARIO_FLOOR} must)")
    return same


def text(s):
    """The visible text of an HTML fragment: tags dropped (a block boundary is a space)."""
    if s is None:
        return None
    s = re.sub(r"</?(div|p|li)\b[^>]*>", " ", s)
    s = html.unescape(re.sub(r"<[^>]*>", "", s))
    return re.sub(r"\s+", " ", s).strip()


def pandoc_render(style, sc, items):
    """Pandoc's citations (one per note) and bibliography for a scenario, as text."""
    paragraphs = []
    for note in sc["notes"]:
        cites = []
        for k in note:
            key, _, loc = k.partition("@")
            cites.append(f"@{key}, p. {loc}" if loc else f"@{key}")
        paragraphs.append("[" + "; ".join(cites) + "]")
    r = subprocess.run(["pandoc", "--citeproc", "--bibliography", items, "--csl",
                        os.path.join(STYLES_DIR, style + ".csl"), "-f", "markdown", "-t", "html", "--wrap=none"],
                       input="\n\n".join(paragraphs) + "\n", capture_output=True, text=True)
    if r.returncode != 0:
        return None
    out = r.stdout
    refs = re.search(r'<div id="refs"[^>]*>(.*?)</div>\s*(?=<section|$)', out, re.S)
    bib = text(refs.group(1)) if refs else None
    if 'class="footnote-ref"' in out:
        notes = re.findall(r'<li id="fn\d+"[^>]*>(.*?)</li>', out, re.S)
        cites = [text(re.sub(r'<a href="#fnref\d+"[^>]*>.*?</a>', "", x, flags=re.S)) for x in notes]
    else:
        body = out[:refs.start()] if refs else out
        cites = [text(x) for x in re.findall(r"<p>(.*?)</p>", body, re.S)]
    return cites, bib


def same_text(a, b, note):
    if a is None or b is None:
        return a == b
    if note and a[:1].lower() == b[:1].lower():
        return a[1:] == b[1:]
    return a == b


def second_opinion(differing, items):
    """For each case where ours and the oracle differ, the side pandoc's text takes."""
    if not differing:
        return
    if shutil.which("pandoc") is None:
        print("pandoc is not installed: no second opinion")
        return
    tally = {"ours": 0, "oracle": 0, "neither": 0, "markup": 0}
    rendered = {}
    for style, sc, i, a, b in differing:
        key = (style, sc["name"])
        if key not in rendered:
            rendered[key] = pandoc_render(style, sc, items)
        got = rendered[key]
        n = len(sc["notes"])
        if i == n:
            p = got[1] if got else None
            if a == "the style has no bibliography":
                a = None
            if b == "the style has no bibliography":
                b = None
        else:
            p = got[0][i] if got and i < len(got[0]) else None
        ta, tb = text(a), text(b)
        note = i < n
        if same_text(ta, tb, note):
            side = "markup"
        elif same_text(p, ta, note):
            side = "ours"
        elif same_text(p, tb, note):
            side = "oracle"
        else:
            side = "neither"
        tally[side] += 1
        part = "bib" if i == n else f"cite {i + 1}"
        print(f"pandoc on {style} {sc['name']} {part}: {side}" + (f"\n  pandoc: {p}" if side == "neither" else ""))
    print(f"pandoc's second opinion on {len(differing)} differing cases: with ours {tally['ours']}, with the oracle "
          f"{tally['oracle']}, with neither {tally['neither']}, markup only {tally['markup']}")


if __name__ == "__main__":
    sys.exit(main())
