#!/usr/bin/env python3
"""Highlighting 10,000 lines of C++ and of JavaScript against vscode-textmate with
vscode-oniguruma tokenizing the same files with the same grammars in Node.js (warm: a
first round untimed on both sides), in the same run.

Usage: highlight_compare.py BUILD_DIR [RUNS]
"""
import os
import re
import subprocess
import sys
import tempfile

build = sys.argv[1]
runs = sys.argv[2] if len(sys.argv) > 2 else '5'
here = os.path.dirname(os.path.abspath(__file__))
peer = os.path.join(here, 'highlight_peer')
bench = os.path.join(build, 'bin', 'morvane_highlight_bench')
if not os.path.isdir(os.path.join(peer, 'node_modules/vscode-textmate')):
    subprocess.run(['npm', 'ci', '--no-audit', '--no-fund'], cwd=peer, check=True,
                   stdout=subprocess.DEVNULL)

with tempfile.TemporaryDirectory() as tmp:
    subprocess.run([bench, '--write', tmp], check=True)
    ours = subprocess.run([bench, runs, '--code'], stdout=subprocess.PIPE, text=True,
                          check=True).stdout
    for lang, grammar, ext in (('cpp', 'cpp', 'cpp'), ('js', 'javascript', 'js')):
        seconds = float(re.search(rf'lines of {lang}: ([0-9.]+) s', ours).group(1))
        out = subprocess.run(['node', os.path.join(peer, 'peer.mjs'), 'time', grammar,
                              os.path.join(tmp, 'sample.' + ext), runs],
                             stdout=subprocess.PIPE, text=True, check=True).stdout
        theirs = float(out.split()[0])
        print(f'{lang}: ours {seconds:.4f} s, vscode-textmate {theirs:.4f} s')
        print(f'highlight 10,000 lines of {lang} / vscode-textmate: {seconds / theirs:.2f}x')
