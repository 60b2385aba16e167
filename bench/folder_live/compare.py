#!/usr/bin/env python3
"""Times search, quick open and polling of an open folder against rg, fzf and find.

Over the generated folder (../folder/generate.py, 5,000 documents) unless --folder names
one. In process (quarnel-folder-live, the folder opened once): a warm search for a literal
that matches nowhere (the whole index is walked) and for a regex, the floor of a bare scan
of the index's lines with the same expression, quick open per query over every title and
heading, and one poll of the unchanged folder. The peers run as processes over the same
files in the same run: `rg -n -i` (page cache warm, all processors), `fzf --filter` over
the titles and headings, `find -printf '%T@ %s %i\\n'`. Medians of --runs.

Usage: bench/folder_live/compare.py BUILD_DIR [--runs N] [--folder DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))


def wall(cmd, runs, stdin=None):
    times = []
    for _ in range(runs):
        with open(os.devnull, 'wb') as out:
            src = open(stdin, 'rb') if stdin else None
            start = time.perf_counter()
            subprocess.run(cmd, stdout=out, stdin=src, check=False)
            times.append(time.perf_counter() - start)
            if src:
                src.close()
    return statistics.median(times)


def ours(live, folder, args, runs):
    env = dict(os.environ, QUARNEL_RUNS=str(runs))
    out = subprocess.run([live, folder] + args, capture_output=True, text=True, env=env, check=True).stdout
    return float(out.split()[0])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('--runs', type=int, default=9)
    ap.add_argument('--folder')
    args = ap.parse_args()
    for tool in ('rg', 'fzf', 'find'):
        if not shutil.which(tool):
            sys.exit(f'{tool} is not installed')
    live = os.path.join(args.build, 'bin', 'quarnel-folder-live')
    tmp = tempfile.mkdtemp()
    try:
        folder = args.folder
        if folder is None:
            folder = os.path.join(tmp, 'docs')
            subprocess.run([sys.executable, os.path.join(here, '..', 'folder', 'generate.py'), folder], check=True)
        titles = os.path.join(tmp, 'titles.txt')
        with open(titles, 'wb') as out:
            subprocess.run([live, folder, 'titles'], stdout=out, check=True)
        rows = []
        literal, regex = 'needle in hay', 'sig[a-z]+ ome'
        rg_lit = wall(['rg', '-n', '-i', '-F', literal, folder], args.runs)
        rg_re = wall(['rg', '-n', '-i', regex, folder], args.runs)
        rows.append(('search literal', ours(live, folder, ['search', literal], args.runs), 'rg -n -F', rg_lit))
        rows.append(('floor literal', ours(live, folder, ['floor', literal], args.runs), 'rg -n -F', rg_lit))
        rows.append(('search regex', ours(live, folder, ['search', regex, 'regex'], args.runs), 'rg -n', rg_re))
        rows.append(('floor regex', ours(live, folder, ['floor', regex, 'regex'], args.runs), 'rg -n', rg_re))
        queries = ['sec', 'doc', 'budget', 'qop']
        fzf = statistics.mean(wall(['fzf', '--filter', q], args.runs, stdin=titles) for q in queries)
        rows.append(('quick open / query', ours(live, folder, ['quick'] + queries, args.runs), 'fzf --filter', fzf))
        find = wall(['find', folder, '-printf', '%T@ %s %i\n'], args.runs)
        rows.append(('poll', ours(live, folder, ['poll'], args.runs), 'find -printf', find))
        with open(titles, 'rb') as f:
            count = sum(1 for _ in f)
        print(f'{count} titles and headings')
        for name, t, peer, p in rows:
            print(f'{name:20s} {t * 1000:9.2f} ms   {peer:14s} {p * 1000:9.2f} ms   ratio {t / p:5.2f}')
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    main()
