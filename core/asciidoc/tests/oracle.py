#!/usr/bin/env python3
"""Compares the structure of our AsciiDoc preview with Debian's asciidoctor, run as a
separate program on the same file (secure safe mode, embedded HTML).

    oracle.py QUARNEL FILE... [--report]

Structure, not bytes: headings (level, text, an id present), the nesting of lists and
their items, description terms, tables (rows, cells per row, a header row when
asciidoctor has one), code blocks with their languages, admonition kinds and footnote
counts. Where the conversion decides differently from asciidoctor on purpose, the summary
leaves that out (see DIFFERENCES). Exit 0 when every file agrees, 1 otherwise, 77 when
asciidoctor is not installed.
"""

import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

# Decided differently from asciidoctor; not compared.
DIFFERENCES = """
- heading ids: ours are the outline's slugs ("first-section"), asciidoctor's "_first_section"
- table cells keep no column or row span (the tree's cells have none)
- a table without a header row shows its first row as header
- footer rows are the last body row
- a listing with a style that is no block style ("mermaid") has that style as language
- titles of blocks are a strong paragraph before the block, not a caption
"""

LIST_TAGS = {"ul", "ol", "li", "dl", "dt", "dd"}


class Summary(html.parser.HTMLParser):
    def __init__(self, ours):
        super().__init__(convert_charrefs=True)
        self.ours = ours
        self.headings = []
        self.skeleton = []
        self.terms = []
        self.code = []
        self.admonitions = []
        self.footnotes = 0
        self.tables = []
        self._stack = []
        self._heading = None
        self._term = None
        self._skip_depth = None  # inside our footnote section
        self._pre = None
        self._table = None
        self._row = None
        self._layout_depth = None  # asciidoctor lays out admonitions in a table

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        self._stack.append(tag)
        depth = len(self._stack)
        if self.ours and tag == "section" and "footnotes" in classes:
            self._skip_depth = depth
        if self._skip_depth is not None:
            if tag == "li":
                self.footnotes += 1
            return
        if not self.ours and tag == "div" and "footnote" in classes and (a.get("id") or "").startswith("_footnotedef_"):
            self.footnotes += 1
        if tag in ("h1", "h2", "h3", "h4", "h5", "h6"):
            self._heading = [int(tag[1]), "", bool(a.get("id")) or tag == "h1"]
        if tag in LIST_TAGS:
            self.skeleton.append("<" + tag)
        if tag == "dt":
            self._term = ""
        if tag == "pre" and "content" not in classes:  # a verse is a pre of its own there
            self._pre = a.get("data-lang") or ""
        if tag == "code" and self._pre is not None and not self._pre:
            self._pre = a.get("data-lang") or ""
        if tag == "div":
            for kind in ("note", "tip", "important", "warning", "caution"):
                if ("admonitionblock" in classes and kind in classes) or "markdown-alert-" + kind in classes:
                    self.admonitions.append(kind)
        if not self.ours and tag == "div" and "admonitionblock" in classes and self._layout_depth is None:
            self._layout_depth = depth
        if tag == "table" and self._layout_depth is None:
            self._table = {"rows": [], "header": False}
        if tag == "tr" and self._table is not None:
            self._row = 0
        if tag in ("td", "th") and self._row is not None:
            self._row += 1
        if tag == "thead" and self._table is not None:
            self._table["header"] = True

    def handle_endtag(self, tag):
        while self._stack and self._stack[-1] != tag:
            self._stack.pop()
        depth = len(self._stack)
        if self._stack:
            self._stack.pop()
        if self._layout_depth is not None and depth == self._layout_depth:
            self._layout_depth = None
        if self._skip_depth is not None:
            if depth == self._skip_depth:
                self._skip_depth = None
            return
        if tag in ("h1", "h2", "h3", "h4", "h5", "h6") and self._heading:
            self._heading[1] = " ".join(self._heading[1].replace("\u200b", "").split())
            self.headings.append(tuple(self._heading))
            self._heading = None
        if tag in LIST_TAGS:
            self.skeleton.append(">")
        if tag == "dt" and self._term is not None:
            # asciidoctor puts a zero-width space after an ellipsis
            self.terms.append(" ".join(self._term.replace("\u200b", "").split()))
            self._term = None
        if tag == "pre" and self._pre is not None:
            self.code.append(self._pre)
            self._pre = None
        if tag == "tr" and self._row is not None and self._table is not None:
            self._table["rows"].append(self._row)
            self._row = None
        if tag == "table" and self._table is not None:
            self.tables.append(self._table)
            self._table = None

    def handle_data(self, data):
        if self._heading is not None:
            self._heading[1] += data
        if self._term is not None:
            self._term += data

    def facts(self, header_from=None):
        tables = []
        for k, t in enumerate(self.tables):
            entry = {"rows": t["rows"]}
            if header_from is not None and k < len(header_from) and header_from[k]["header"]:
                entry["header"] = t["header"]
            elif header_from is None and t["header"]:
                entry["header"] = True
            tables.append(entry)
        return {
            "headings": self.headings,
            "lists": "".join(self.skeleton),
            "terms": self.terms,
            "code": self.code,
            "admonitions": self.admonitions,
            "footnotes": self.footnotes,
            "tables": tables,
        }


