#!/usr/bin/env python3
"""Times `quarnel render` against cmark-gfm on the same corpus, whole process, side by side.

Corpus: the CommonMark 0.31.2 spec text repeated 50 times (about 10 MB). cmark-gfm runs with
the table, strikethrough, autolink and tasklist extensions; both write to /dev/null. The best
of N interleaved runs counts (user + system CPU time of the child, and wall time).
Also times `quarnel render` on a 100 KB document (the first 100 KB of the corpus, cut at a
line end).

Usage: bench/render/compare.py BUILD_DIR [--runs N]
"""
import argparse
import os
import resource
import shutil
import subprocess
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))


def timed(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    with open(os.devnull, 'wb') as out:
        subprocess.run(cmd, stdout=out, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def best(cmds, runs):
    results = {name: (float('inf'), float('inf')) for name in cmds}
    for _ in range(runs):
        for name, cmd in cmds.items():
            wall, cpu = timed(cmd)
            results[name] = (min(results[name][0], wall), min(results[name][1], cpu))
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('--runs', type=int, default=5)
    args = ap.parse_args()
    quarnel = os.path.join(args.build, 'bin', 'quarnel')
    spec = open(os.path.join(root, 'core/markdown/tests/data/commonmark-spec-0.31.2.txt'), 'rb').read()
    with tempfile.TemporaryDirectory() as tmp:
        corpus = os.path.join(tmp, 'spec-x50.md')
        with open(corpus, 'wb') as f:
            f.write(spec * 50)
        small = os.path.join(tmp, 'doc-100k.md')
        with open(small, 'wb') as f:
            f.write(spec[:spec.rfind(b'\n', 0, 100_000) + 1])
        cmds = {
            'quarnel render': [quarnel, 'render', corpus],
            'cmark-gfm': ['cmark-gfm', '-e', 'table', '-e', 'strikethrough', '-e', 'autolink',
                          '-e', 'tasklist', corpus],
        }
        r = best(cmds, args.runs)
        print('corpus: spec x50, %.1f MB, best of %d' % (len(spec) * 50 / 1e6, args.runs))
        for name, (wall, cpu) in r.items():
            print('  %-15s wall %7.3f s  cpu %7.3f s' % (name, wall, cpu))
        q, c = r['quarnel render'], r['cmark-gfm']
        print('  ratio quarnel/cmark-gfm: wall %.2fx, cpu %.2fx' % (q[0] / c[0], q[1] / c[1]))
        # Short runs: perf stat's mean over 20 runs when it is there (Python's own process
        # start would blur a figure of a few milliseconds), else the best wall time.
        if shutil.which('perf'):
            for name, cmd in (('100 KB', [quarnel, 'render', small]),
                              ('nothing (start-up only)', [quarnel, 'render', os.devnull])):
                r = subprocess.run(['perf', 'stat', '-r', '20', '-x', ',', '-e', 'task-clock'] + cmd,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                cpu = float(r.stderr.strip().splitlines()[-1].split(',')[0])
                print('quarnel render on %s: task clock %.1f ms (mean of 20)' % (name, cpu))
        else:
            s = best({'100 KB': [quarnel, 'render', small]}, max(args.runs, 10))['100 KB']
            print('quarnel render on 100 KB: wall %.1f ms' % (s[0] * 1e3))


if __name__ == '__main__':
    main()
