#!/usr/bin/env python3
"""Sets 30 justified paragraphs as our line breaker does and as TeX does, side by side.

Ours: Latin Modern Roman 10pt (fonts-lmodern) at 345pt, justified and hyphenated, through
`morvane-dev compile --lines`. TeX: pdflatex's article class (345pt text width, Computer
Modern 10pt, nearly the same metrics), one paragraph a page, its lines read back with
pdftotext. Prints, per paragraph, the lines and hyphenated lines of each, and marks the
paragraphs more than one line apart, for a person to look at.

usage: tex_peer.py MORVANE_DEV WORK_DIR
"""
import pathlib
import random
import re
import subprocess
import sys

WORDS = (
    "the of and to in is was that for it with as his on be at by had this not but from have they which "
    "one were her all she there would their we him been has when who will more no if out so said what up "
    "its about into than them can only other new some could time these two may then first any like now "
    "such over our even most made after also did many before must through years where much way well down "
    "should because each just those people house water office typography paragraph composition arranging "
    "physical digital equivalents justification hyphenation remarkable understanding particularly "
    "nevertheless extraordinary responsibility international government development information "
    "relationship environmental consideration establishment characteristic independently"
).split()


def paragraphs(n):
    rng = random.Random(5)
    out = []
    for _ in range(n):
        sentences = []
        for _ in range(rng.randint(4, 8)):
            words = [rng.choice(WORDS) for _ in range(rng.randint(8, 18))]
            words[0] = words[0].capitalize()
            sentences.append(" ".join(words) + ".")
        out.append(" ".join(sentences))
    return out


def ours(tool, work, pars):
    doc = work / "peer.mrv"
    doc.write_text('#set page(width: 345pt + 2in, margin: 1in)\n'
                   '#set text(font: "Latin Modern Roman", size: 10pt, hyphenate: true)\n'
                   '#set par(justify: true)\n\n' + "\n\n".join(pars) + "\n")
    r = subprocess.run([tool, "compile", str(doc), "--lines", "--font-path",
                        "/usr/share/texmf/fonts/opentype/public/lm"], capture_output=True, text=True, check=True)
    result = []
    for line in r.stdout.splitlines():
        if line.startswith("paragraph "):
            result.append([0, 0])
        elif line.startswith("  "):
            result[-1][0] += 1
            result[-1][1] += ", hyphen:" in line
    return result


def tex(work, pars):
    # pdftotext's layout mode keeps TeX's lines: they are counted, and their hyphens.
    body = "\n\\newpage\n".join(pars)
    (work / "peer.tex").write_text("\\documentclass{article}\n\\pagestyle{empty}\n\\begin{document}\n"
                                   "\\setlength{\\parindent}{0pt}\n" + body + "\n\\end{document}\n")
    subprocess.run(["pdflatex", "-interaction=batchmode", "peer.tex"], cwd=work, capture_output=True, check=True)
    result = []
    for page in range(1, len(pars) + 1):
        text = subprocess.run(["pdftotext", "-layout", "-f", str(page), "-l", str(page), "peer.pdf", "-"],
                              cwd=work, capture_output=True, text=True, check=True).stdout
        lines = [l for l in text.splitlines() if l.strip()]
        result.append([len(lines), sum(1 for l in lines if re.search(r"[a-z]-\s*$", l))])
    return result


def main():
    tool, work = sys.argv[1], pathlib.Path(sys.argv[2])
    work.mkdir(parents=True, exist_ok=True)
    pars = paragraphs(30)
    a, b = ours(tool, work, pars), tex(work, pars)
    off = 0
    print("paragraph  ours: lines hyphens   TeX: lines hyphens")
    for i, (x, y) in enumerate(zip(a, b), 1):
        mark = "  <- look" if abs(x[0] - y[0]) > 1 else ""
        off += bool(mark)
        print(f"{i:9}  {x[0]:11} {x[1]:7}   {y[0]:10} {y[1]:7}{mark}")
    print(f"{off} of {len(pars)} paragraphs more than one line off")


if __name__ == "__main__":
    main()
