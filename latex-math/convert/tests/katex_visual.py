#!/usr/bin/env python3
"""The corpus set two ways, for a person to look at: each snippet converted and typeset by
`morvane-dev compile -o` in Latin Modern Math and rasterised by `pdftoppm -r 110`, beside
the same snippet rendered by KaTeX to HTML and shot in headless Chromium at the same scale
(11 pt, 110 pixels to the inch). Writes OUT_DIR/NN.png (ours | KaTeX) per snippet and
OUT_DIR/index.html with the snippets' sources.

With --check it also fails when a snippet that both sides take renders nothing on either
side, is cut off by its slot, or when the two ink boxes differ in shape or size by more
than a generous factor: a look at the pictures is what judges the typesetting, this only
keeps the pictures from going blank or wild unnoticed.

Usage: katex_visual.py KELVEX_DEV MORVANE_DEV ORACLE_DIR SNIPPETS_TEX OUT_DIR [--check]
The intermediate files stay in OUT_DIR/work when KATEX_VISUAL_KEEP is set.
Exits 77 when chromium, node, ImageMagick, poppler or Latin Modern Math is missing, or
when npm cannot install KaTeX.
"""
import html
import os
import shutil
import subprocess
import sys

MATH_FONT_DIR = '/usr/share/texmf/fonts/opentype/public/lm-math'
DPI = 110
SIZE_PT = 11
# A slot of the KaTeX page, in CSS pixels: wider and taller than any corpus snippet.
SLOT_W, SLOT_H = 1100, 260
# Both ink boxes' width to height ratios, and their heights, agree within these factors.
ASPECT_FACTOR = 1.6
HEIGHT_FACTOR = 1.8
# Snippets whose sides differ in shape for a reason known and looked at, by what they hold:
# KaTeX numbers an equation environment, which the engine shows without a number; the array
# handler sets its cells with half-em gutters and draws no rules.
SHAPE_EXCEPTIONS = {'\\begin{equation}': 'KaTeX numbers it',
                    '\\begin{array}': 'no rules, narrow gutters'}


def skip(why):
    print('SKIP: ' + why)
    sys.exit(77)


def run(*cmd, **kw):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if r.returncode != 0:
        sys.exit('%s exited %d: %s %s' % (cmd[0], r.returncode, r.stdout[-1500:], r.stderr[-1500:]))
    return r.stdout


