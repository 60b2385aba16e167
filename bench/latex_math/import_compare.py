#!/usr/bin/env python3
"""Importing kelvex-scope in a compile against the engine parsing the three handler files,
and a second import in the same compile against the first.

Each figure is the best of several runs of `morvane-dev`, less the same command on an empty
file, so that process start-up does not count.

Usage: import_compare.py BUILD_DIR [--runs N]
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time

ap = argparse.ArgumentParser()
ap.add_argument('build')
ap.add_argument('--runs', type=int, default=7)
args = ap.parse_args()
kelvex = os.path.join(args.build, 'bin', 'kelvex-dev')
morvane = os.path.join(args.build, 'bin', 'morvane-dev')

IMPORT = '#import "/qnv/kelvex/specs/mod.mrv": kelvex-scope\n#kelvex-scope.len()\n'
AGAIN = 50

work = tempfile.mkdtemp(prefix='kelvex-import-')
try:
    subprocess.run([kelvex, 'handlers', work], check=True)
    files = {
        'empty': '',
        # The two differ in the later imports alone; there are many of them, so that their
        # cost stands out of the noise of process timings.
        'once': IMPORT + ''.join('#let s%d = kelvex-scope\n#s%d.len()\n' % (i, i) for i in range(AGAIN)),
        'twice': IMPORT + ''.join('#import "/qnv/kelvex/specs/mod.mrv": kelvex-scope as s%d\n#s%d.len()\n'
                                  % (i, i) for i in range(AGAIN)),
    }
    for name, text in files.items():
        with open(os.path.join(work, name + '.mrv'), 'w') as f:
            f.write(text)

    def best(command):
        times = []
        for _ in range(args.runs):
            start = time.perf_counter()
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
            times.append(time.perf_counter() - start)
        return min(times)

    def evaluate(name):
        return best([morvane, 'eval', os.path.join(work, name + '.mrv'), '--root', work])

    empty_eval = evaluate('empty')
    once = evaluate('once') - empty_eval
    twice = evaluate('twice') - empty_eval
    empty_parse = best([morvane, 'parse', os.path.join(work, 'empty.mrv')])
    # The three files' texts, ten times over in one file, parsed in one run.
    texts = ''
    for path in ('mod.mrv', 'prelude.mrv', 'latex/standard.mrv'):
        with open(os.path.join(work, 'qnv/kelvex/specs', path)) as f:
            texts += f.read() + '\n'
    with open(os.path.join(work, 'all_files.mrv'), 'w') as f:
        f.write(texts * 10)
    parse = (best([morvane, 'parse', os.path.join(work, 'all_files.mrv')]) - empty_parse) / 10
    parse = max(parse, 1e-4)
    again = max(twice - once, 0.0) / AGAIN
    print(f'import {once * 1000:.1f} ms, parse of the three files {parse * 1000:.1f} ms, '
          f'a later import {again * 1000:.2f} ms')
    print(f'import / parse = {once / parse:.2f}')
    print(f'second / first = {again / max(once, 1e-4):.3f}')
finally:
    shutil.rmtree(work, ignore_errors=True)
