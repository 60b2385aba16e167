#!/usr/bin/env python3
"""The same 70-page text written twice, as markup compiled by `morvane-dev compile -o` and
as LaTeX typeset by one `pdflatex` run: sections, justified paragraphs, itemize and
enumerate, a tabular, links and one image, 11pt on A4. Markup uses Latin Modern (the
OpenType faces of fonts-lmodern), LaTeX its Computer Modern.

Usage: compare.py BUILD_DIR [--runs N] [--keep DIR]
Prints the pages of each, then the medians and these lines:
  cold compile / pdflatex: 0.31x
  peak memory / pdflatex: 1.8x
Times and peak memory come from wait4 of each child: user plus system time, and its
largest resident set.
"""
import argparse
import os
import pathlib
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib

LM = pathlib.Path('/usr/share/texmf/fonts/opentype/public/lm')

WORDS = ('the of and to in is that for it as with was on be by this are or from at which an '
         'have not but they had their one all were we there been has more when will would '
         'other into time only some could these two may first then do any like my now over '
         'such our man me even most made after also did many before must through back years '
         'where much your way well down should because each just those people how too little '
         'state good very make world still own see men work long get here between both life '
         'being under never day same another know while last might us great old year off come '
         'since against go came right used take three himself few house use during without '
         'again place around however home small found thought went say part once general '
         'high upon school every don does got united left number course war until always '
         'away something fact though water less public put think almost hand enough far took '
         'head yet government system better set told nothing night end why called didn eyes '
         'find going look asked later knew point next program city business give group toward '
         'young days let room president side social given present several order national '
         'possible rather second face per among form important often things looked early '
         'white case john become large big need four within felt along children saw best '
         'church ever least power development light thing seemed family interest want members '
         'mind country area others done turned although open god service certain kind problem '
         'began different door thus help sense means whole matter perhaps itself york times '
         'law human line above name example action company hands local show whether five '
         'history gave today either act feet across taken past quite anything seen having '
         'death experience body word half really week field car words already themselves').split()


def prose(rng, words):
    out, sentence = [], []
    for _ in range(words):
        sentence.append(rng.choice(WORDS))
        if len(sentence) >= rng.randint(8, 20):
            s = ' '.join(sentence)
            out.append(s[0].upper() + s[1:] + '.')
            sentence = []
    if sentence:
        s = ' '.join(sentence)
        out.append(s[0].upper() + s[1:] + '.')
    return ' '.join(out)