def literal(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def read_snippets(corpus):
    snippets = [[]]
    with open(corpus, encoding='utf-8') as f:
        for line in f.read().split('\n'):
            if line == '%%':
                snippets.append([])
            else:
                snippets[-1].append(line)
    return ['\n'.join(lines) + '\n' for lines in snippets]


def ink_box(png):
    """Width, height of the ink in a picture (None when it is blank) and whether the ink
    touches the picture's edge."""
    out = run('convert', png, '-colorspace', 'gray', '-fuzz', '8%', '-format', '%w %h %@', 'info:')
    w, h, box = out.split()
    size, _, rest = box.partition('+')
    bw, bh = (int(v) for v in size.split('x'))
    bx, by = (int(v) for v in rest.split('+'))
    if bw <= 1 and bh <= 1:
        return None, False
    edge = bx == 0 or by == 0 or bx + bw >= int(w) or by + bh >= int(h)
    return (bw, bh), edge


def trim(png, out):
    run('convert', png, '-fuzz', '8%', '-trim', '+repage', out)


def placeholder(out, width=120, height=40):
    """A pale crossed box where a side has nothing to show."""
    run('convert', '-size', '%dx%d' % (width, height), 'xc:#f4f4f4', '-stroke', '#c0c0c0',
        '-draw', 'line 0,0 %d,%d' % (width - 1, height - 1),
        '-draw', 'line 0,%d %d,0' % (height - 1, width - 1), out)


def main():
    args = [a for a in sys.argv[1:] if a != '--check']
    check = '--check' in sys.argv[1:]
    kelvex, morvane, oracle, corpus, out_dir = (os.path.abspath(a) for a in args[:5])
    for tool in ('chromium', 'node', 'npm', 'convert', 'pdftoppm'):
        if not shutil.which(tool):
            skip(tool + ' is not installed')
    if not os.path.isdir(MATH_FONT_DIR):
        skip('fonts-lmodern is not installed')
    if not os.path.isdir(os.path.join(oracle, 'node_modules/katex')):
        r = subprocess.run(['npm', 'ci', '--no-audit', '--no-fund'], cwd=oracle,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode != 0:
            skip('npm could not install KaTeX')

    shutil.rmtree(out_dir, ignore_errors=True)
    work = os.path.join(out_dir, 'work')
    os.makedirs(work)
    snippets = read_snippets(corpus)

    # Ours: every snippet that converts on a page of its own, as large as its ink.
    run(kelvex, 'handlers', work)
    converted = {}
    pages = []
    for i, text in enumerate(snippets):
        r = subprocess.run([kelvex, 'convert', '-e', text], stdout=subprocess.PIPE, text=True)
        converted[i] = (r.returncode == 0, r.stdout.strip())
        if r.returncode == 0:
            pages.append(i)
    body = ['#import "/qnv/kelvex/specs/mod.mrv": kelvex-scope',
            '#set page(width: auto, height: auto, margin: 12pt)',
            '#set text(font: "Latin Modern Math", size: %dpt)' % SIZE_PT,
            '#show math.equation: set text(font: "Latin Modern Math")']
    for n, i in enumerate(pages):
        if n:
            body.append('#pagebreak()')
        body.append('#eval(%s, mode: "markup", scope: kelvex-scope)'
                    % literal('$ ' + converted[i][1] + ' $'))
    main_mrv = os.path.join(work, 'corpus.mrv')
    with open(main_mrv, 'w', encoding='utf-8') as f:
        f.write('\n'.join(body) + '\n')
    pdf = os.path.join(work, 'corpus.pdf')
    run(morvane, 'compile', main_mrv, '-o', pdf, '--root', work, '--font-path', MATH_FONT_DIR)
    run('pdftoppm', '-r', str(DPI), '-png', pdf, os.path.join(work, 'ours'))
    ours = sorted(f for f in os.listdir(work) if f.startswith('ours-') and f.endswith('.png'))
    if len(ours) != len(pages):
        sys.exit('the PDF has %d pages for %d converted snippets' % (len(ours), len(pages)))
    ours_of = {i: os.path.join(work, ours[n]) for n, i in enumerate(pages)}

    # KaTeX's: one page of fixed slots at the same physical size (a CSS pixel is 1/96 in),
    # shot in one go and cut into slots.
    page = os.path.join(work, 'katex.html')
    css_size = SIZE_PT * 96 / 72
    parsed = {}
    for line in run('node', os.path.join(oracle, 'render.mjs'), corpus, page, str(SLOT_W),
                    str(SLOT_H), '%.4f' % css_size, cwd=oracle).splitlines():
        index, verdict = line.split()
        parsed[int(index)] = verdict == 'ok'
    if len(parsed) != len(snippets):
        sys.exit('KaTeX saw %d snippets, the corpus has %d' % (len(parsed), len(snippets)))
    scale = DPI / 96
    shot = os.path.join(work, 'katex.png')
    profile = os.path.join(work, 'chromium-profile')
    run('chromium', '--headless=new', '--no-sandbox', '--disable-gpu', '--hide-scrollbars',
        '--no-first-run', '--disable-dev-shm-usage', '--user-data-dir=' + profile,
        '--force-device-scale-factor=%.6f' % scale,
        '--window-size=%d,%d' % (SLOT_W, SLOT_H * len(snippets)), '--screenshot=' + shot,
        '--virtual-time-budget=10000', 'file://' + page)
    slot_w, slot_h = round(SLOT_W * scale), round(SLOT_H * scale)
    shot_h = int(run('convert', shot, '-format', '%h', 'info:'))
    if abs(shot_h - slot_h * len(snippets)) > len(snippets):
        sys.exit('the screenshot is %d pixels high, not %d slots of %d'
                 % (shot_h, len(snippets), slot_h))

    failures = []
    rows = []
    for i, text in enumerate(snippets):
        top = round(i * SLOT_H * scale)
        slot = os.path.join(work, 'katex-%02d.png' % i)
        run('convert', shot, '-crop', '%dx%d+0+%d' % (slot_w, slot_h, top), '+repage', slot)
        k_box, k_edge = ink_box(slot)
        o_box, o_edge = ink_box(ours_of[i]) if i in ours_of else (None, False)
        left = os.path.join(work, 'left-%02d.png' % i)
        right = os.path.join(work, 'right-%02d.png' % i)
        if o_box:
            trim(ours_of[i], left)
        else:
            placeholder(left)
        if k_box:
            trim(slot, right)
        else:
            placeholder(right)
        pair = os.path.join(out_dir, '%02d.png' % i)
        frame = ['-bordercolor', 'white', '-border', '12', '-bordercolor', '#b0b0b0',
                 '-border', '1']
        run('convert', '-background', 'white', '-gravity', 'center', '(', left, *frame, ')',
            '(', right, *frame, ')', '+append', '+repage', pair)
        ok, markup = converted[i]
        rows.append('<h2>%02d</h2><pre>%s</pre><p>%s</p><img src="%02d.png">'
                    % (i, html.escape(text), html.escape(
                        ('' if ok else 'converter: ' + markup + '. ')
                        + ('' if parsed.get(i) else 'KaTeX refuses it.')), i))
        if not (ok and parsed.get(i)):
            continue
        for side, box, edge in (('ours', o_box, o_edge), ('KaTeX', k_box, k_edge)):
            if box is None:
                failures.append('%d: %s renders nothing' % (i, side))
            elif edge:
                failures.append('%d: %s is cut off at its edge' % (i, side))
        excused = [why for key, why in SHAPE_EXCEPTIONS.items() if key in text]
        if o_box and k_box:
            aspect = (o_box[0] / o_box[1]) / (k_box[0] / k_box[1])
            height = o_box[1] / k_box[1]
            print('%02d ours %dx%d katex %dx%d aspect %.2f height %.2f%s'
                  % (i, o_box[0], o_box[1], k_box[0], k_box[1], aspect, height,
                     ''.join(' (shape not compared: %s)' % why for why in excused)))
            if excused:
                continue
            if not 1 / ASPECT_FACTOR <= aspect <= ASPECT_FACTOR:
                failures.append('%d: ink boxes of ratios %.2f (ours) and %.2f (KaTeX)'
                                % (i, o_box[0] / o_box[1], k_box[0] / k_box[1]))
            if not 1 / HEIGHT_FACTOR <= height <= HEIGHT_FACTOR:
                failures.append('%d: ink heights %d (ours) and %d (KaTeX) pixels'
                                % (i, o_box[1], k_box[1]))

    with open(os.path.join(out_dir, 'index.html'), 'w', encoding='utf-8') as f:
        f.write('<!doctype html><meta charset="utf-8"><title>Corpus: ours | KaTeX</title>\n'
                '<p>Left: converted and typeset in Latin Modern Math. '
                'Right: KaTeX in Chromium.</p>\n'
                + '\n'.join(rows) + '\n')
    if not os.environ.get('KATEX_VISUAL_KEEP'):
        shutil.rmtree(work)
    print('%d pairs in %s' % (len(snippets), out_dir))
    if check and failures:
        print('\n'.join(failures))
        sys.exit(1)


if __name__ == '__main__':
    main()
