#!/usr/bin/env python3
"""Our CSL-JSON of the two TeX corpora (xampl.bib, biblatex-examples.bib) through
morvane-dev bib --json against biblatex-csl-converter's (npm, run by node from the folder
given), on the fields both give an entry. Every difference must have a reason below: the
reader choices we made on purpose, and the converter's own misreadings. The counts per
reason are printed, and the test fails on any difference none explains.

Usage: bib_compare.py MORVANE_DEV CONVERTER_DIR [--show N]. Exits 77 without the oracle.
--show N prints N differences with their reasons (the unexplained ones always)."""
import collections
import json
import os
import re
import subprocess
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
CORPORA = ["/usr/share/texlive/texmf-dist/bibtex/bib/base/xampl.bib",
           "/usr/share/texlive/texmf-dist/bibtex/bib/biblatex/biblatex/biblatex-examples.bib"]

# Entry types where biblatex's data model and the converter part: (ours, theirs).
TYPES = {("article-journal", "article"),  # @article: ours by entrysubtype, theirs always
         ("report", "book"),  # @manual
         ("document", "article"),  # @misc, @set and unknown types
         ("book", "dataset"),  # @collection, @mvcollection
         ("periodical", "article")}  # @periodical is a whole issue
TITLES = {"title", "container-title", "collection-title", "title-short", "volume-title"}
LISTS = {"publisher", "publisher-place"}

# One-off differences, each a misreading of the converter's (or a choice of ours no
# normalisation states), by corpus, key and field.
ONE_OFF = {
    **{("xampl.bib", k, "issued"): "the converter reads the year inside \\noopsort"
       for k in ("book-minimal", "book-full", "book-crossref", "whole-set")},
    **{("xampl.bib", k, "issued"): "a month range (apr # \"-\" # may) is no month; the "
       "converter reads its second month as a day"
       for k in ("manual-full", "mastersthesis-full", "phdthesis-full")},
    ("xampl.bib", "random-note-crossref", "note"): "\\cite prints nothing in ours",
    **{("xampl.bib", k, "title"): "math stays math in ours; the converter drops its commands"
       for k in ("techreport-minimal", "techreport-full")},
    **{("biblatex-examples.bib", k, f): "the converter drops \\TeX"
       for k in ("knuth:ct:a", "knuth:ct:b") for f in ("title", "title-short")},
    ("biblatex-examples.bib", "kastenholz", "title"): "the converter drops \\hyphen",
    **{("biblatex-examples.bib", k, "collection-title"): "ours prints biblatex's "
       "localisation key newseries as its English text" for k in ("gillies", "shore")},
    ("biblatex-examples.bib", "jcg", "title"): "a @periodical's issuetitle is its title, "
    "its title the container's",
}


def text_of(v, field):
    """A text value with the differences in spelling we make on purpose taken out:
    typographic quotes and dashes (ours from `'`, `--`), `nocase` markup on
    brace-protected words (ours in every field), "; " between list items (ours)
    against ", ", case in titles (ours lowers English titles to sentence case, keeping
    a capital after a colon; the converter lowers journal names too) and runs of
    spaces (the converter keeps line breaks inside names)."""
    v = re.sub(r'<span class="nocase">|</span>', "", v)
    for a, b in (("\u2019", "'"), ("\u2018", "'"), ("\u201C", '"'), ("\u201D", '"'),
                 ("\u2014", "---"), ("\u2013", "--"), ("\u00A0", " ")):
        v = v.replace(a, b)
    if field in LISTS:
        v = v.replace("; ", ", ")
    if field == "page":
        v = v.replace(", ", ",")
    v = re.sub(r"\s+", " ", v).strip()
    return v.lower() if field in TITLES else v


