#!/usr/bin/env python3
"""EPUB books checked by the tools that read them: epubcheck (no errors, no warnings),
xmllint on every chapter, zipinfo's view of the entry layout, byte-identical runs under
SOURCE_DATE_EPOCH, and ebooklib reading the navigation back with the site's nesting.

Usage: epub_peers.py QUARNEL [--all-doc]
Every Markdown file of /usr/share/doc is exported and goes through xmllint; with --all-doc each
one goes through epubcheck too (slow: epubcheck takes many seconds per book).
Exits 77 (skipped) when epubcheck, xmllint or ebooklib is missing.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(os.path.dirname(here)))
EPUBCHECK = '/usr/share/java/epubcheck.jar'
failures = []


def fail(what):
    failures.append(what)
    print('FAIL:', what, flush=True)


def export(quarnel, source, out, env=None):
    run = subprocess.run([quarnel, 'export', '--format', 'epub', source, '-o', out],
                         capture_output=True, text=True, env=env)
    if run.returncode != 0:
        fail(f'export of {source} exited {run.returncode}: {run.stderr.strip()}')
        return False
    return True


def epubcheck(book, what):
    run = subprocess.run(['java', '-jar', EPUBCHECK, '--quiet', book], capture_output=True, text=True)
    found = [l for l in (run.stdout + run.stderr).splitlines() if l.startswith(('ERROR', 'WARNING', 'FATAL'))]
    # Links to files outside the book and to anchors the document never defines stay as
    # they were written (a reader shows a dead link); epubcheck names them, and they are the
    # only findings allowed. An anchor defined in some chapter but missed is a fault.
    with zipfile.ZipFile(book) as z:
        chapters = {n: z.read(n).decode('utf-8') for n in z.namelist() if n.endswith('.xhtml')}
    lines = [l for l in found if not (l.startswith('ERROR(RSC-007)') and outside_link(l))
             and not (l.startswith('ERROR(RSC-012)') and undefined_anywhere(l, chapters))
             and not (l.startswith('ERROR(RSC-005)') and spaced_id_as_written(l, chapters))
             and not (l.startswith('ERROR(RSC-005)') and details_as_written(l, chapters))]
    if lines or (run.returncode != 0 and not found):
        fail(f'epubcheck on {what}: exit {run.returncode}\n  ' + '\n  '.join(lines[:20]))


def finding_place(line, chapters):
    """The chapter file, the text of the line and the column a finding names, as in
    "…/OEBPS/ch17.xhtml(361,32): Fragment identifier is not defined."; none when the
    place is not a line of a chapter."""
    place = line.split('.epub/', 1)[-1]
    name, _, rest = place.partition('(')
    row, _, col = rest.partition(')')[0].partition(',')
    text = chapters.get(name, '').split('\n')
    if not row.isdigit() or not 1 <= int(row) <= len(text):
        return None
    return name, text[int(row) - 1], int(col) if col.isdigit() else None


def spaced_id_as_written(line, chapters):
    # Ids the book makes are slugs without white space; one with white space comes from the
    # document's own raw HTML, which is kept as written.
    if 'value of attribute "id" is invalid' not in line:
        return False
    place = finding_place(line, chapters)
    return place is not None and re.search(r'\bid="[^"]*\s[^"]*"', place[1]) is not None


def details_as_written(line, chapters):
    # The book writes every <details> with its <summary>; one without comes from the
    # document's own raw HTML, kept as written.
    if 'missing required element "summary"' not in line:
        return False
    place = finding_place(line, chapters)
    return place is not None and re.search(r'<details[^>]*>(?!\s*<summary)', chapters[place[0]]) is not None


def undefined_anywhere(line, chapters):
    place = finding_place(line, chapters)
    if place is None:
        return False
    href = place[1][:place[2]].rsplit('href="', 1)
    if len(href) < 2 or '#' not in href[1]:
        return False
    anchor = href[1].split('"', 1)[0].split('#', 1)[1]
    return not any(f'id="{anchor}"' in body for body in chapters.values())


def outside_link(line):
    target = line.rsplit('Referenced resource "', 1)[-1].split('"', 1)[0]
    return not target.startswith('OEBPS/images/') and not target.endswith('.xhtml')


def xmllint(book, what):
    with tempfile.TemporaryDirectory() as tmp, zipfile.ZipFile(book) as z:
        chapters = [n for n in z.namelist() if n.endswith(('.xhtml', '.opf', '.ncx'))]
        for name in chapters:
            z.extract(name, tmp)
        paths = [os.path.join(tmp, n) for n in chapters]
        run = subprocess.run(['xmllint', '--noout', '--nonet', *paths], capture_output=True, text=True)
        if run.returncode != 0:
            fail(f'xmllint on {what}: {run.stderr.strip()[:2000]}')


def layout(book):
    with zipfile.ZipFile(book) as z:
        infos = z.infolist()
    first = infos[0]
    if first.filename != 'mimetype' or first.compress_type != zipfile.ZIP_STORED or first.extra:
        fail(f'first entry: {first.filename} compress {first.compress_type} extra {first.extra!r}')
    if any(i.date_time != (1980, 1, 1, 0, 0, 0) for i in infos):
        fail('entry dates are not fixed')
    run = subprocess.run(['zipinfo', '-v', book], capture_output=True, text=True)
    if run.returncode != 0 or 'compression method:                             none (stored)' not in run.stdout:
        fail(f'zipinfo: exit {run.returncode}')


def site(folder):
    def write(rel, text):
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(text)
    write('mkdocs.yml', 'site_name: Peer Book\nnav:\n  - Home: index.md\n  - Guide:\n'
          '      - Setup: guide/setup.md\n      - Use: guide/use.md\n  - Reference:\n'
          '      - API: ref/api.md\n      - Big: ref/big.md\n')
    write('docs/index.md', '# Home\n\n![dot](dot.png)\n\nSee [installing](guide/setup.md#install) '
          'and [the API](ref/api.md).\n')
    write('docs/guide/setup.md', '# Setup\n\n![same dot](../dot.png)\n\n## Install\n\nRun it.\n')
    write('docs/guide/use.md', '# Use\n\nBack to [home](../index.md) or [install](setup.md#install).\n')
    write('docs/ref/api.md', '# API\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] task\n')
    write('docs/ref/big.md', '# Big\n\n' + 'x' * (21 * 1024 * 1024) + '\n')
    shutil.copy(os.path.join(here, 'fixtures', 'pics', 'dot.png'), os.path.join(folder, 'docs', 'dot.png'))
    return folder


def nav_depth(book):
    from ebooklib import epub
    read = epub.read_epub(book, {'ignore_ncx': True})

    def depth(items):
        best = 0
        for item in items:
            if isinstance(item, tuple):
                best = max(best, 1 + depth(item[1]))
            else:
                best = max(best, 1)
        return best
    return read.toc, depth(read.toc)


def main():
    quarnel = os.path.abspath(sys.argv[1])
    all_doc = '--all-doc' in sys.argv
    if not os.path.exists(EPUBCHECK) or not shutil.which('java') or not shutil.which('xmllint') \
            or not shutil.which('zipinfo'):
        print('epubcheck, java, xmllint or zipinfo missing: skipped')
        return 77
    try:
        import ebooklib  # noqa: F401
    except ImportError:
        print('python3-ebooklib missing: skipped')
        return 77
    with tempfile.TemporaryDirectory() as tmp:
        # The feature page, twice with a fixed date: the same bytes, the stated layout.
        page = os.path.join(here, 'fixtures', 'page.md')
        env = dict(os.environ, SOURCE_DATE_EPOCH='5')
        a, b = os.path.join(tmp, 'a.epub'), os.path.join(tmp, 'b.epub')
        if export(quarnel, page, a, env) and export(quarnel, page, b, env):
            if open(a, 'rb').read() != open(b, 'rb').read():
                fail('two runs with SOURCE_DATE_EPOCH=5 differ')
            layout(a)
            epubcheck(a, 'the feature page')
            xmllint(a, 'the feature page')
        # The CommonMark spec text.
        commonmark = os.path.join(tmp, 'commonmark.md')
        shutil.copy(os.path.join(root, 'core', 'markdown', 'tests', 'data', 'commonmark-spec-0.31.2.txt'), commonmark)
        out = os.path.join(tmp, 'commonmark.epub')
        if export(quarnel, commonmark, out):
            epubcheck(out, 'the CommonMark spec')
            xmllint(out, 'the CommonMark spec')
        # A documentation site as a book: sections, links across pages, a shared image and an
        # over-limit page.
        folder = site(os.path.join(tmp, 'site'))
        out = os.path.join(tmp, 'site.epub')
        if export(quarnel, folder, out):
            epubcheck(out, 'the site book')
            xmllint(out, 'the site book')
            with zipfile.ZipFile(out) as z:
                images = [n for n in z.namelist() if n.startswith('OEBPS/images/')]
                text = ''.join(z.read(n).decode('utf-8') for n in z.namelist() if n.endswith('.xhtml'))
            if len(images) != 1:
                fail(f'the shared image is packed {len(images)} times')
            if 'This page is too large to include' not in text:
                fail('the over-limit page has no message')
            if '#install"' not in text:
                fail('no link into the setup page\'s section')
            toc, depth = nav_depth(out)
            if depth < 2:
                fail(f'navigation is not nested: {toc!r}')
        # Every Markdown file of /usr/share/doc.
        docs = []
        for base, _, files in os.walk('/usr/share/doc'):
            docs += [os.path.join(base, f) for f in files if f.endswith('.md') and os.path.isfile(os.path.join(base, f))]
        docs.sort(key=lambda p: -os.path.getsize(p))
        checked = []
        for n, doc in enumerate(docs):
            out = os.path.join(tmp, f'doc{n}.epub')
            if not export(quarnel, doc, out):
                continue
            xmllint(out, doc)
            if all_doc:
                checked.append((out, doc))
            else:
                os.remove(out)
        # epubcheck takes many seconds of processor time per book, so the sweep is run on
        # request and in parallel.
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            list(pool.map(lambda item: epubcheck(*item), checked))
        print(f'{len(docs)} files of /usr/share/doc exported, {len(checked)} checked by epubcheck', flush=True)
    if failures:
        print(f'{len(failures)} failures')
        return 1
    print('all peers agree')
    return 0


if __name__ == '__main__':
    sys.exit(main())
