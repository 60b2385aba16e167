#!/usr/bin/env python3
"""Times opening a folder against `rg --files` followed by `rg -c .` over the same folder.

The folder is the generated one (generate.py: 5,000 Markdown files, about 50 MB), made in a
temporary folder unless --folder names one. Runs alternate, ours then the pair; the median
of N counts, for wall time and for user + system CPU time of the children.

With --floor it also times quarnel-folder-floor (the reads, the parse and a kept copy of
every file, nothing else), to show what the pair's time leaves for the rest of the open.

Usage: bench/folder/compare.py BUILD_DIR [--runs N] [--folder DIR] [--floor]
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))


def timed(cmds):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    for cmd in cmds:
        with open(os.devnull, 'wb') as out:
            subprocess.run(cmd, stdout=out, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('--runs', type=int, default=9)
    ap.add_argument('--folder')
    ap.add_argument('--floor', action='store_true')
    args = ap.parse_args()
    if not shutil.which('rg'):
        sys.exit('rg (ripgrep) is not installed')
    tmp = None
    folder = args.folder
    if folder is None:
        tmp = tempfile.mkdtemp()
        folder = os.path.join(tmp, 'docs')
        subprocess.run([sys.executable, os.path.join(here, 'generate.py'), folder], check=True)
    try:
        ours = [[os.path.join(args.build, 'bin', 'quarnel-folder-open'), folder]]
        peer = [['rg', '--files', folder], ['rg', '-c', '.', folder]]
        commands = {'open': ours, 'rg pair': peer}
        if args.floor:
            commands['floor'] = [[os.path.join(args.build, 'bin', 'quarnel-folder-floor'), folder, 'parse+keep']]
        for cmds in commands.values():
            timed(cmds)  # warm the page cache
        runs = {name: [] for name in commands}
        for _ in range(args.runs):
            for name, cmds in commands.items():
                runs[name].append(timed(cmds))
        for name, results in runs.items():
            wall = statistics.median(r[0] for r in results)
            cpu = statistics.median(r[1] for r in results)
            print(f'{name:8} wall {wall * 1000:7.1f} ms  cpu {cpu * 1000:7.1f} ms')
        for name in (n for n in runs if n != 'rg pair'):
            ratio = statistics.median(a[0] / b[0] for a, b in zip(runs[name], runs['rg pair']))
            print(f'{name} / rg pair, wall: {ratio:.2f}x (median of paired runs)')
    finally:
        if tmp:
            shutil.rmtree(tmp)


if __name__ == '__main__':
    main()
