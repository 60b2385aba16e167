#!/usr/bin/env python3
"""Renders every AsciiDoc file of a folder with `quarnel render` and checks that each link
of the output resolves: an in-page address names an id the page renders, and an address
of another document names a file that exists and, with an anchor, an id that the other
document renders.

    xref_links.py QUARNEL FOLDER

Web and mail addresses are not followed. Exit 0 when every link resolves, 1 otherwise.
"""

import html.parser
import os
import subprocess
import sys
import urllib.parse


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids = set()
        self.hrefs = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if a.get("id"):
            self.ids.add(a["id"])
        if tag == "a" and a.get("href") is not None:
            self.hrefs.append(a["href"])


def render(quarnel, path):
    out = subprocess.run([quarnel, "render", path], capture_output=True, text=True, check=True)
    links = Links()
    links.feed(out.stdout)
    return links


def main():
    quarnel, folder = sys.argv[1], sys.argv[2]
    files = sorted(
        os.path.join(d, f) for d, _, names in os.walk(folder) for f in names if f.endswith(".adoc")
    )
    pages = {os.path.realpath(f): render(quarnel, f) for f in files}
    bad, checked = [], 0
    for path, links in pages.items():
        for href in links.hrefs:
            if href.startswith(("http://", "https://", "mailto:")):
                continue
            checked += 1
            target, _, anchor = href.partition("#")
            anchor = urllib.parse.unquote(anchor)
            if not target:
                if anchor not in links.ids:
                    bad.append(f"{path}: {href}: no such id in the page")
                continue
            other = os.path.realpath(os.path.join(os.path.dirname(path), urllib.parse.unquote(target)))
            if not os.path.isfile(other):
                bad.append(f"{path}: {href}: no such file")
                continue
            if anchor:
                ids = pages[other].ids if other in pages else render(quarnel, other).ids
                if anchor not in ids:
                    bad.append(f"{path}: {href}: no such id in {os.path.basename(other)}")
    for line in bad:
        print(line)
    print(f"{checked} links checked in {len(files)} files, {len(bad)} unresolved")
    return 1 if bad or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
