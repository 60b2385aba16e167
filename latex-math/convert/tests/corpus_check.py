#!/usr/bin/env python3
"""Every corpus snippet that KaTeX parses converts, unless it uses a command the table does
not hold (listed below); temml is asked as a second opinion and its disagreements printed.

Usage: corpus_check.py KELVEX_DEV ORACLE_DIR SNIPPETS_TEX
"""
import subprocess
import sys

import os

kelvex, oracle, corpus = (os.path.abspath(p) for p in sys.argv[1:4])
# Commands of the corpus that are no standard LaTeX and so not in the table.
NOT_IN_TABLE = {'\\abs'}

opinions = {}
out = subprocess.run(['node', 'oracle.mjs', corpus], cwd=oracle, stdout=subprocess.PIPE,
                     text=True, check=True).stdout
for line in out.splitlines():
    index, _, katex, _, temml = line.split()
    opinions[int(index)] = (katex == 'ok', temml == 'ok')

snippets = [[]]
with open(corpus, encoding='utf-8') as f:
    for line in f.read().split('\n'):
        if line == '%%':
            snippets.append([])
        else:
            snippets[-1].append(line)

failures = []
for i, lines in enumerate(snippets):
    text = '\n'.join(lines) + '\n'
    r = subprocess.run([kelvex, 'convert', '-e', text], stdout=subprocess.PIPE, text=True)
    converts = r.returncode == 0
    katex, temml = opinions[i]
    excused = any(r.stdout.strip() == 'error: unknown command: ' + c for c in NOT_IN_TABLE)
    if katex and not converts and not excused:
        failures.append('%d: KaTeX parses it, the converter says %s' % (i, r.stdout.strip()))
    if temml != converts:
        print('%d: temml %s, converter %s (%s)' % (i, 'parses' if temml else 'refuses',
                                                 'converts' if converts else 'refuses',
                                                 r.stdout.strip()[:60]))
if len(opinions) != len(snippets):
    failures.append('the oracle saw %d snippets, the corpus has %d' % (len(opinions), len(snippets)))
if failures:
    print('\n'.join(failures))
    sys.exit(1)
print('%d snippets agree' % len(snippets))
