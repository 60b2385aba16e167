#!/usr/bin/env python3
"""Sent copies as the studio keeps them against the core's command line, same run; prints one
ratio per budget: refreshing a 1,000-file folder copy with one changed file against `quarnel
sent --refresh` of it, relisting 500 copies against `quarnel sent --json`, and the page's book
for the e-book reader against `quarnel export --format epub` of the same page. Each side is
one process per run, so both pay their start; the best of N runs is taken.

Usage: bench/sent/compare.py BUILD [--runs N]
"""
import argparse, os, shutil, subprocess, sys, tempfile, time

FILES, COPIES = 1000, 500


def timed(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t


def page_text(i):
    return '# Page %d\n\n' % i + 'Some words of the page. ' * 80 + '\n'


def main():
    p = argparse.ArgumentParser()
    p.add_argument('build')
    p.add_argument('--runs', type=int, default=5)
    a = p.parse_args()
    bench = os.path.join(a.build, 'bin', 'quarnel-sent-bench')
    quarnel = os.path.join(a.build, 'bin', 'quarnel')
    tmp = tempfile.mkdtemp(prefix='qnv-sent-bench-')
    try:
        # A folder of 1,000 documents sent once; each run changes one of them.
        big = os.path.join(tmp, 'big')
        for i in range(FILES):
            d = os.path.join(big, 's%d' % (i // 100))
            os.makedirs(d, exist_ok=True)
            with open(os.path.join(d, 'p%d.md' % i), 'w') as f:
                f.write(page_text(i))
        one = os.path.join(tmp, 'one')
        sent = os.path.join(one, 'Documents', 'Sent')
        os.makedirs(sent)
        subprocess.run([quarnel, 'send', big, '--to', sent], check=True, stdout=subprocess.DEVNULL)
        app, core = [], []
        for run in range(a.runs):
            for side, cmd in (('app', [bench, 'refresh', one]), ('core', [quarnel, 'sent', '--refresh', '--to', sent])):
                with open(os.path.join(big, 's%d' % (run % 10), 'p%d.md' % (run % 10 * 100)), 'a') as f:
                    f.write('Changed by run %d of %s.\n' % (run, side))
                (app if side == 'app' else core).append(timed(cmd))
        print('refresh of a 1,000-file copy: app %.1f ms, quarnel sent --refresh %.1f ms' % (min(app) * 1e3, min(core) * 1e3))
        print('refresh / quarnel sent --refresh = %.3f' % (min(app) / min(core)))

        # 500 copies of small documents.
        many = os.path.join(tmp, 'many')
        many_sent = os.path.join(many, 'Documents', 'Sent')
        os.makedirs(many_sent)
        docs = os.path.join(tmp, 'docs')
        os.makedirs(docs)
        for i in range(COPIES):
            doc = os.path.join(docs, 'd%d.md' % i)
            with open(doc, 'w') as f:
                f.write(page_text(i))
        for i in range(COPIES):
            subprocess.run([quarnel, 'send', os.path.join(docs, 'd%d.md' % i), '--to', many_sent], check=True,
                           stdout=subprocess.DEVNULL)
        app = [timed([bench, 'list', many]) for _ in range(a.runs)]
        core = [timed([quarnel, 'sent', '--to', many_sent, '--json']) for _ in range(a.runs)]
        print('relisting 500 copies: app %.1f ms, quarnel sent --json %.1f ms' % (min(app) * 1e3, min(core) * 1e3))
        print('relist / quarnel sent --json = %.3f' % (min(app) / min(core)))

        # A long page as a book.
        page = os.path.join(tmp, 'page.md')
        with open(page, 'w') as f:
            f.write('# The Book\n\n' + ''.join('## Part %d\n\n%s\n' % (i, 'Words of the part. ' * 60) for i in range(400)))
        out = os.path.join(tmp, 'page.epub')
        app = [timed([bench, 'epub', page]) for _ in range(a.runs)]
        core = [timed([quarnel, "export", "--format", "epub", page, "-o", out]) for _ in range(a.runs)]
        print('book of a page: app %.1f ms, quarnel export --format epub %.1f ms' % (min(app) * 1e3, min(core) * 1e3))
        print('book / quarnel export = %.3f' % (min(app) / min(core)))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