def name_of(n):
    """A name spelt as text_of spells it, with a brace-protected particle kept in the family name (ours, as BibTeX
    reads `V{\\'a}zques{ de }Parga`), a one-word name as a family name (ours) rather than
    a literal, and a combining accent set on its letter (`{\\=P}ot`)."""
    n = {k: text_of(v, "name") if isinstance(v, str) else v for k, v in n.items()}
    if set(n) == {"literal"} and " " not in n["literal"]:
        n = {"family": n["literal"]}
    if "non-dropping-particle" in n:
        n["family"] = n.pop("non-dropping-particle") + " " + n["family"]
    fam = n.get("family", "")
    if fam and unicodedata.combining(fam[0]) and len(fam) > 1:
        n["family"] = unicodedata.normalize("NFC", fam[1] + fam[0] + fam[2:])
    return n


def reason(corpus, key, field, ours, theirs, entry):
    """Why a field differs, or None."""
    if (corpus, key, field) in ONE_OFF:
        return ONE_OFF[(corpus, key, field)]
    if field == "type":
        return "entry types by biblatex's data model" if (ours, theirs) in TYPES else None
    if field == "edition" and ours == str(theirs):
        return "editions as text (ours) against numbers"
    if field == "language" and (ours, theirs) == ("en-GB", "en-US"):
        return "langidopts variant=british read (ours)"
    if isinstance(ours, list) and isinstance(theirs, list):
        if [name_of(n) for n in ours] == [name_of(n) for n in theirs]:
            return "names: whitespace, literals, protected particles, accents"
        return None
    if isinstance(ours, str) and isinstance(theirs, str):
        a, b = text_of(ours, field), text_of(theirs, field)
        if a == b:
            return "spelling: quotes, dashes, nocase, list joins, case in titles"
        # Ours joins subtitle and titleaddon onto a title, as biblatex prints them.
        if field in TITLES and a.startswith(b) and a[len(b):len(b) + 2] in (": ", ". "):
            return "subtitles joined onto titles (ours)"
    return None


def main():
    tool, conv = sys.argv[1], sys.argv[2]
    show = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--show" else 0
    if not conv or not os.path.isdir(os.path.join(conv, "node_modules", "biblatex-csl-converter")):
        print("biblatex-csl-converter is not installed in " + conv)
        return 77
    same = total = shown = 0
    reasons = collections.Counter()
    unexplained = []
    for corpus in CORPORA:
        if not os.path.exists(corpus):
            print("not installed: " + corpus)
            continue
        name = os.path.basename(corpus)
        r = subprocess.run([tool, "bib", corpus, "--json"], capture_output=True, text=True)
        if r.returncode != 0:
            print(f"{corpus}: {r.stderr.strip()}")
            return 1
        ours = {e["id"]: e for e in json.loads(r.stdout)}
        o = subprocess.run(["node", os.path.join(HERE, "bib_converter.js"),
                            os.path.abspath(conv), corpus],
                           capture_output=True, text=True, check=True)
        oracle = json.loads(o.stdout)
        for key, entry in ours.items():
            theirs = oracle.get(key)
            if theirs is None:
                continue
            for field in sorted(set(entry) & set(theirs) - {"id"}):
                total += 1
                if entry[field] == theirs[field]:
                    same += 1
                    continue
                why = reason(name, key, field, entry[field], theirs[field], entry)
                line = (f"--- {name} {key} {field}: {why or 'UNEXPLAINED'}"
                        f"\n  ours:   {json.dumps(entry[field], ensure_ascii=False)}"
                        f"\n  oracle: {json.dumps(theirs[field], ensure_ascii=False)}")
                if why is None:
                    unexplained.append(line)
                    continue
                reasons[why] += 1
                if shown < show:
                    shown += 1
                    print(line)
    for line in unexplained:
        print(line)
    for why, n in reasons.most_common():
        print(f"{n:4d}  {why}")
    print(f"{same} of {total} shared fields agree, {sum(reasons.values())} differ for the "
          f"reasons above, {len(unexplained)} unexplained")
    return 0 if not unexplained and total > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
