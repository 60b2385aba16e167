#!/usr/bin/env python3
"""Bibliographies against their peers, in one run, on files generated here: a 5,000-entry
.bib of varied kinds (articles, books, chapters, proceedings, theses, reports, web pages;
one to eight authors with particles, suffixes, corporate names and "and others"; full
dates, ranges and year/month fields; titles with accents, dashes and emphasis; @string
macros joined with #) and a document citing each entry once, 5,000 citations in all.

- decoding the .bib (ours warm, in process) against `biber --tool` on the same file, and
  against biblatex-csl-converter in node (warm), installed by npm from the lock file in
  engine/csl/tests/oracle/bibconverter when missing;
- the document's works (our compile with citations and bibliography minus the same
  document with the citations written out as text) against pandoc's citeproc share
  (`pandoc --citeproc` minus `pandoc` without, the same Markdown file, the same style);
- a recompile after an edit to a paragraph without citations: works regenerated (must be
  none; the benchmark fails otherwise) and its cost against the first generation.

Whole peer processes, best of the runs; ours the medians morvane_bibliography_bench prints.

With --instructions, only the works' instructions (callgrind) of the first compile and of
the recompile, where timed figures of a memo hit are noise.

usage: bibliography_compare.py BUILD [--runs N] [--keep DIR] [--instructions]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ENTRIES = 5000
PER_PARAGRAPH = 5
STYLE = "apa"
STYLE_FILE = "/usr/share/citation-style-language/styles/apa.csl"
EDIT_FROM = "An untouched paragraph stands here."

FAMILIES = ["Smith", "Jones", "Brown", "Taylor", "Wilson", "Clark", "Lewis", "Walker",
            "Hall", "M{\\\"u}ller", "Garc{\\'i}a", "Nakamura", "O'Brien", "Dvo{\\v{r}}{\\'a}k",
            "Lefèvre", "Andersson"]
GIVEN = ["John", "Mary Ann", "Robert K.", "Linda", "Peter", "Susan", "David", "Emma",
         "Oliver", "Jean-Luc", "Ana", "Hiroshi"]
PARTICLES = ["van der", "de", "von", "di"]
CORPORATE = ["{World Health Organization}", "{European Space Agency}",
             "{Association for Computing Machinery}"]
WORDS = ("analysis structure {DNA} model networks learning theory {Bayesian} systems "
         "evidence methods survey design history language {Fourier} transforms cities "
         "markets memory climate").split()
MONTHS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"]
STRINGS = {"jcl": '"Journal of Computational " # "Linguistics"',
           "ann": '"Annals of " # "Applied Studies"',
           "rev": '"Review of Modern " # "Physics"'}


def names(i, n):
    out = []
    for k in range(n):
        j = i * 31 + k * 7
        kind = j % 11
        family, given = FAMILIES[j % len(FAMILIES)], GIVEN[(j // 3) % len(GIVEN)]
        if kind == 0:
            out.append(CORPORATE[j % len(CORPORATE)])
        elif kind == 1:
            out.append(f"{given} {PARTICLES[j % len(PARTICLES)]} {family}")
        elif kind == 2:
            out.append(f"{family}, Jr., {given}")
        elif kind == 3:
            out.append(f"{given} {family}")
        else:
            out.append(f"{family}, {given}")
    if i % 17 == 0:
        out.append("others")
    return " and ".join(out)


def title(i):
    w = [WORDS[(i * 3 + k * 5) % len(WORDS)] for k in range(3 + i % 6)]
    t = " ".join(w).capitalize()
    if i % 4 == 0:
        t += " -- a \\emph{second} look"
    if i % 9 == 0:
        t = "{\\\"U}ber " + t
    if i % 13 == 0:
        t += ": pages 10--20 of vol.~" + str(i % 40)
    return t


def date(i):
    y = 1950 + i % 75
    if i % 5 == 0:
        return f"  year = {{{y}}},\n  month = {MONTHS[i % 12]},\n"
    if i % 7 == 0:
        return f"  date = {{{y}/{y + 2}}},\n"
    return f"  date = {{{y}-{1 + i % 12:02d}-{1 + i % 28:02d}}},\n"


def entry(i):
    kinds = ["article", "book", "incollection", "inproceedings", "thesis", "report",
             "online", "article"]
    kind = kinds[i % len(kinds)]
    f = f"  author = {{{names(i, 1 + (i * 5) % 8)}}},\n  title = {{{title(i)}}},\n" + date(i)
    if kind == "article":
        journal = list(STRINGS)[i % 3]
        f += (f"  journaltitle = {journal},\n  volume = {{{1 + i % 60}}},\n"
              f"  number = {{{1 + i % 12}}},\n  pages = {{{i % 300 + 1}--{i % 300 + 15}}},\n")
        if i % 3 == 0:
            f += f"  doi = {{10.1000/j.{i}}},\n"
    elif kind == "book":
        f += f"  publisher = {{Press of {FAMILIES[i % 9]}}},\n  location = {{London}},\n"
        if i % 4 == 1:
            f += f"  edition = {{{2 + i % 3}}},\n"
    elif kind == "incollection":
        f += (f"  editor = {{{names(i + 1, 2)}}},\n  booktitle = {{{title(i + 7)}}},\n"
              f"  publisher = {{Academic Press}},\n  pages = {{{i % 90 + 1}--{i % 90 + 30}}},\n")
    elif kind == "inproceedings":
        f += (f"  booktitle = {{Proceedings of the {1 + i % 40}th Conference on "
              f"{WORDS[i % len(WORDS)].strip('{}')}}},\n  location = {{Paris}},\n")
    elif kind == "thesis":
        f += f"  type = {{phdthesis}},\n  institution = {{University of {FAMILIES[i % 9]}}},\n"
    elif kind == "report":
        f += f"  institution = {{Institute {i % 30}}},\n  number = {{TR-{i}}},\n"
    elif kind == "online":
        f += f"  url = {{https://example.org/items/{i}}},\n  urldate = {{2024-02-{1 + i % 28:02d}}},\n"
    return f"@{kind}{{e{i},\n{f}}}\n"


def bib():
    out = ["% A generated bibliography of varied entries.\n"]
    out += [f"@string{{{k} = {v}}}\n" for k, v in STRINGS.items()]
    out += [entry(i) for i in range(ENTRIES)]
    return "\n".join(out)


def paragraphs(cite):
    """The document's paragraphs, each citation written by `cite(key)`."""
    out = []
    paras = ENTRIES // PER_PARAGRAPH
    for p in range(paras):
        words = [WORDS[(p + k) % len(WORDS)].strip("{}") for k in range(PER_PARAGRAPH)]
        parts = [f"{words[k]} {cite('e' + str(p * PER_PARAGRAPH + k))}"
                 for k in range(PER_PARAGRAPH)]
        out.append(f"Paragraph {p} speaks of " + " and ".join(parts) + " in turn.")
        if p == paras // 2:
            out.append(EDIT_FROM)
    return out


