#!/usr/bin/env python3
"""A megabyte of one token through parse, eval and realize: each finishes, and the
diagnostics a file reports are bounded (the first 1,000 of a severity and one count).

Usage: error_tokens.py MORVANE_DEV WORK_DIR
"""
import os
import re
import subprocess
import sys

tool, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)
size = 1 << 20
# token -> (errors expected, warnings expected, closing count of the capped severity)
tokens = {
    '*': (0, 1001, 'warning: 523288 more warnings in this file not shown'),
    '#': (1001, 0, 'error: 523288 more errors in this file not shown'),
    '"': (0, 0, None),
    '[': (0, 0, None),
    '$': (0, 0, None),  # half a million empty equations
    '<': (0, 0, None),
}
failures = []
for name, (token, (errors, warnings, closing)) in zip(['star', 'hash', 'quote', 'bracket', 'dollar', 'angle'], tokens.items()):
    path = os.path.join(work, name + '.mrv')
    with open(path, 'w') as f:
        f.write(token * size)
    for command in (['parse', path], ['eval', path, '--mode', 'markup'], ['realize', path]):
        r = subprocess.run([tool] + command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        where = f'{token!r} through {command[0]}'
        if r.returncode not in (0, 1):
            failures.append(f'{where}: exit {r.returncode}')
            continue
        if command[0] == 'parse':
            continue
        text = (r.stdout + r.stderr).decode('utf-8', 'replace')
        got_errors = len(re.findall(r'^\S+: error: ', text, re.M))
        got_warnings = len(re.findall(r'^\S+: warning: ', text, re.M))
        if (got_errors, got_warnings) != (errors, warnings):
            failures.append(f'{where}: {got_errors} errors and {got_warnings} warnings, '
                            f'expected {errors} and {warnings}')
        if closing is not None:
            # The count sits at the first diagnostic left out: the 1,001st token pair.
            want = f'{name}.mrv:1:2001: {closing}' if token == '*' else f'{name}.mrv:1:2002: {closing}'
            if want not in text:
                failures.append(f'{where}: no line "{want}"')
for f in failures:
    print(f)
print(f'{len(tokens)} tokens, {len(failures)} failures')
sys.exit(1 if failures else 0)