def png(path, w=160, h=100):
    """A small RGB gradient, written without an imaging library."""
    rows = b''.join(b'\0' + bytes(v for x in range(w) for v in (x * 255 // w, y * 255 // h, 128))
                    for y in range(h))

    def chunk(kind, data):
        c = kind + data
        return struct.pack('>I', len(data)) + c + struct.pack('>I', zlib.crc32(c) & 0xffffffff)

    path.write_bytes(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                     + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))


def document(sections=35, seed=7):
    """The text as a list of blocks, both writers' input."""
    rng = random.Random(seed)
    blocks = []
    for s in range(1, sections + 1):
        blocks.append(('section', f'Section {s}: {prose(rng, 4).rstrip(".")}'))
        for p in range(8):
            blocks.append(('par', prose(rng, 110)))
            if p == 2:
                blocks.append(('itemize' if s % 2 else 'enumerate',
                               [prose(rng, 12) for _ in range(4)]))
        blocks.append(('link', f'https://example.org/section/{s}'))
        if s == 3:
            blocks.append(('table', [[f'r{r}c{c}' for c in range(4)] for r in range(5)]))
        if s == 5:
            blocks.append(('image', 'figure.png'))
    return blocks


def markup(blocks):
    # LaTeX's 11pt article on A4 keeps a 360pt by 592pt text block.
    out = ['#set page(paper: "a4", margin: (x: 117.6pt, y: 125pt))',
           '#set text(font: "Latin Modern Roman", size: 11pt)',
           '#set par(justify: true)', '']
    for kind, v in blocks:
        if kind == 'section':
            out.append(f'= {v}\n')
        elif kind == 'par':
            out.append(v + '\n')
        elif kind in ('itemize', 'enumerate'):
            mark = '-' if kind == 'itemize' else '+'
            out.extend(f'{mark} {item}' for item in v)
            out.append('')
        elif kind == 'link':
            out.append(f'See #link("{v}")[the notes] for more.\n')
        elif kind == 'table':
            cells = ', '.join(f'[{c}]' for row in v for c in row)
            out.append(f'#table(columns: 4, {cells})\n')
        elif kind == 'image':
            out.append(f'#image("{v}", width: 50%)\n')
    return '\n'.join(out)


def latex(blocks):
    out = [r'\documentclass[11pt,a4paper]{article}', r'\usepackage{graphicx}',
           r'\usepackage{booktabs}', r'\usepackage{hyperref}',
           r'\renewcommand{\labelitemi}{$\bullet$}', r'\begin{document}']
    for kind, v in blocks:
        if kind == 'section':
            out.append(f'\\section{{{v}}}')
        elif kind == 'par':
            out.append(v + '\n')
        elif kind in ('itemize', 'enumerate'):
            out.append(f'\\begin{{{kind}}}')
            out.extend(f'\\item {item}' for item in v)
            out.append(f'\\end{{{kind}}}')
        elif kind == 'link':
            out.append(f'See \\href{{{v}}}{{the notes}} for more.\n')
        elif kind == 'table':
            out.append(r'\begin{tabular}{llll}\toprule')
            out.extend(' & '.join(row) + r' \\' for row in v)
            out.append(r'\bottomrule\end{tabular}' + '\n')
        elif kind == 'image':
            out.append(f'\\includegraphics[width=0.5\\textwidth]{{{v}}}\n')
    out.append(r'\end{document}')
    return '\n'.join(out)


def run(cmd, cwd):
    """CPU seconds and peak resident kilobytes of one child, from wait4."""
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f'{cmd[0]} failed ({proc.returncode}): {err.decode(errors="replace")[-2000:]}')
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def pages(pdf):
    r = subprocess.run(['pdfinfo', str(pdf)], capture_output=True, text=True, check=True)
    return next(int(l.split()[1]) for l in r.stdout.splitlines() if l.startswith('Pages:'))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('--runs', type=int, default=3)
    ap.add_argument('--keep')
    a = ap.parse_args()
    tool = pathlib.Path(a.build, 'bin', 'morvane-dev').resolve()
    for need in ('pdflatex', 'pdfinfo'):
        if shutil.which(need) is None:
            sys.exit(f'{need} is missing')
    if not tool.exists() or not (LM / 'lmroman10-regular.otf').exists():
        sys.exit('morvane-dev or the Latin Modern faces (fonts-lmodern) are missing')
    work = pathlib.Path(a.keep or tempfile.mkdtemp(prefix='pdf-compare-'))
    work.mkdir(parents=True, exist_ok=True)
    blocks = document()
    png(work / 'figure.png')
    (work / 'main.mrv').write_text(markup(blocks))
    (work / 'main.tex').write_text(latex(blocks))
    ours, theirs = [], []
    for _ in range(a.runs):
        # Interleaved, so a change in the machine's load touches both alike.
        ours.append(run([str(tool), 'compile', 'main.mrv', '-o', 'main.pdf', '--root', '.',
                         '--font-path', str(LM)], work))
        theirs.append(run(['pdflatex', '-interaction=batchmode', '-halt-on-error',
                           '-jobname=latex', 'main.tex'], work))
    print(f'pages: markup {pages(work / "main.pdf")}, latex {pages(work / "latex.pdf")}')
    t_ours = statistics.median(t for t, _ in ours)
    t_theirs = statistics.median(t for t, _ in theirs)
    m_ours = max(m for _, m in ours)
    m_theirs = max(m for _, m in theirs)
    print(f'morvane-dev compile: {t_ours:.3f} s, {m_ours / 1024:.1f} MB')
    print(f'pdflatex (one run): {t_theirs:.3f} s, {m_theirs / 1024:.1f} MB')
    print(f'cold compile / pdflatex: {t_ours / t_theirs:.2f}x')
    print(f'peak memory / pdflatex: {m_ours / m_theirs:.2f}x')
    if not a.keep:
        shutil.rmtree(work)


main()