def documents():
    cited = "\n\n".join(paragraphs(lambda k: "@" + k))
    cited += f'\n\n#bibliography("refs.bib", style: "{STYLE}")\n'
    plain = "\n\n".join(paragraphs(lambda k: k)) + "\n"
    markdown = "\n\n".join(paragraphs(lambda k: f"[@{k}]")) + "\n"
    return cited, plain, markdown


def best(cmd, runs, cwd):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
        times.append(time.perf_counter() - t)
        if r.returncode != 0:
            sys.exit(f"failed: {' '.join(cmd)}\n{r.stdout[-2000:]}{r.stderr[-2000:]}")
    return min(times)


def figure(text, pattern):
    m = re.search(pattern, text, re.M)
    if not m:
        sys.exit(f"morvane_bibliography_bench printed no '{pattern}':\n{text}")
    return float(m.group(1))


PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "csl",
                    "tests", "oracle", "bibconverter")


def converter_dir():
    """biblatex-csl-converter's package folder, installed by npm from the lock file the
    oracle test pins when it is missing; None without node and npm."""
    if shutil.which("node") is None or shutil.which("npm") is None:
        return None
    package = os.path.join(PEER, "node_modules", "biblatex-csl-converter")
    if not os.path.isdir(package):
        r = subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=PEER,
                           capture_output=True, text=True)
        if r.returncode != 0:
            print(f"npm ci failed:\n{r.stderr[-2000:]}")
            return None
    return os.path.abspath(package)


CONVERTER = r"""
const {BibLatexParser} = require(process.argv[2]);
const text = require('fs').readFileSync(process.argv[3], 'utf8');
const runs = +process.argv[4];
new BibLatexParser(text, {processUnexpected: true, processUnknown: true}).parse();
const times = [];
for (let r = 0; r < runs; r++) {
  const t = process.hrtime.bigint();
  new BibLatexParser(text, {processUnexpected: true, processUnknown: true}).parse();
  times.push(Number(process.hrtime.bigint() - t) / 1e9);
}
times.sort((a, b) => a - b);
console.log(times[Math.floor(times.length / 2)]);
"""


