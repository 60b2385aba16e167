#!/usr/bin/env python3
"""morvane-dev bib over small files written here: the reader chosen by the extension in
any case, the entries as CSL-JSON, and each failure as "file:line:col: error: ..." with
exit code 1. Usage: bib_command.py MORVANE_DEV."""
import os
import subprocess
import sys
import tempfile

BIB = b"@book{knuth84, author = {Knuth, Donald E.}, title = {The \\TeX book}, year = 1984}\n"
YAML = b"- id: knuth84\n  type: book\n  title: The TeXbook\n"
CASES = [
    # name, bytes, expected stdout (exact) or None, expected stderr suffix or None, rc
    ("refs.bib", BIB, "knuth84 book\n", None, 0),
    ("REFS.BIB", BIB, "knuth84 book\n", None, 0),
    ("refs.YML", YAML, "knuth84 book\n", None, 0),
    ("refs.yaml", YAML, "knuth84 book\n", None, 0),
    ("refs.json", b"[]", "", ":1:1: error: unknown bibliography format (must be .yaml/.yml or .bib)\n", 1),
    ("refs", BIB, "", ":1:1: error: unknown bibliography format (must be .yaml/.yml or .bib)\n", 1),
    ("bad.bib", b"@book{a, title = {x}}\n@book{b,\n  title = nope}\n", "",
     ":3:11: error: failed to parse BibLaTeX (parse error: unknown abbreviation `nope`)\n", 1),
    ("date.bib", b"@book{a, date = {soon}}", "", ":1:10: error: failed to parse BibLaTeX (type error: invalid date `soon`)\n", 1),
    ("utf8.bib", "@book{a, title = {Caf\u00e9}}\n".encode() + b"@book{b, title = {\xff}}", "",
     ":2:19: error: failed to convert to string (file is not valid UTF-8)\n", 1),
    ("bad.yaml", b"a: [b\n", "",
     ":2:1: error: failed to parse YAML (while parsing a flow sequence: did not find expected ',' or ']')\n", 1),
    ("text.yaml", b"just text\n", "", ":1:1: error: failed to parse YAML (the bibliography must be a sequence or a mapping)\n", 1),
]


def main():
    tool = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as d:
        for name, data, out, err, rc in CASES:
            path = os.path.join(d, name)
            with open(path, "wb") as f:
                f.write(data)
            r = subprocess.run([tool, "bib", path], capture_output=True, text=True)
            ok = r.returncode == rc and r.stdout == out and (err is None and r.stderr == "" or
                                                              err is not None and r.stderr == path + err)
            if not ok:
                failures += 1
                print(f"--- {name}: rc {r.returncode}\n  stdout: {r.stdout!r}\n  stderr: {r.stderr!r}")
        r = subprocess.run([tool, "bib", os.path.join(d, "refs.bib"), "--json"], capture_output=True, text=True)
        want = ('[\n  {"id": "knuth84", "type": "book", "title": "The TeXbook", "author": [{"family": "Knuth", '
                '"given": "Donald E."}], "issued": {"date-parts": [[1984]]}}\n]\n')
        if r.stdout != want:
            failures += 1
            print(f"--- --json\n  stdout: {r.stdout!r}")
    print(f"{len(CASES) + 1 - failures} of {len(CASES) + 1} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
