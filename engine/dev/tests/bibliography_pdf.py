#!/usr/bin/env python3
"""Citations and bibliographies as a reader meets them: a document citing three works of a
.bib file in a numeric and in an author-date style, compiled with `morvane-dev compile -o`;
poppler reads the text back and qpdf the links between citations and entries.

usage: bibliography_pdf.py MORVANE_DEV WORK_DIR
"""

import json
import os
import shutil
import subprocess
import sys

FONT_DIR = "/usr/share/fonts/truetype/dejavu"

BIB = """@book{knuth84,
  author = {Donald E. Knuth},
  title = {The {\\TeX}book},
  publisher = {Addison-Wesley},
  year = {1984},
}
@article{lamport94,
  author = {Leslie Lamport},
  title = {A Document Preparation System},
  journal = {Journal of Typesetting},
  year = {1994},
}
@inproceedings{hopper52,
  author = {Grace Hopper and John Mauchly},
  title = {Compiling Routines},
  booktitle = {Proceedings of the ACM},
  year = {1952},
  pages = {1--5},
}
"""

DOC = """#set page(width: 400pt, height: 400pt, margin: 30pt)
Knuth wrote @knuth84. Then came @lamport94 and @hopper52[p. 3].

#bibliography("refs.bib"{style})
"""


def compile_doc(tool, work, name, style):
    src = os.path.join(work, name + ".mrv")
    out = os.path.join(work, name + ".pdf")
    with open(src, "w") as f:
        f.write(DOC.replace("{style}", style))
    r = subprocess.run([tool, "compile", src, "-o", out, "--font-path", FONT_DIR],
                       capture_output=True, text=True, timeout=600)
    return r, out


def text(pdf):
    t = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
    return " ".join(t.replace("\u00a0", " ").split())


def internal_links(pdf):
    r = subprocess.run(["qpdf", "--json", pdf], capture_output=True, text=True)
    objects = json.loads(r.stdout)["qpdf"][1]
    count = 0
    for entry in objects.values():
        value = entry.get("value") if isinstance(entry, dict) else None
        if isinstance(value, dict) and value.get("/Subtype") == "/Link" and (
                "/Dest" in value or value.get("/A", {}).get("/S") == "/GoTo"):
            count += 1
    return count


def main():
    tool, work = sys.argv[1], sys.argv[2]
    if not all(shutil.which(t) for t in ("pdftotext", "qpdf")) or not os.path.isdir(FONT_DIR):
        print("skipped: needs poppler-utils, qpdf and fonts-dejavu-core")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, "refs.bib"), "w") as f:
        f.write(BIB)
    failures = []
    cases = [
        ("ieee", "", [
            "Knuth wrote [1]. Then came [2] and [3, p. 3].",
            "Bibliography [1] D. E. Knuth, The TeXbook. Addison-Wesley, 1984.",
            "[2] L. Lamport",
            "[3] G. Hopper and J. Mauchly, “Compiling routines,” in Proceedings of the ACM, 1952",
        ], 6),
        ("apa", ', style: "apa"', [
            "Knuth wrote (Knuth, 1984). Then came (Lamport, 1994) and (Hopper & Mauchly, 1952, p. 3).",
            "Bibliography Hopper, G., & Mauchly, J. (1952). Compiling routines.",
            "Knuth, D. E. (1984). The TeXbook. Addison-Wesley.",
            "Lamport, L. (1994). A document preparation system. Journal of Typesetting.",
        ], 3),
    ]
    for name, style, wanted, links in cases:
        r, pdf = compile_doc(tool, work, name, style)
        if r.returncode != 0:
            failures.append(f"{name}: exit {r.returncode}: {r.stderr}")
            continue
        t = text(pdf)
        for w in wanted:
            if w not in t:
                failures.append(f"{name}: missing {w!r} in {t!r}")
        # Each citation links to its entry; a numeric label links back to the citation.
        n = internal_links(pdf)
        if n < links:
            failures.append(f"{name}: {n} internal links, expected at least {links}")
        if t.index("Bibliography") < t.index("Knuth wrote"):
            failures.append(f"{name}: the list does not come at the end")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
