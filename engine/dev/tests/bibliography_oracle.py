#!/usr/bin/env python3
"""Citations and bibliographies against `pandoc --citeproc`: the same 30-entry .bib and the
same style, cited 30 times by a document compiled with `morvane-dev compile -o` and by an
equivalent Markdown file. Our text comes back from the PDF by pdftotext; each citation
stands alone in a paragraph between markers, the bibliography follows its title. Both
sides are normalised (white space, dashes and quotes, pandoc's emphasis marks) and every
difference is listed; the test fails on any but the few KNOWN ones, which differ by design.

Styles come from Debian's citation-style-language-styles, the files our archive packs.

usage: bibliography_oracle.py MORVANE_DEV WORK_DIR [STYLE...]
"""

import os
import re
import shutil
import subprocess
import sys

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
STYLE_DIR = "/usr/share/citation-style-language/styles"
# Our archive's name of each style, and the file it packs.
STYLES = {
    "apa": "apa.csl",
    "ieee": "ieee.csl",
    "chicago-author-date": "chicago-author-date.csl",
    "vancouver": "vancouver.csl",
    "elsevier-harvard": "elsevier-harvard.csl",
    "chicago-shortened-notes": "chicago-note-bibliography.csl",
    "chicago-notes": "chicago-fullnote-bibliography.csl",
}
# Styles whose citations are notes: their texts are compared as the notes, numbered in
# citation order, after the bibliography (our page grows to hold its footnotes).
NOTE_STYLES = {"chicago-shortened-notes", "chicago-notes"}

PEOPLE = [("Knuth", "Donald E."), ("Lamport", "Leslie"), ("Hopper", "Grace"),
          ("Mauchly", "John"), ("Liskov", "Barbara"), ("Dijkstra", "Edsger W."),
          ("Hoare", "C. A. R."), ("Wirth", "Niklaus"), ("Allen", "Frances E."),
          ("Ritchie", "Dennis M."), ("Thompson", "Ken"), ("Goldberg", "Adele")]
TOPICS = ["Structured Programming", "Sorting and Searching", "Concurrent Systems",
          "Abstract Data Types", "Program Proofs", "Compiler Design", "Typesetting",
          "Time Sharing", "Data Flow Analysis", "Object Systems"]


def bib():
    out = []
    for i in range(30):
        authors = " and ".join(f"{PEOPLE[(i + k) % 12][0]}, {PEOPLE[(i + k) % 12][1]}"
                               for k in range(1 + i % 3))
        title = f"{TOPICS[i % 10]}, Part {i // 10 + 1}"
        year = 1960 + i
        kind = ("article", "book", "inproceedings", "incollection", "report")[i % 5]
        f = [f"author = {{{authors}}}", f"title = {{{title}}}", f"year = {{{year}}}"]
        if kind == "article":
            f += [f"journal = {{Communications of the Society}}", f"volume = {{{i + 1}}}",
                  f"number = {{{i % 4 + 1}}}", f"pages = {{{i * 10 + 1}--{i * 10 + 9}}}"]
        elif kind == "book":
            f += ["publisher = {Addison-Wesley}", "address = {Reading}"]
        elif kind == "inproceedings":
            f += ["booktitle = {Proceedings of the Joint Conference}",
                  f"pages = {{{i + 1}--{i + 20}}}"]
        elif kind == "incollection":
            f += ["booktitle = {Selected Papers}", "editor = {Wirth, Niklaus}",
                  "publisher = {Springer}", "address = {Berlin}"]
        else:
            f += ["institution = {Bell Laboratories}", f"number = {{TR-{i}}}"]
        out.append(f"@{kind}{{k{i},\n  " + ",\n  ".join(f) + ",\n}\n")
    # The same author and year as k0, for year suffixes; a corporate author with a DOI, an
    # accented and emphasised title and a page range with a dash.
    out.append("@book{k30,\n  author = {Knuth, Donald E.},\n  title = {Literate Programming},\n"
               "  year = {1960},\n  publisher = {CSLI},\n  address = {Stanford},\n}\n")
    out.append("@article{k31,\n  author = {{World Health Organization}},\n"
               "  title = {Caf{\\'e} Culture and \\emph{Public} Health},\n"
               "  journal = {Bulletin},\n  year = {2001},\n  volume = {79},\n"
               "  pages = {100--110},\n  doi = {10.1000/bull.79.100},\n}\n")
    return "\n".join(out)


