#!/usr/bin/env python3
"""The built-in syntaxes against vscode-textmate with vscode-oniguruma on the TextMate
grammars they were converted from: every sample here is highlighted by both, and each
byte's scope stack compared. A language passes when the share of bytes whose stacks are
equal reaches its floor; the disagreements are listed.

Usage: oracle.py MORVANE_DEV PEER_DIR
Exits 77 (skipped) without node or the peer's packages (`npm ci` in PEER_DIR).
"""
import os
import shutil
import subprocess
import sys

# file extension -> (tm-grammars name, floor of agreeing bytes), each just under what the
# engine reaches today. Below 1: the converted grammars leave out what they include from
# other grammars, `while` rules are approximate, and the rest the test lists (set
# ORACLE_SHOW=N for more lines).
SAMPLES = {
    'c': ('c', 0.95),
    'cpp': ('cpp', 0.74),
    'cs': ('csharp', 0.92),
    'css': ('css', 0.94),
    'diff': ('diff', 1.0),
    'go': ('go', 0.52),
    'java': ('java', 0.97),
    'js': ('javascript', 1.0),
    'json': ('json', 1.0),
    'lua': ('lua', 1.0),
    'py': ('python', 1.0),
    'rb': ('ruby', 0.98),
    'rs': ('rust', 1.0),
    'sh': ('shellscript', 0.88),
    'sql': ('sql', 1.0),
}


def unquote_end(s):
    """The index just past the quoted text that `s` starts with."""
    i = 1
    while i < len(s) and s[i] != '"':
        i += 2 if s[i] == '\\' else 1
    return i + 1


def per_byte(listing, lengths, quoted):
    """Each line's scope stack at every byte, from `L:C [text] scopes` lines."""
    starts = {}
    for row in listing.splitlines():
        pos, _, rest = row.partition(' ')
        line, col = (int(x) for x in pos.split(':'))
        if quoted:
            rest = rest[unquote_end(rest):]
        starts.setdefault(line, []).append((col, tuple(rest.split())))
    stacks = []
    for i, n in enumerate(lengths, 1):
        marks = sorted(starts.get(i, []))
        row = [()] * n
        for k, (col, scopes) in enumerate(marks):
            end = marks[k + 1][0] if k + 1 < len(marks) else n
            for b in range(col, min(end, n)):
                row[b] = scopes
        stacks.append(row)
    return stacks


def main():
    dev, peer = sys.argv[1], sys.argv[2]
    if shutil.which('node') is None or not os.path.isdir(
            os.path.join(peer, 'node_modules', 'vscode-textmate')):
        print('node or the peer packages are missing: skipped')
        return 77
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'oracle')
    failed = False
    for ext, (grammar, floor) in SAMPLES.items():
        path = os.path.join(here, 'sample.' + ext)
        with open(path, 'rb') as f:
            lengths = [len(l) for l in f.read().split(b'\n')]
        if lengths and lengths[-1] == 0:
            lengths.pop()
        ours = subprocess.run([dev, 'raw', path, '--lang', ext, '--scopes'],
                              stdout=subprocess.PIPE, text=True, check=True).stdout
        theirs = subprocess.run(['node', os.path.join(peer, 'peer.mjs'), 'scopes', grammar,
                                 path], stdout=subprocess.PIPE, text=True, check=True).stdout
        a = per_byte(ours, lengths, True)
        b = per_byte(theirs, lengths, False)
        total = sum(lengths)
        same = 0
        diffs = []
        for i, (ra, rb) in enumerate(zip(a, b), 1):
            for col, (sa, sb) in enumerate(zip(ra, rb)):
                if sa == sb:
                    same += 1
                elif not diffs or diffs[-1][0] != i:
                    diffs.append((i, col, sa, sb))
        share = same / total if total else 1.0
        verdict = 'ok' if share >= floor else 'BELOW FLOOR'
        print(f'{ext}: {share:.4f} of {total} bytes agree (floor {floor}) {verdict}')
        if share < floor:
            failed = True
        for i, col, sa, sb in diffs[:int(os.environ.get('ORACLE_SHOW', '3'))]:
            print(f'  {i}:{col}\n    ours   {" ".join(sa)}\n    theirs {" ".join(sb)}')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
