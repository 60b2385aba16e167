#!/usr/bin/env python3
"""`morvane-dev hyphenate` against pyphen, an independent reader of the same patterns.

usage: hyphenation_oracle.py MORVANE_DEV TABLE.tsv PATTERN_DIR

For each language with a Debian word list, 1,000 words of letters drawn with a fixed
seed are hyphenated by both; the points must agree. pyphen folds the two levels of a
compound-word pattern file (NEXTLEVEL) into one (giving Dru-ck-e-r-laub-nis), where the
library finds the compound joints first and hyphenates the parts; in those languages
(ca, de, fr) at most a tenth of the words may differ. Also: a region never changes the
patterns, and
unknown languages and three-letter codes are refused, and Serbian takes the file of the
word's script.
"""
import os
import random
import subprocess
import sys

import pyphen

# Language code, word list, its encoding, the Debian package with it.
WORD_LISTS = [
    ("bg", "bulgarian", "utf-8", "wbulgarian"),
    ("ca", "catalan", "utf-8", "wcatalan"),
    ("da", "danish", "utf-8", "wdanish"),
    ("de", "ngerman", "utf-8", "wngerman"),
    ("en", "american-english", "utf-8", "wamerican"),
    ("es", "spanish", "utf-8", "wspanish"),
    ("fr", "french", "utf-8", "wfrench"),
    ("it", "italian", "utf-8", "witalian"),
    ("nb", "bokmaal", "iso8859-1", "wnorwegian"),
    ("nl", "dutch", "utf-8", "wdutch"),
    ("pl", "polish", "utf-8", "wpolish"),
    ("pt", "brazilian", "utf-8", "wbrazilian"),
    ("sv", "swedish", "iso8859-1", "wswedish"),
    ("uk", "ukrainian", "utf-8", "wukrainian"),
]
WORDS = 1000
SEED = 20261221


def table(path):
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, _package, name, script, _licence = line.rstrip("\n").split("\t")
            out.setdefault(code, name)
    return out


def minimums(path):
    """The part minimums the pattern file names, else the layout's own (2 and 3)."""
    left, right, two_levels = 2, 3, False
    with open(path, "rb") as f:
        for raw in f:
            line = raw.decode("latin-1").strip()
            if line.startswith("LEFTHYPHENMIN"):
                left = int(line.split()[1])
            elif line.startswith("RIGHTHYPHENMIN"):
                right = int(line.split()[1])
            elif line.startswith("NEXTLEVEL"):
                two_levels = True
    return left, right, two_levels


def sample(name, encoding):
    with open(os.path.join("/usr/share/dict", name), encoding=encoding) as f:
        words = sorted({w.strip() for w in f if w.strip().isalpha() and len(w.strip()) > 1})
    # Python lower-cases a few letters into two (İ); the layout keeps one per letter.
    words = [w for w in words if len(w.lower()) == len(w)]
    return random.Random(SEED).sample(words, WORDS)


def hyphenate(tool, lang, words):
    r = subprocess.run([tool, "hyphenate", "--lang", lang, *words], capture_output=True,
                       text=True, check=False)
    if r.returncode != 0:
        sys.exit(f"hyphenate --lang {lang} failed: {r.stderr}")
    lines = r.stdout.split("\n")[:-1]
    if len(lines) != len(words):
        sys.exit(f"hyphenate --lang {lang}: {len(lines)} lines for {len(words)} words")
    return lines


def main():
    tool, tsv, folder = sys.argv[1:4]
    files = table(tsv)
    failures = []
    missing = [package for _, listing, _, package in WORD_LISTS
               if not os.path.exists(os.path.join("/usr/share/dict", listing))]
    if missing:
        sys.exit("word lists are missing: install " + " ".join(missing))
    for lang, listing, encoding, _ in WORD_LISTS:
        dic = os.path.join(folder, files[lang])
        left, right, two_levels = minimums(dic)
        oracle = pyphen.Pyphen(filename=dic, left=left, right=right)
        words = sample(listing, encoding)
        ours = hyphenate(tool, lang, words)
        differ = [(w, o, oracle.inserted(w)) for w, o in zip(words, ours) if o != oracle.inserted(w)]
        hyphenated = sum(1 for o in ours if "-" in o)
        print(f"{lang}: {WORDS} words, {hyphenated} hyphenated, {len(differ)} differ from pyphen"
              + (" (two-level patterns)" if two_levels else ""))
        if hyphenated < WORDS // 4:
            failures.append(f"{lang}: only {hyphenated} of {WORDS} words hyphenated")
        if not two_levels and differ:
            failures.append(f"{lang}: {len(differ)} differ, first {differ[0]}")
        # With two levels the compound level only removes or moves points at word joints:
        # most words still agree.
        if two_levels and len(differ) > WORDS // 10:
            failures.append(f"{lang}: {len(differ)} of {WORDS} differ, first {differ[0]}")
    # The region is never consulted; no patterns for an unknown or a three-letter code.
    de = hyphenate(tool, "de", ["Silbentrennung", "Donaudampfschiff"])
    if hyphenate(tool, "de-CH", ["Silbentrennung", "Donaudampfschiff"]) != de:
        failures.append("de-CH hyphenates otherwise than de")
    if "-" not in de[0]:
        failures.append(f"de: Silbentrennung not hyphenated: {de[0]}")
    # Serbian: the word's script chooses the Cyrillic or the Latin file.
    for word, name in [("рачунарство", "hyph_sr_RS.dic"), ("računarstvo", "hyph_sr-Latn_RS.dic")]:
        dic = os.path.join(folder, name)
        left, right, _ = minimums(dic)
        expected = pyphen.Pyphen(filename=dic, left=left, right=right).inserted(word)
        got = hyphenate(tool, "sr", [word])[0]
        if got != expected or "-" not in got:
            failures.append(f"sr: {word} gives {got}, pyphen over {name} {expected}")
    for bad in ["xx", "deu", "zh"]:
        r = subprocess.run([tool, "hyphenate", "--lang", bad, "wort"], capture_output=True,
                           text=True, check=False)
        if r.returncode != 1 or f'no hyphenation patterns for "{bad}"' not in r.stderr:
            failures.append(f"--lang {bad}: rc {r.returncode}, {r.stderr!r}")
    # Bad arguments: a word that is not UTF-8 (refused before any word is printed), no
    # language, no word.
    cases = [(["--lang", "de", "Wort", b"Wort\xff"], 1), (["Wort"], 2), (["--lang", "de"], 2)]
    for args, rc in cases:
        r = subprocess.run([tool, "hyphenate", *args], capture_output=True, check=False)
        if r.returncode != rc or r.stdout:
            failures.append(f"hyphenate {args}: rc {r.returncode}, {r.stdout!r} {r.stderr!r}")
    if failures:
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