# The 30 citations, ours and pandoc's: single keys, the two extra entries, supplements and
# groups of two.
CITES = [([f"k{i}"], None) for i in range(24)] + [
    (["k30"], None), (["k31"], None), (["k3"], "p. 7"), (["k5"], "chap. 2"),
    (["k6", "k7"], None), (["k8", "k30"], None)]


def ours_cite(keys, supplement):
    return " ".join(f"@{k}" + (f"[{supplement}]" if supplement else "") for k in keys)


def pandoc_cite(keys, supplement):
    return "[" + "; ".join(f"@{k}" + (f", {supplement}" if supplement else "")
                           for k in keys) + "]"


def ours(style):
    body = "\n\n".join(f"CITE{i}: {ours_cite(*c)} :END" for i, c in enumerate(CITES))
    return (f'#set page(width: 1400pt, height: auto, margin: 20pt)\n'
            f'#set text(hyphenate: false)\n{body}\n\n'
            f'#bibliography("refs.bib", style: "{style}", title: [REFERENCES])\n')


def markdown():
    return "\n\n".join(f"CITE{i}: {pandoc_cite(*c)} :END"
                       for i, c in enumerate(CITES)) + "\n\n# REFERENCES\n"


# Where pandoc and we differ by design, with the reason; listed, not failed. pandoc reads
# a locator's label out of the supplement ("chap." becomes the style's term for a chapter,
# "p." may be dropped); ours prints the supplement as written, as the reader gave it.
CHAPTER = "pandoc renders the chapter label as the style's term"
KNOWN = {
    ("apa", 27): (CHAPTER, "(Dijkstra et al., 1965, chap. 2)",
                  "(Dijkstra et al., 1965, Chapter 2)"),
    ("ieee", 27): (CHAPTER, "[6, chap. 2]", "[6, Ch. 2]"),
    ("chicago-author-date", 26): ("pandoc drops the page label the style leaves out",
                                  "(Mauchly 1963, p. 7)", "(Mauchly 1963, 7)"),
}
for _style in ("chicago-shortened-notes", "chicago-notes"):
    KNOWN[_style, 26] = ("pandoc drops the page label the style leaves out",
                         'Mauchly, "Abstract Data Types, Part 1," p. 7.',
                         'Mauchly, "Abstract Data Types, Part 1," 7.')


def normalise(s):
    s = s.replace("\u00a0", " ").replace("\u2009", " ").replace("\u202f", " ")
    for a, b in (("\u2013", "-"), ("\u2014", "-"), ("\u201c", '"'), ("\u201d", '"'),
                 ("\u2018", "'"), ("\u2019", "'")):
        s = s.replace(a, b)
    # pandoc's plain writer marks emphasis with underscores and strong with asterisks.
    s = re.sub(r"(?<!\w)_(.+?)_(?!\w)", r"\1", s)
    s = re.sub(r"\*\*(.+?)\*\*", r"\1", s)
    return " ".join(s.split())


def split(text):
    """The 30 citations and the bibliography's entries, normalised."""
    cites = {int(m.group(1)): normalise(m.group(2))
             for m in re.finditer(r"CITE(\d+):(.*?):END", text, re.S)}
    tail = text.split("REFERENCES", 1)[1] if "REFERENCES" in text else ""
    return cites, tail