def summarise(text, ours, header_from=None):
    s = Summary(ours)
    s.feed(text)
    s.close()
    return s, s.facts(header_from)


def main(argv):
    report = "--report" in argv
    args = [a for a in argv[1:] if a != "--report"]
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if not shutil.which("asciidoctor"):
        print("asciidoctor is not installed; skipped")
        return 77
    quarnel, files = args[0], args[1:]
    disagreements = 0
    with tempfile.TemporaryDirectory() as out:
        converted = convert_all(files, out)
        for path in files:
            ours = subprocess.run([quarnel, "render", path], capture_output=True, text=True)
            if ours.returncode != 0:
                print(f"{path}: render failed with {ours.returncode}: {ours.stderr.strip()}")
                disagreements += 1
                continue
            bad = compare(ours.stdout, converted.get(path) or their_html(path), report, path)
            disagreements += bool(bad)
    print(f"{len(files)} files, {disagreements} with structural differences")
    return 1 if disagreements else 0


ASCIIDOCTOR = ["asciidoctor", "-S", "secure", "-a", "showtitle", "-s"]


def their_html(path):
    return subprocess.run(ASCIIDOCTOR + ["-o", "-", path], capture_output=True, text=True).stdout


def convert_all(files, out):
    """asciidoctor's HTML of every file whose base name is unique, from one run: starting
    Ruby once instead of once per file is most of the oracle's time on many files."""
    stems = {}
    for path in files:
        stems.setdefault(os.path.splitext(os.path.basename(path))[0], []).append(path)
    unique = [paths[0] for paths in stems.values() if len(paths) == 1]
    if not unique:
        return {}
    done = subprocess.run(ASCIIDOCTOR + ["-D", out] + unique, capture_output=True, text=True)
    if done.returncode != 0:
        return {}
    converted = {}
    for path in unique:
        name = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".html")
        try:
            with open(name, encoding="utf-8") as f:
                converted[path] = f.read()
        except OSError:
            pass
    return converted


def compare(our_html, their_text, report, path):
    their_summary, their_facts = summarise(their_text, False)
    _, our_facts = summarise(our_html, True, their_summary.tables)
    bad = [k for k in their_facts if their_facts[k] != our_facts[k]]
    if bad:
        print(f"{path}: differs in {', '.join(bad)}")
        if report:
            for k in bad:
                print(f"  {k}:\n    asciidoctor {their_facts[k]}\n    ours        {our_facts[k]}")
    return bad


if __name__ == "__main__":
    sys.exit(main(sys.argv))
