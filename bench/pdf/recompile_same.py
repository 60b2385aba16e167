#!/usr/bin/env python3
"""A recompile in one process writes the same bytes as a fresh compile of the edited
text: the benchmark's document with an edit at its start, one in the middle and one
that adds pages, and edits to a list item, a heading's numbering and a show rule; a
counter stepped before what shows it, a context reading a later heading, a show rule
put in the middle, a label moved, one figure shown again before its other places,
document settings in the middle, and a note put in before numbered lines and notes. The
edited documents of the later edits must also show what they are about.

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


def shown_text(path):
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True,
                          check=True).stdout
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    return " ".join((text + "\n" + info).split())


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
    # A counter stepped before the edit and shown after it.
    section = lambda n: f"= Section {n}\n"
    stepped = mrv.replace(section(2), section(2) + '#counter("n").step()\n\n', 1).replace(
        section(6), section(6) + 'Step #context counter("n").display().\n\n', 1)
    # A context near the start that reads the last heading.
    queried = mrv.replace(section(1), section(1) + "Last: #context query(heading).last().body.\n\n", 1)
    last = section(SECTIONS)
    # A label, a link to it and the page it is on, moved from one heading to another.
    labelled = mrv.replace(section(2), "= Section 2 <target>\n", 1).replace(
        section(1), section(1) + "See #link(<target>)[there], page "
        "#context locate(<target>).page().\n\n", 1)
    moved_from = labelled[labelled.find("= Section 2 <target>"):labelled.find(section(6)) + len(section(6))]
    moved_to = moved_from.replace(" <target>", "", 1).replace(section(6), "= Section 6 <target>\n")
    # One figure shown at three places, the first one switched on by the edit: the same
    # content at each place, so that its locations and numbers count the ones before it.
    # The edit leaves the places of the text after it alone, which adding the first would
    # not.
    twin = "#twin\n\n"
    twins = mrv.replace("\n", "\n#let twin = figure(rect(width: 10pt, height: 10pt), caption: [Twin])\n",
                        1).replace(section(1), section(1) + "#if false [#twin]\n\n", 1).replace(
        section(3), section(3) + twin, 1).replace(section(6), section(6) + twin, 1)
    # Document settings in the middle of the document.
    titled = mrv.replace(section(4), '#set document(title: "Old title")\n' + section(4), 1)
    # Numbered lines and footnotes, and a paragraph with a note put in before them: the
    # number of every line and every note after it changes.
    noted = mrv.replace("\n", '\n#set par.line(numbering: "1")\n', 1).replace(
        section(3), section(3) + "A noted line.#footnote[The first note.]\n\n", 1).replace(
        section(6), section(6) + "Another one.#footnote[The second note.]\n\n", 1)
    # Each edit against the document it is made in: a paragraph, a list item, a heading
    # that renumbers those after it, a show rule, and one that adds pages.
    edits = [
        ("start", mrv, first, first.replace("fox", "cat", 1)),
        ("middle", mrv, middle, middle.replace("quick", "slow", 1)),
        ("list item", mrv, items, items.replace("\n- ", "\n- very ", 1)),
        ("renumbering", numbered, later, "= Inserted\n\n" + later),
        ("show rule", shown, "size: 14pt", "size: 17pt"),
        ("more pages", mrv, later, later + (compare.prose(3, 90) + "\n\n") * 12),
        ("counter before", stepped, section(1), section(1) + '#counter("n").step()\n\n'),
        ("query after", queried, last, "= The last section\n"),
        ("show rule inserted", mrv, later, "#show heading: it => [Part: #it.body]\n" + later),
        ("label moved", labelled, moved_from, moved_to),
        ("twin before", twins, "#if false", "#if true"),
        ("title", titled, "Old title", "New title"),
        ("lines and notes", noted, section(2),
         section(2) + "Put first.#footnote[The inserted note.]\n\n"),
    ]
    # What the edited text must show, so that a recompile and a fresh compile that are
    # wrong alike do not pass: the text of the page, or the document's title.
    shows = {
        "counter before": "Step 2.",
        "query after": "Last: The last section.",
        "show rule inserted": "Part: Section 5",
        "label moved": "See there, page 7.",
        "twin before": "Figure 3: Twin",
        "title": "Title: New title",
        "lines and notes": "The inserted note.",
    }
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
        if name in shows and shows[name] not in shown_text(cold):
            print(f"{name}: the edited document does not show {shows[name]!r}")
            failed += 1
        if name == "more pages" and before == after:
            print("more pages: the edit did not change the page count")
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