def works_instructions(tool, work):
    """Instructions inside the works' generation (found in the memo or not) in the first
    compile of the cited document and in its recompile after the edit, by callgrind: one
    profile part after each compile, collecting only inside Works::generate."""
    out = os.path.join(work, "callgrind.out")
    r = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                        "--toggle-collect=morvane::library::Works::generate*",
                        "--dump-after=*compile_once*", tool, work, "1"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"callgrind failed:\n{r.stderr[-2000:]}")
    parts = []
    for n in range(1, 5):
        with open(f"{out}.{n}") as f:
            parts.append(int(re.search(r"^summary: ([0-9]+)", f.read(), re.M).group(1)))
    # The plain document comes first, then the cited one: first compile, recompile.
    return parts[2], parts[3]


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 3
    keep = sys.argv[sys.argv.index("--keep") + 1] if "--keep" in sys.argv else None
    tool = os.path.join(build, "bin", "morvane_bibliography_bench")
    work = keep or tempfile.mkdtemp(prefix="bibliography-bench-")
    os.makedirs(work, exist_ok=True)
    try:
        cited, plain, markdown = documents()
        for name, text in (("refs.bib", bib()), ("cited.mrv", cited), ("plain.mrv", plain),
                           ("doc.md", markdown)):
            with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                f.write(text)
        if "--instructions" in sys.argv:
            if shutil.which("valgrind") is None:
                print("instructions skipped: valgrind is not installed")
                return 0
            first, again = works_instructions(tool, work)
            print(f"works' instructions: first generation {first:,}, recompile {again:,}")
            print(f"recompile after an edit elsewhere / first generation, works' "
                  f"instructions = {again / max(first, 1):.4f}")
            return 0
        r = subprocess.run([tool, work, str(runs)], capture_output=True, text=True)
        # The bench prints the generations an edit caused even when it fails on them.
        sys.stdout.write(r.stdout)
        if r.returncode != 0:
            sys.stderr.write(r.stderr)
            return 1
        decode = figure(r.stdout, r"^decode: ([0-9.]+) s")
        works = figure(r.stdout, r"^works: ([0-9.]+) s")
        # The whole citations' share of the recompile: realizing the 5,000 groups and
        # references again around the memoised works.
        print(f"recompile after an edit elsewhere / first, citations' time = "
              f"{figure(r.stdout, r'^recompile / first generation: ([0-9.]+)'):.4f}")

        if shutil.which("biber"):
            biber = best(["biber", "--tool", "--quiet", "--output-file", "tool-out.bib",
                          "refs.bib"], runs, work)
            print(f"biber --tool: {biber:.3f} s")
            print(f"decode 5,000 entries: ours / biber --tool = {decode / biber:.4f}")
        else:
            print("biber comparison skipped: biber is not installed")

        converter = converter_dir()
        if converter:
            with open(os.path.join(work, "converter.js"), "w") as f:
                f.write(CONVERTER)
            out = subprocess.run(["node", "converter.js", converter, "refs.bib", str(runs)],
                                 cwd=work, capture_output=True, text=True)
            if out.returncode != 0:
                sys.exit(f"biblatex-csl-converter failed:\n{out.stderr[-2000:]}")
            peer = float(out.stdout.strip())
            print(f"biblatex-csl-converter (node, warm): {peer:.3f} s")
            print(f"decode 5,000 entries: ours / biblatex-csl-converter = {decode / peer:.4f}")
        else:
            print("biblatex-csl-converter comparison skipped: the npm package is not installed")

        if shutil.which("pandoc") and os.path.exists(STYLE_FILE):
            with_cp = best(["pandoc", "--citeproc", "--bibliography", "refs.bib", "--csl",
                            STYLE_FILE, "doc.md", "-t", "plain", "-o", "with.txt"], runs, work)
            without = best(["pandoc", "doc.md", "-t", "plain", "-o", "without.txt"], runs, work)
            share = max(with_cp - without, 1e-9)
            print(f"pandoc --citeproc: {with_cp:.3f} s, without: {without:.3f} s, "
                  f"citeproc share {share:.3f} s")
            print(f"works of 5,000 citations: ours / pandoc citeproc = {works / share:.4f}")
        else:
            print("pandoc comparison skipped: pandoc or " + STYLE_FILE + " is not installed")
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
