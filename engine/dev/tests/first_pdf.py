#!/usr/bin/env python3
"""The first example document as a reader gets it: compiled to PDF with Inter and DejaVu,
then read back by qpdf and poppler.

Usage: first_pdf.py MORVANE_DEV EXAMPLES_DIR WORK_DIR
Checks that qpdf finds no errors; that pdftotext's text, white space collapsed, is the
hand-written first.txt; that both fonts are embedded, subset and mapped to Unicode; that
the labelled heading is a named destination; that the outline lists the headings in
order and the annotations hold the URI and the jump to the heading; that the heading
words and the image lie where the layout put them.
"""
import json
import pathlib
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

TOLERANCE = 0.5  # pt


def run(*cmd, ok=(0,)):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode not in ok:
        sys.exit(f'{cmd[0]} exited {r.returncode}: {r.stderr.strip()[-2000:]}')
    return r


def font_dirs():
    out = []
    for pkg in ('fonts-inter', 'fonts-dejavu-core'):
        r = subprocess.run(['dpkg', '-L', pkg], capture_output=True, text=True)
        dirs = {str(pathlib.Path(l).parent) for l in r.stdout.splitlines()
                if l.endswith(('.otf', '.ttf'))}
        if not dirs:
            print(f'SKIP: {pkg} is not installed')
            sys.exit(77)
        out += sorted(dirs)
    return out


def frames_items(doc):
    """(kind, page, absolute x, absolute y, item) for every item, depth first."""
    out = []
    for p, page in enumerate(doc['pages'], 1):
        stack = [(page['items'], 0.0, 0.0)]
        while stack:
            its, ox, oy = stack.pop()
            for it in its:
                x, y = ox + it['x'], oy + it['y']
                out.append((it['kind'], p, x, y, it))
                if it['kind'] == 'group':
                    stack.append((it['items'], x, y))
    return out


def main():
    tool, examples, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    work.mkdir(parents=True, exist_ok=True)
    fonts = [a for d in font_dirs() for a in ('--font-path', d)]
    src = examples / 'first.mrv'
    pdf = work / 'first.pdf'
    pdf.unlink(missing_ok=True)
    run(tool, 'compile', str(src), '-o', str(pdf), '--root', str(examples), *fonts)
    failures = []

    check = run('qpdf', '--check', str(pdf), ok=(0, 3))
    if check.returncode != 0 or 'No syntax or stream encoding errors' not in check.stdout:
        failures.append(f'qpdf --check: {check.stdout.strip()}')

    text = ' '.join(run('pdftotext', str(pdf), '-').stdout.split())
    want = ' '.join((examples / 'first.txt').read_text().split())
    if text != want:
        failures.append(f'pdftotext:\n  got  {text}\n  want {want}')

    fonts_out = run('pdffonts', str(pdf)).stdout.splitlines()[2:]
    families = {}
    for line in fonts_out:
        cols = line.split()
        name = cols[0].split('+', 1)[-1]
        emb, sub, uni = cols[-5:-2]
        families[name] = (emb, sub, uni)
    for family in ('Inter', 'DejaVuSans'):
        hits = [v for k, v in families.items() if k.startswith(family)]
        if not hits:
            failures.append(f'pdffonts: no {family} face in {sorted(families)}')
        elif any(v != ('yes', 'yes', 'yes') for v in hits):
            failures.append(f'pdffonts: {family} emb/sub/uni {hits}')

    dests = run('pdfinfo', '-dests', str(pdf)).stdout
    if not re.search(r'"method"', dests):
        failures.append(f'pdfinfo -dests has no "method":\n{dests}')

    q = json.loads(run('qpdf', '--json', str(pdf)).stdout)
    # Nested entries follow their parent.
    def walk(entries):
        for o in entries:
            yield o['title']
            yield from walk(o.get('kids', []))
    titles = list(walk(q.get('outlines', [])))
    want_titles = ['1 Field notes', '1.1 Method', '1.1.1 Beds', '1.2 Results']
    if titles != want_titles:
        failures.append(f'outline {titles}, want {want_titles}')
    objects = q.get('qpdf', [{}, {}])[1]
    values = [v.get('value') for v in objects.values() if isinstance(v, dict)]
    annots = [v for v in values if isinstance(v, dict) and v.get('/Subtype') == '/Link']
    uris = [a['/A'].get('/URI') for a in annots if isinstance(a.get('/A'), dict)]
    if 'u:https://example.org/garden' not in uris and 'https://example.org/garden' not in uris:
        failures.append(f'no URI annotation for the survey site: {uris}')
    gotos = [a for a in annots if isinstance(a.get('/A'), dict) and a['/A'].get('/S') == '/GoTo'
             or '/Dest' in a]
    if not gotos:
        failures.append('no GoTo annotation for the link to the heading')

    # Where the layout put the heading words and the image.
    frames = json.loads(run(tool, 'compile', str(src), '--frames=json', '--root', str(examples),
                            *fonts).stdout)
    items = frames_items(frames)
    bbox = run('pdftotext', '-bbox', str(pdf), '-').stdout
    root = ET.fromstring(re.sub(r'<!DOCTYPE[^>]*>', '', bbox).replace(
        'xmlns="http://www.w3.org/1999/xhtml"', ''))
    words = [(int(pi), w.text, float(w.get('xMin')), float(w.get('yMax')))
             for pi, page in enumerate(root.iter('page'), 1) for w in page.iter('word')]
    texts = [(p, x, y, it['text']) for kind, p, x, y, it in items if kind == 'text']
    for heading in ('Method', 'Beds', 'Results'):
        runs = [t for t in texts if t[3].strip() == heading]
        found = [w for w in words if w[1].strip('.,:;') == heading]
        if not runs or not found:
            failures.append(f'heading word {heading}: frames {runs} pdf {found}')
            continue
        # The word may be a link's text too: every run of it must have its word in the
        # PDF. pdftotext's yMax is the baseline plus the face's descent: the left edge is
        # compared within the tolerance, the baseline within the descent.
        for p, x, y, _ in runs:
            if not any(w[0] == p and abs(w[2] - x) <= TOLERANCE and 0 <= w[3] - y <= 4
                       for w in found):
                failures.append(f'word {heading} at {x:.2f},{y:.2f} in frames, pdf {found}')
    images = [(p, x, y, it) for kind, p, x, y, it in items if kind == 'image']
    if len(images) != 1:
        failures.append(f'{len(images)} images in the frames')
    else:
        p, x, y, it = images[0]
        listing = run('pdfimages', '-list', str(pdf)).stdout.splitlines()[2:]
        if len(listing) != 1:
            failures.append(f'pdfimages lists {len(listing)} images')
        # The image's place on the page: mutool's trace of the page.
        trace = run('mutool', 'trace', str(pdf), str(p)).stdout
        m = re.search(r'<fill_image[^>]*transform="([^"]+)"', trace)
        if not m:
            failures.append('mutool trace shows no image')
        else:
            a, b, c, d, e, f = map(float, m.group(1).split())
            # The transform maps the unit square; mutool's y grows downwards.
            want = (x, y, it['width'], it['height'])
            got = (e, f, a, d)
            if any(abs(g - w) > TOLERANCE for g, w in zip(got, want)):
                failures.append(f'image drawn at {got}, laid out at {want}')

    for f in failures:
        print('FAIL:', f)
    if failures:
        sys.exit(1)
    print('first.pdf: qpdf, text, fonts, destinations, outline, links, placement as laid out')


main()
