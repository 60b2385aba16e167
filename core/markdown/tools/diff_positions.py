#!/usr/bin/env python3
"""Block positions of quarnel-markdown against `cmark-gfm --sourcepos` on the CommonMark
examples (data-sourcepos of every block element, in order).

Usage: tools/diff_positions.py PATH/TO/quarnel-markdown [SHOW]
Known exception: example 171 (<textarea> starts an HTML block since CommonMark 0.30;
cmark-gfm follows 0.29).
"""
import json, os, re, subprocess, sys

BIN = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
tests = json.load(open(os.path.join(here, '..', 'tests', 'data', 'commonmark-0.31.2.json'), encoding='utf-8'))
bad = []
for t in tests:
    md = t['markdown'].encode()
    a = subprocess.run([BIN, '--sourcepos'], input=md, capture_output=True).stdout.decode('utf-8', 'replace')
    b = subprocess.run(['cmark-gfm', '--unsafe', '--sourcepos'], input=md, capture_output=True).stdout.decode('utf-8', 'replace')
    pa = re.findall(r'<(\w+)[^>]*data-sourcepos="([^"]*)"', a)
    pb = re.findall(r'<(\w+)[^>]*data-sourcepos="([^"]*)"', b)
    if pa != pb:
        bad.append((t['example'], t['markdown'], pa, pb))
print(len(bad), 'of', len(tests), 'differ:', [x[0] for x in bad])
for x in bad[:int(sys.argv[2]) if len(sys.argv) > 2 else 5]:
    print('---', x[0], repr(x[1]))
    print(' ours ', x[2])
    print(' cmark', x[3])
