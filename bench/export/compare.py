#!/usr/bin/env python3
"""Times `quarnel export` against pandoc on the same document, whole process, side by side:
`--format html` against `pandoc --standalone --self-contained`, `--format epub` against
`pandoc -t epub3`, `--format docx` against `pandoc -t docx`. `--format morvane` (the PDF
export's main source) is timed against quarnel's own `--format html` of the same document,
once bare and once with 500 review notes, and compares peak memory too. `--format pdf` (the
typeset PDF, with 200 formulas of bench/latex_math/snippets.tex, 5 local SVG drawings, a
mermaid diagram, the five GitHub alerts and 500 review notes added; ours prints the notes
with `--notes`, the peers get the same Markdown) is timed against
`pandoc --pdf-engine=pdflatex` (with a generated header declaring the characters beyond
Latin-1 that pdflatex cannot set; it sets the formulas as text) and against `pandoc -s --mathml` followed by headless
Chromium printing to PDF with an outline, and compares peak memory with Chromium's largest
process. `--format pdf --in-process` exports the same document twice in one process
(bin/quarnel-pdf-twice-bench) and prints the second export against the first, and the share
of the main source and its LaTeX math in an export from the timing scopes.

Document: about 1 MB of Markdown (the CommonMark 0.31.2 spec text, repeated and cut at a line
end) with 20 local PNG images of 64 KiB each spread through it. Both embed the images and
write one page. The best of N interleaved runs counts (wall time, and user + system CPU time
of the child).

Usage: bench/export/compare.py BUILD_DIR [--format html|epub|docx|morvane|pdf] [--in-process]
       [--runs N]
"""
import argparse
import os
import re
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))


def timed(cmd, cwd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def timed_peak(cmd, cwd):
    # wall, user + system CPU and peak resident kilobytes of one child
    start = time.perf_counter()
    child = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f'{cmd[0]} failed: {status}')
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def open_places(lines):
    # Blank lines outside fenced and indented code, where a new block can go. A fence closes
    # only on a run of its own character at least as long as the one that opened it: the
    # CommonMark text's examples are fenced with 32 backticks and hold shorter fences.
    fence, places = None, []
    for n, line in enumerate(lines):
        bare = line.lstrip(' ')
        run = len(bare) - len(bare.lstrip(bare[:1])) if bare[:1] in ('`', '~') else 0
        if len(line) - len(bare) >= 4:
            run = 0
        if fence:
            if run >= fence[1] and bare[:1] == fence[0] and not bare[run:].strip():
                fence = None
        elif run >= 3:
            fence = (bare[0], run)
        elif line == '' and (n == 0 or not lines[n - 1].startswith('    ')):
            places.append(n)
    return places


