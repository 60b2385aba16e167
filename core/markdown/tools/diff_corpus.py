#!/usr/bin/env python3
"""HTML (with block positions) of quarnel-markdown against cmark-gfm on every Markdown file
under /usr/share/doc, GFM extensions and footnotes on. The footnote back-reference differs
in form (ours carries data-footnote-backref-idx and "Back to reference N"); it is
normalised before comparing.

Usage: tools/diff_corpus.py PATH/TO/quarnel-markdown [SHOW]
"""
import re, subprocess, sys

BIN = sys.argv[1]
files = sorted(subprocess.run(['find', '/usr/share/doc', '-name', '*.md', '-type', 'f'],
                              capture_output=True, text=True).stdout.split())


def norm(h):
    return re.sub(r' data-footnote-backref-idx="[^"]*" aria-label="Back to reference [^"]*"',
                  ' aria-label="Back to content"', h)


bad = []
for f in files:
    md = open(f, 'rb').read()
    a = subprocess.run([BIN, '--ext', 'table,strikethrough,autolink,tasklist,footnotes',
                        '--github-pre-lang', '--sourcepos'], input=md, capture_output=True).stdout
    b = subprocess.run(['cmark-gfm', '--unsafe', '--github-pre-lang', '-e', 'footnotes', '-e', 'table',
                        '-e', 'strikethrough', '-e', 'autolink', '-e', 'tasklist', '--sourcepos'],
                       input=md, capture_output=True).stdout
    a, b = norm(a.decode('utf-8', 'replace')), norm(b.decode('utf-8', 'replace'))
    if a != b:
        for i, (x, y) in enumerate(zip(a.split('\n'), b.split('\n'))):
            if x != y:
                bad.append((f, i + 1, x[:300], y[:300]))
                break
        else:
            bad.append((f, 0, 'length', 'length'))
print(len(bad), 'of', len(files), 'files differ')
for x in bad[:int(sys.argv[2]) if len(sys.argv) > 2 else 5]:
    print('---', x[0], 'line', x[1])
    print(' ours ', x[2])
    print(' cmark', x[3])