def notes_of(tail, ours):
    """The bibliography's part of the tail and the notes by number."""
    first = re.search(r"^\s*1\s*$" if ours else r"^\[1\] ", tail, re.M)
    if not first:
        return tail, {}
    body, rest = tail[:first.start()], tail[first.start():]
    if ours:
        found = re.finditer(r"^\s*(\d+)\s*\n(.*?)(?=^\s*\d+\s*$|\Z)", rest, re.M | re.S)
    else:
        found = re.finditer(r"^\[(\d+)\] (.*)$", rest, re.M)
    return body, {int(m.group(1)) - 1: normalise(m.group(2)) for m in found}


def entries_of(tail, lines_are_entries):
    if lines_are_entries:
        return [normalise(l) for l in tail.splitlines() if l.strip()]
    return [normalise(p) for p in re.split(r"\n\s*\n", tail) if p.strip()]


def run(cmd, cwd):
    return subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, timeout=600)


def compare(tool, work, style):
    with open(os.path.join(work, f"{style}.mrv"), "w") as f:
        f.write(ours(style))
    r = run([tool, "compile", f"{style}.mrv", "-o", f"{style}.pdf", "--font-path", FONT_DIR],
            work)
    if r.returncode != 0:
        return [f"{style}: compile failed: {r.stderr.strip()[-500:]}"]
    pdf = run(["pdftotext", "-layout", f"{style}.pdf", "-"], work).stdout
    r = run(["pandoc", "--citeproc", "--bibliography", "refs.bib", "--csl",
             os.path.join(STYLE_DIR, STYLES[style]), "doc.md", "-t", "plain", "--wrap=none"],
            work)
    if r.returncode != 0:
        return [f"{style}: pandoc failed: {r.stderr.strip()[-500:]}"]
    our_cites, our_tail = split(pdf)
    peer_cites, peer_tail = split(r.stdout)
    if style in NOTE_STYLES:
        our_tail, our_cites = notes_of(our_tail, True)
        peer_tail, peer_cites = notes_of(peer_tail, False)
    diffs = []
    for i in range(30):
        a, b = our_cites.get(i, "<missing>"), peer_cites.get(i, "<missing>")
        if a != b and KNOWN.get((style, i), ("",))[1:] == (a, b):
            print(f"{style}: citation {i}: known difference ({KNOWN[style, i][0]}): "
                  f"ours {a!r}, pandoc {b!r}")
        elif a != b:
            diffs.append(f"{style}: citation {i} ({' '.join(CITES[i][0])}): ours {a!r}, "
                         f"pandoc {b!r}")
    # Each of our entries is one line of the wide page; pandoc ends each with a blank line.
    mine, theirs = entries_of(our_tail, True), entries_of(peer_tail, False)
    if len(mine) != len(theirs):
        diffs.append(f"{style}: {len(mine)} entries, pandoc {len(theirs)}")
    for n, (a, b) in enumerate(zip(mine, theirs)):
        if a != b:
            diffs.append(f"{style}: entry {n + 1}: ours {a!r}, pandoc {b!r}")
    return diffs


def main():
    tool, work = sys.argv[1], sys.argv[2]
    styles = sys.argv[3:] or list(STYLES)
    needed = ("pandoc", "pdftotext")
    if not all(shutil.which(t) for t in needed) or not os.path.isdir(STYLE_DIR) \
            or not os.path.isdir(FONT_DIR):
        print("skipped: needs pandoc, poppler-utils, citation-style-language-styles and "
              "fonts-dejavu-core")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, "refs.bib"), "w") as f:
        f.write(bib())
    with open(os.path.join(work, "doc.md"), "w") as f:
        f.write(markdown())
    diffs = []
    for style in styles:
        found = compare(tool, work, style)
        print(f"{style}: {len(found)} differences")
        diffs += found
    for d in diffs:
        print(d)
    return 1 if diffs else 0


if __name__ == "__main__":
    sys.exit(main())