def add_notes(quarnel, doc, count):
    # Notes on the first words of paragraph lines spread through the document.
    with open(doc, encoding='utf-8') as f:
        lines = [l for l in f.read().split('\n') if len(l.split()) >= 4 and l[0].isalpha()]
    step = max(1, len(lines) // count)
    added = 0
    for line in lines[::step]:
        if added == count:
            break
        quote = ' '.join(line.split()[:3])
        done = subprocess.run([quarnel, 'note', 'add', doc, '--quote', quote, '--text', f'note {added}'],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        added += done.returncode == 0
    return added


def compare_main_source(quarnel, tmp, doc, size, runs):
    html = [quarnel, 'export', '--format', 'html', doc, '-o', os.path.join(tmp, 'ours.html')]
    bare = [quarnel, 'export', '--format', 'morvane', doc, '-o', os.path.join(tmp, 'bare')]
    noted = bare[:-1] + [os.path.join(tmp, 'noted'), '--notes']
    notes = add_notes(quarnel, doc, 500)
    best = {name: (1e9, 1e9, 1e18) for name in ('html', 'morvane', 'morvane+notes')}
    for _ in range(runs):
        for name, cmd in (('html', html), ('morvane', bare), ('morvane+notes', noted)):
            wall, cpu, peak = timed_peak(cmd, tmp)
            old = best[name]
            best[name] = (min(old[0], wall), min(old[1], cpu), min(old[2], peak))
    print(f'document: {size} bytes, 20 images, {notes} review notes')
    for name, (wall, cpu, peak) in best.items():
        print(f'{name:14} wall {wall * 1000:8.1f} ms   cpu {cpu * 1000:8.1f} ms   peak {peak / 1024:7.1f} MiB')
    h = best['html']
    print(f"ratio morvane / html: wall {best['morvane'][0] / h[0]:.3f} (budget 1.0), "
          f"peak {best['morvane'][2] / h[2]:.3f} (budget 1.0)")
    print(f"ratio morvane with notes / html: wall {best['morvane+notes'][0] / h[0]:.3f} (budget 1.3)")


def add_formulas(doc, count):
    # Display formulas from the converter's corpus, one after each of `count` paragraphs.
    with open(os.path.join(root, 'bench/latex_math/snippets.tex'), encoding='utf-8') as f:
        parts = f.read().split('\n%%\n')
    # One line each, so that no blank line ends a formula early.
    corpus = [' '.join(p.split()) for p in parts if p.strip()]
    snippets = [corpus[i % len(corpus)] for i in range(count)]
    with open(doc, encoding='utf-8') as f:
        lines = f.read().split('\n')
    places = open_places(lines)
    chosen = [places[(i + 1) * len(places) // (len(snippets) + 1)] for i in range(len(snippets))]
    for i, n in reversed(list(enumerate(chosen))):
        lines.insert(n, '\n$$' + snippets[i] + '$$\n')
    with open(doc, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))
    return len(snippets)


def svg(seed):
    # A small vector drawing: a few filled and stroked shapes and a line of text.
    hue = seed * 67 % 360
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="160" height="100" viewBox="0 0 160 100">\n'
            f'<rect x="4" y="4" width="152" height="92" rx="8" fill="hsl({hue},60%,85%)" stroke="#333"/>\n'
            f'<circle cx="{40 + seed * 10}" cy="50" r="24" fill="hsl({(hue + 120) % 360},70%,45%)"/>\n'
            f'<path d="M90 80 L120 20 L150 80 Z" fill="none" stroke="#036" stroke-width="3"/>\n'
            f'<text x="12" y="92" font-family="sans-serif" font-size="12">figure {seed}</text>\n'
            '</svg>\n')


DIAGRAM = '\n'.join(['```mermaid', 'flowchart LR', '    A[Markdown] --> B{Parser}',
                     '    B -->|blocks| C[Tree]', '    B -->|inlines| C', '    C --> D[PDF]', '```'])
ALERTS = ['NOTE', 'TIP', 'IMPORTANT', 'WARNING', 'CAUTION']
PDF_NOTES = 500


def add_figures(doc):
    # 5 local SVG drawings, one diagram and one GitHub alert of each kind, spread through the
    # document between the pictures' places.
    folder = os.path.dirname(doc)
    with open(doc, encoding='utf-8') as f:
        lines = f.read().split('\n')
    places = open_places(lines)
    blocks = []
    for i in range(5):
        with open(os.path.join(folder, 'pics', f's{i}.svg'), 'w', encoding='utf-8') as f:
            f.write(svg(i))
        blocks.append(f'![drawing {i}](pics/s{i}.svg)')
    blocks.append(DIAGRAM)
    blocks += [f'> [!{kind}]\n> The {kind.lower()} alert: its body is a paragraph with *emphasis*.'
               for kind in ALERTS]
    chosen = [places[(2 * i + 1) * len(places) // (2 * len(blocks) + 2)] for i in range(len(blocks))]
    for i, n in reversed(list(enumerate(chosen))):
        lines.insert(n, '\n' + blocks[i] + '\n')
    with open(doc, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))


def pdf_document(quarnel, doc):
    # The PDF benchmark's document: the pictures, 200 formulas, the figures and review notes
    # (a sidecar beside it, which `--notes` prints).
    formulas = add_formulas(doc, 200)
    add_figures(doc)
    return formulas, add_notes(quarnel, doc, PDF_NOTES)


def compare_pdf(quarnel, tmp, doc, runs):
    formulas, notes = pdf_document(quarnel, doc)
    pandoc, chromium = shutil.which('pandoc'), shutil.which('chromium')
    if not pandoc or not shutil.which('pdflatex') or not chromium:
        sys.exit('pandoc, pdflatex (texlive-latex-recommended, lmodern) or chromium is missing')
    with open(doc, encoding='utf-8') as f:
        wide = sorted({c for c in f.read() if ord(c) > 255})
    header = os.path.join(tmp, 'header.tex')
    with open(header, 'w') as f:
        f.writelines('\\DeclareUnicodeCharacter{%04X}{?}\n' % ord(c) for c in wide)
    ours = [quarnel, 'export', '--format', 'pdf', doc, '-o', os.path.join(tmp, 'ours.pdf'), '--notes']
    # pdflatex sets the formulas as text: several of the corpus's snippets define commands or
    # use environments inside display math, which stop a plain LaTeX run.
    latex = [pandoc, '-f', 'gfm', doc, '-s', '--pdf-engine=pdflatex', '-H', header,
             '-o', os.path.join(tmp, 'pdflatex.pdf')]
    html = [pandoc, '-f', 'gfm+tex_math_dollars', '-s', '--mathml', '--metadata', 'title=doc', doc,
            '-o', os.path.join(tmp, 'doc.html')]
    browser = [chromium, '--headless', '--no-sandbox', '--generate-pdf-document-outline',
               '--no-pdf-header-footer', '--print-to-pdf=' + os.path.join(tmp, 'chromium.pdf'),
               os.path.join(tmp, 'doc.html')]
    best = {name: (1e9, 1e9, 1e18) for name in ('quarnel', 'pdflatex', 'chromium')}
    for _ in range(runs):
        for name, cmds in (('quarnel', [ours]), ('pdflatex', [latex]), ('chromium', [html, browser])):
            wall = cpu = peak = 0
            for cmd in cmds:
                w, c, p = timed_peak(cmd, tmp)
                wall, cpu, peak = wall + w, cpu + c, max(peak, p)
            old = best[name]
            best[name] = (min(old[0], wall), min(old[1], cpu), min(old[2], peak))
    print(f'document: {os.path.getsize(doc)} bytes, 20 images, {formulas} formulas, 5 SVGs, '
          f'a diagram, {len(ALERTS)} alerts, {notes} review notes (ours only), '
          f'{len(wide)} characters beyond Latin-1 declared for pdflatex')
    for name, (wall, cpu, peak) in best.items():
        print(f'{name:10} wall {wall:8.2f} s   cpu {cpu:8.2f} s   peak {peak / 1024:7.1f} MiB')
    q = best['quarnel']
    print(f"ratio quarnel / pdflatex: wall {q[0] / best['pdflatex'][0]:.3f} (budget 0.3)")
    print(f"ratio quarnel / chromium: wall {q[0] / best['chromium'][0]:.3f} (budget 0.5)")
    # The largest process of each tree: ru_maxrss is the peak of the largest child.
    print(f"ratio quarnel / chromium: peak {q[2] / best['chromium'][2]:.3f} (budget 1.0)")


def compare_in_process(build, tmp, doc, runs):
    # Best of N runs of two processes: one exports twice (then once more with the timing
    # scopes on), the other exports once with the scopes on.
    _, notes = pdf_document(os.path.join(build, 'bin', 'quarnel'), doc)
    bench = [os.path.join(build, 'bin', 'quarnel-pdf-twice-bench'), '--notes', doc,
             os.path.join(tmp, 'ours.pdf')]
    best = {}
    for _ in range(runs):
        for cmd in (bench, bench[:1] + ['--cold-scopes'] + bench[1:]):
            out = subprocess.run(cmd, cwd=tmp, check=True, capture_output=True, text=True).stdout
            for line in out.splitlines():
                if line.startswith('ratio ') and ':' in line:
                    name, rest = line.split(':', 1)
                    value = float(re.search(r'[0-9.]+', rest).group())
                    if name not in best or value < best[name][0]:
                        best[name] = (value, out)
    print(f'document: {os.path.getsize(doc)} bytes, 20 images, 200 formulas, 5 SVGs, a diagram, '
          f'{len(ALERTS)} alerts, {notes} review notes; best of {runs} processes')
    for name, (value, out) in best.items():
        print(f'{name}: {value:.3f}' + (' (budget 0.3)' if 'second' in name else ' (budget 0.05)'))
    for name, (value, out) in best.items():
        print(f'best run for {name}:')
        print(out, end='')


def png(seed, side=128):
    # Incompressible pixels, so that each file is near 64 KiB as stored.
    import random
    rnd = random.Random(seed)
    raw = b''.join(b'\x00' + bytes(rnd.getrandbits(8) for _ in range(side * 4)) for _ in range(side))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 0)) + chunk(b'IEND', b''))


