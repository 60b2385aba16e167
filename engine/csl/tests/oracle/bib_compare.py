#!/usr/bin/env python3
"""Our CSL-JSON of the two TeX corpora (xampl.bib, biblatex-examples.bib) through
morvane-dev bib --json against npm biblatex-csl-converter's (a test oracle installed
outside the tree), on the fields both give an entry: the agreement per field and the
differing cases are printed, and the test fails when fewer fields agree than FLOOR.

Usage: bib_compare.py MORVANE_DEV CONVERTER_DIR [--show N]. Exits 77 without the oracle.
Last count: 813 of 990. Known differences: the oracle maps `article` to "article" where
ours says "article-journal" and `manual` to "book" (ours "report"); it reads the year
inside `\noopsort{1973c}1981` (ours prints 1981) and lowers journal names; ours keeps
the typographic apostrophe of `'` and lowers only capitalised words ("DNA" stays)."""
import collections
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPORA = ["/usr/share/texlive/texmf-dist/bibtex/bib/base/xampl.bib",
           "/usr/share/texlive/texmf-dist/bibtex/bib/biblatex/biblatex/biblatex-examples.bib"]
FLOOR = 813


def main():
    tool, conv = sys.argv[1], sys.argv[2]
    show = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--show" else 10
    if not conv or not os.path.isdir(os.path.join(conv, "node_modules", "biblatex-csl-converter")):
        print("biblatex-csl-converter is not installed in " + conv)
        return 77
    same = total = 0
    shown = 0
    per_field = collections.defaultdict(lambda: [0, 0])
    for corpus in CORPORA:
        if not os.path.exists(corpus):
            print("not installed: " + corpus)
            continue
        r = subprocess.run([tool, "bib", corpus, "--json"], capture_output=True, text=True)
        if r.returncode != 0:
            print(f"{corpus}: {r.stderr.strip()}")
            return 1
        ours = {e["id"]: e for e in json.loads(r.stdout)}
        o = subprocess.run(["node", os.path.join(HERE, "bib_converter.js"), conv, corpus],
                           capture_output=True, text=True, check=True)
        oracle = json.loads(o.stdout)
        for key, entry in ours.items():
            theirs = oracle.get(key)
            if theirs is None:
                continue
            for field in sorted(set(entry) & set(theirs) - {"id"}):
                total += 1
                per_field[field][1] += 1
                if entry[field] == theirs[field]:
                    same += 1
                    per_field[field][0] += 1
                elif shown < show:
                    shown += 1
                    print(f"--- {os.path.basename(corpus)} {key} {field}\n  ours:   {json.dumps(entry[field], ensure_ascii=False)}"
                          f"\n  oracle: {json.dumps(theirs[field], ensure_ascii=False)}")
    for field, (a, n) in sorted(per_field.items(), key=lambda x: x[1][0] - x[1][1]):
        if a != n:
            print(f"{field}: {a}/{n}")
    print(f"{same} of {total} shared fields agree (at least {FLOOR} must)")
    return 0 if same >= FLOOR else 1


if __name__ == "__main__":
    sys.exit(main())
