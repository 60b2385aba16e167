#!/usr/bin/env python3
"""Times quarnel-markdown against cmark-gfm and md4c, side by side in one run.

Corpora: the CommonMark 0.31.2 spec text repeated 50 times (about 10 MB), and every Markdown
file under /usr/share/doc concatenated. Each tool runs whole-process, GFM extensions on,
output to /dev/null; the best of N interleaved runs counts. Peak memory is the child's
maximum resident set.

Usage: bench/markdown/compare.py BUILD_DIR [--runs N]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))


def corpora(tmp):
    spec = open(os.path.join(root, 'core/markdown/tests/data/commonmark-spec-0.31.2.txt'), 'rb').read()
    a = os.path.join(tmp, 'spec-x50.md')
    with open(a, 'wb') as f:
        f.write(spec * 50)
    files = sorted(subprocess.run(['find', '/usr/share/doc', '-name', '*.md', '-type', 'f'],
                                  capture_output=True, text=True).stdout.split())
    b = os.path.join(tmp, 'usr-share-doc.md')
    with open(b, 'wb') as f:
        for p in files:
            with open(p, 'rb') as g:
                f.write(g.read())
            f.write(b'\n\n')
    return [('spec x50', a), ('/usr/share/doc (%d files)' % len(files), b)]


def run(cmd, path):
    with open(path, 'rb') as src, open(os.devnull, 'wb') as dst:
        t0 = time.perf_counter()
        p = subprocess.Popen(cmd, stdin=src, stdout=dst)
        _, status, usage = os.wait4(p.pid, 0)
        t = time.perf_counter() - t0
    if status != 0:
        sys.exit('%s failed' % cmd[0])
    return t, usage.ru_maxrss * 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('--runs', type=int, default=7)
    args = ap.parse_args()
    bin_dir = os.path.join(args.build, 'bin')
    tools = {
        'quarnel': [os.path.join(bin_dir, 'quarnel-markdown'), '--ext', 'table,strikethrough,autolink,tasklist'],
        'cmark-gfm': ['cmark-gfm', '-e', 'table', '-e', 'strikethrough', '-e', 'autolink', '-e', 'tasklist'],
    }
    peer = os.path.join(bin_dir, 'quarnel-markdown-md4c-peer')
    if os.path.exists(peer):
        tools['md4c'] = [peer]
    if not shutil.which('cmark-gfm'):
        sys.exit('cmark-gfm is not installed')
    with tempfile.TemporaryDirectory() as tmp:
        for name, path in corpora(tmp):
            size = os.path.getsize(path)
            best = {k: (1e9, 0) for k in tools}
            for _ in range(args.runs):
                for k, cmd in tools.items():
                    t, rss = run(cmd, path)
                    if t < best[k][0]:
                        best[k] = (t, max(rss, best[k][1]))
                    else:
                        best[k] = (best[k][0], max(rss, best[k][1]))
            print('%s: %.1f MB' % (name, size / 1e6))
            for k, (t, rss) in best.items():
                print('  %-10s %7.3f s  peak %6.1f MB (%.1fx input)' % (k, t, rss / 1e6, rss / size))
            q = best['quarnel'][0]
            print('  quarnel / cmark-gfm = %.2f' % (q / best['cmark-gfm'][0]))
            if 'md4c' in best:
                print('  quarnel / md4c      = %.2f' % (q / best['md4c'][0]))


if __name__ == '__main__':
    main()