def make_document(folder):
    with open(os.path.join(root, 'core/markdown/tests/data/commonmark-spec-0.31.2.txt'), encoding='utf-8') as f:
        commonmark = f.read()
    # The CommonMark text's YAML header ends with "..."; our front matter closes only on "---",
    # and would run on to the first thematic break, 900 lines down.
    commonmark = commonmark.replace('\n...\n', '\n---\n', 1)
    text = commonmark * (1_000_000 // len(commonmark) + 1)
    text = text[:text.rfind('\n', 0, 1_000_000) + 1]
    lines = text.split('\n')
    os.makedirs(os.path.join(folder, 'pics'), exist_ok=True)
    # Images go at blank lines outside fenced code, spread evenly, so that each one shows.
    places = open_places(lines)
    chosen = [places[(i + 1) * len(places) // 21] for i in range(20)]
    for i, n in reversed(list(enumerate(chosen))):
        with open(os.path.join(folder, 'pics', f'p{i}.png'), 'wb') as f:
            f.write(png(i))
        lines.insert(n, f'\n![picture {i}](pics/p{i}.png)\n')
    doc = os.path.join(folder, 'doc.md')
    with open(doc, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))
    return doc


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--format', choices=('html', 'epub', 'docx', 'morvane', 'pdf'), default='html')
    ap.add_argument('--in-process', action='store_true')
    args = ap.parse_args()
    quarnel = os.path.join(os.path.abspath(args.build), 'bin', 'quarnel')
    if args.in_process:
        if args.format != 'pdf':
            sys.exit('--in-process measures the PDF export only (--format pdf)')
        with tempfile.TemporaryDirectory() as tmp:
            compare_in_process(os.path.abspath(args.build), tmp, make_document(tmp), args.runs)
        return
    if args.format == 'pdf':
        with tempfile.TemporaryDirectory() as tmp:
            compare_pdf(quarnel, tmp, make_document(tmp), args.runs)
        return
    if args.format == 'morvane':
        with tempfile.TemporaryDirectory() as tmp:
            doc = make_document(tmp)
            compare_main_source(quarnel, tmp, doc, os.path.getsize(doc), args.runs)
        return
    pandoc = shutil.which('pandoc')
    if not pandoc:
        sys.exit('pandoc is not installed (apt-get install pandoc)')
    with tempfile.TemporaryDirectory() as tmp:
        doc = make_document(tmp)
        size = os.path.getsize(doc)
        ext = args.format
        ours = [quarnel, 'export', '--format', ext, doc, '-o', os.path.join(tmp, f'ours.{ext}')]
        if ext == 'html':
            peer = [pandoc, '--standalone', '--self-contained', '--metadata', 'title=doc', '-f', 'gfm', doc,
                    '-o', os.path.join(tmp, 'pandoc.html')]
        elif ext == 'epub':
            peer = [pandoc, '-t', 'epub3', '--metadata', 'title=doc', '-f', 'gfm', doc,
                    '-o', os.path.join(tmp, 'pandoc.epub')]
        else:
            peer = [pandoc, '-t', 'docx', '--metadata', 'title=doc', '-f', 'gfm', doc,
                    '-o', os.path.join(tmp, 'pandoc.docx')]
        best = {'quarnel': (1e9, 1e9), 'pandoc': (1e9, 1e9)}
        for _ in range(args.runs):
            for name, cmd in (('quarnel', ours), ('pandoc', peer)):
                wall, cpu = timed(cmd, tmp)
                best[name] = (min(best[name][0], wall), min(best[name][1], cpu))
        if ext == 'html':
            embedded = open(os.path.join(tmp, 'ours.html'), encoding='utf-8').read().count('src="data:image/png;base64,')
        else:
            import zipfile
            with zipfile.ZipFile(os.path.join(tmp, f'ours.{ext}')) as book:
                embedded = sum(1 for name in book.namelist() if name.endswith('.png'))
        print(f'document: {size} bytes, 20 images; quarnel {ext} holds {embedded}')
        for name, (wall, cpu) in best.items():
            print(f'{name:8} wall {wall * 1000:8.1f} ms   cpu {cpu * 1000:8.1f} ms')
        print(f"ratio quarnel / pandoc: wall {best['quarnel'][0] / best['pandoc'][0]:.3f}, "
              f"cpu {best['quarnel'][1] / best['pandoc'][1]:.3f} (budget 0.1)")


if __name__ == '__main__':
    main()
