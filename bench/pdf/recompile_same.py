#!/usr/bin/env python3
"""A recompile in one process writes the same bytes as a fresh compile of the edited
text: the benchmark's document with an edit at its start, one in the middle and one
that adds pages, and edits to a list item, a heading's numbering and a show rule.

usage: recompile_same.py RECOMPILE_BENCH MORVANE_DEV WORK_DIR
"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402

SECTIONS = 8


def pages(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    return int(next(l.split()[1] for l in info.splitlines() if l.startswith("Pages:")))


def main():
    bench, dev, work = sys.argv[1:4]
    if not os.path.isdir(compare.LMODERN) or shutil.which("pdfinfo") is None:
        print("skipped: needs fonts-lmodern and poppler-utils")
        return 0
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    mrv, _ = compare.documents(SECTIONS)
    compare.png(os.path.join(work, "pic.png"))
    first = compare.prose(0, 90)
    middle = f"= Section {SECTIONS // 2}\n" + compare.prose((SECTIONS // 2 - 1) * 10, 90)
    later = f"= Section {SECTIONS // 2 + 1}\n"
    s = SECTIONS // 2
    items = "\n".join(f"- {compare.prose(s + i, 8)}" for i in range(3))
    numbered = mrv.replace("\n", '\n#set heading(numbering: "1.")\n', 1)
    shown = mrv.replace("\n", "\n#show heading: set text(size: 14pt)\n", 1)
    # Each edit against the document it is made in: a paragraph, a list item, a heading
    # that renumbers those after it, a show rule, and one that adds pages.
    edits = [
        ("start", mrv, first, first.replace("fox", "cat", 1)),
        ("middle", mrv, middle, middle.replace("quick", "slow", 1)),
        ("list item", mrv, items, items.replace("\n- ", "\n- very ", 1)),
        ("renumbering", numbered, later, "= Inserted\n\n" + later),
        ("show rule", shown, "size: 14pt", "size: 17pt"),
        ("more pages", mrv, later, later + (compare.prose(3, 90) + "\n\n") * 12),
    ]
    failed = 0
    for name, mrv, old, new in edits:
        assert mrv.count(old) == 1, name
        with open(os.path.join(work, "doc.mrv"), "w") as f:
            f.write(mrv)
        out = os.path.join(work, "recompiled.pdf")
        subprocess.run([bench, work, "doc.mrv", compare.LMODERN, old, new, out], check=True,
                       stdout=subprocess.DEVNULL)
        at = mrv.find(old)
        with open(os.path.join(work, "edited.mrv"), "w") as f:
            f.write(mrv[:at] + new + mrv[at + len(old):])
        cold = os.path.join(work, "cold.pdf")
        subprocess.run([dev, "compile", "edited.mrv", "-o", cold, "--root", work, "--font-path",
                        compare.LMODERN, "--untagged"], check=True, cwd=work)
        with open(out, "rb") as f:
            a = f.read()
        with open(cold, "rb") as f:
            b = f.read()
        with open(os.path.join(work, "doc.mrv"), "w") as f:
            f.write(mrv)
        original = os.path.join(work, "original.pdf")
        subprocess.run([dev, "compile", "doc.mrv", "-o", original, "--root", work, "--font-path",
                        compare.LMODERN, "--untagged"], check=True, cwd=work)
        same = a == b
        before, after = pages(original), pages(cold)
        print(f"{name}: recompiled = cold: {'yes' if same else 'no'}; pages {before} -> {after}")
        if not same:
            failed += 1
        if name == "more pages" and before == after:
            print("more pages: the edit did not change the page count")
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
