#!/usr/bin/env python3
"""Whole-process figures of `quarnel render` against cmark-gfm (table, strikethrough,
autolink and tasklist extensions), with transparent huge pages on and off.

Corpora (built in a temporary folder):
  commonmark    the CommonMark 0.31.2 text repeated to about 10 MB
  docs          the Markdown under /usr/share/doc concatenated, repeated to about 10 MB
  mixed         the CommonMark text and docs interleaved to about 19 MB
  commonmark+b  the CommonMark corpus with one unclosed <b> in its first paragraph, the
                worst place for it (quarnel only, against the plain CommonMark corpus)
  site          a 4 MB page of annotated code inside a site (mkdocs.yml with its extensions),
                against the same page outside any site (quarnel only)

With quarnel-render-floor built, the floor of a render of the three corpora against
cmark-gfm, huge pages off, follows the table.

For each the best of N runs counts: user + system CPU time of the child and its peak
resident memory. Huge pages are switched off for one child by prctl(PR_SET_THP_DISABLE),
which leaves the machine's setting alone.

Usage: bench/render/figures.py BUILD_DIR [--runs N]
"""
import argparse
import ctypes
import os
import resource
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
PR_SET_THP_DISABLE = 41


def no_thp():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0)


def run_once(cmd, thp):
    pid = os.fork()
    if pid == 0:
        try:
            if not thp:
                no_thp()
            fd = os.open(os.devnull, os.O_WRONLY)
            os.dup2(fd, 1)
            os.execvp(cmd[0], cmd)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit('failed: %s' % ' '.join(cmd))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def best(cmd, runs, thp):
    cpu, mem = float('inf'), float('inf')
    for _ in range(runs):
        c, m = run_once(cmd, thp)
        cpu, mem = min(cpu, c), min(mem, m)
    return cpu, mem


def fill(parts, size):
    out, i = [], 0
    total = 0
    while total < size:
        p = parts[i % len(parts)]
        out.append(p)
        total += len(p)
        i += 1
    return b''.join(out)


def docs_text():
    parts = []
    for d, _, files in os.walk('/usr/share/doc'):
        for f in sorted(files):
            if f.endswith('.md') or f.endswith('.markdown'):
                p = os.path.join(d, f)
                if os.path.isfile(p):
                    with open(p, 'rb') as h:
                        t = h.read()
                    parts.append(t if t.endswith(b'\n') else t + b'\n')
    return parts


SITE_UNIT = (b'# Page\n\n``` { .py .annotate }\nx = 1 # (1)\ny = 2\n```\n\n1. A note with *emphasis*.\n\n'
             b'Some text with `code` and a [link](other.md).\n\n')
SITE_CONFIG = (b'site_name: x\nmarkdown_extensions:\n  - attr_list\n  - pymdownx.superfences\n'
               b'  - pymdownx.highlight\n  - admonition\n  - pymdownx.details\n  - pymdownx.tabbed\n'
               b'  - md_in_html\n  - pymdownx.keys\n  - pymdownx.emoji\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('--runs', type=int, default=3)
    args = ap.parse_args()
    quarnel = os.path.join(args.build, 'bin', 'quarnel')
    cmark = ['cmark-gfm', '-e', 'table', '-e', 'strikethrough', '-e', 'autolink', '-e', 'tasklist']
    with open(os.path.join(root, 'core/markdown/tests/data/commonmark-spec-0.31.2.txt'), 'rb') as h:
        commonmark = h.read()
    docs = docs_text()
    with tempfile.TemporaryDirectory() as tmp:
        def put(name, data):
            p = os.path.join(tmp, name)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            with open(p, 'wb') as h:
                h.write(data)
            return p
        commonmark10 = fill([commonmark], 10_000_000)
        corpora = {
            'commonmark': put('commonmark.md', commonmark10),
            'docs': put('docs.md', fill(docs, 10_000_000)),
            'mixed': put('mixed.md', fill([commonmark] + docs, 19_000_000)),
        }
        print('%-10s %-4s %10s %10s %7s %10s %10s %7s' %
              ('corpus', 'thp', 'quarnel s', 'cmark s', 'ratio', 'quarnel MB', 'cmark MB', 'ratio'))
        for name, path in corpora.items():
            for thp in (True, False):
                qc, qm = best([quarnel, 'render', path], args.runs, thp)
                cc, cm = best(cmark + [path], args.runs, thp)
                print('%-10s %-4s %10.3f %10.3f %7.2f %10.1f %10.1f %7.2f' %
                      (name, 'on' if thp else 'off', qc, cc, qc / cc, qm, cm, qm / cm))
        floor = os.path.join(args.build, 'bin', 'quarnel-render-floor')
        if os.path.exists(floor):
            sys.stdout.flush()
            subprocess.run([floor, '--runs', str(args.runs)] + list(corpora.values()), check=True)
        bold = put('commonmark-b.md', b'Some <b>bold\n\n' + commonmark10)
        site = put('site/docs/page.md', fill([SITE_UNIT], 4_000_000))
        put('site/mkdocs.yml', SITE_CONFIG)
        plain = put('plain/page.md', fill([SITE_UNIT], 4_000_000))
        for label, a, b in (('CommonMark + one unclosed <b> / CommonMark', bold, corpora['commonmark']),
                            ('4 MB site page / the page outside a site', site, plain)):
            for thp in (True, False):
                ac, am = best([quarnel, 'render', a], args.runs, thp)
                bc, bm = best([quarnel, 'render', b], args.runs, thp)
                print('%s (thp %s): %.3f s / %.3f s = %.2fx time, %.0f MB / %.0f MB' %
                      (label, 'on' if thp else 'off', ac, bc, ac / bc, am, bm))


if __name__ == '__main__':
    main()
