#!/usr/bin/env python3
"""The example document with equations, compiled to PDF in Inter, DejaVu Sans and Latin
Modern Math, then read back by qpdf and poppler.

Usage: math_pdf.py MORVANE_DEV EXAMPLES_DIR WORK_DIR
Checks that qpdf finds no errors, that the math face is embedded as a subset with a
Unicode map, and that pdftotext reads the formulas' characters in their order.
"""
import pathlib
import subprocess
import sys

FONTS = {
    'fonts-inter': '/usr/share/fonts/opentype/inter',
    'fonts-dejavu-core': '/usr/share/fonts/truetype/dejavu',
    'fonts-lmodern': '/usr/share/texmf/fonts/opentype/public/lm-math',
}

# Each formula as pdftotext lays out its line: scripts follow their bases, a fraction's
# numerator its first line, matrix entries their row.
FORMULAS = [
    '𝑎2 + 𝑏2 = 𝑐2',
    '𝑓(𝑡) = ∫ 𝑒−𝜆𝑠 d𝑠 =',
    '1 − 𝑒−𝜆𝑡',
    'det(𝐴) = −2',
    '1 2',
    '3 4',
]


def run(*cmd, ok=(0,)):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode not in ok:
        sys.exit(f'{cmd[0]} exited {r.returncode}: {r.stdout.strip()[-1000:]} {r.stderr.strip()[-1000:]}')
    return r


def main():
    tool, examples, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    work.mkdir(parents=True, exist_ok=True)
    for pkg, folder in FONTS.items():
        if not pathlib.Path(folder).is_dir():
            print(f'SKIP: {pkg} is not installed')
            return 77
    fonts = [a for d in FONTS.values() for a in ('--font-path', d)]
    pdf = work / 'math.pdf'
    pdf.unlink(missing_ok=True)
    run(tool, 'compile', str(examples / 'math.mrv'), '-o', str(pdf), '--root', str(examples), *fonts)
    failures = []
    check = run('qpdf', '--check', str(pdf), ok=(0, 3))
    if check.returncode != 0 or 'No syntax or stream encoding errors' not in check.stdout:
        failures.append(f'qpdf --check: {check.stdout.strip()}')
    rows = run('pdffonts', str(pdf)).stdout.splitlines()[2:]
    math = [r.split() for r in rows if r.split()[0].split('+', 1)[-1].startswith('LatinModernMath')]
    if not math or any('+' not in r[0] or r[-5:-2] != ['yes', 'yes', 'yes'] for r in math):
        failures.append(f'pdffonts: no embedded subset of Latin Modern Math: {rows}')
    lines = [' '.join(l.split()) for l in run('pdftotext', str(pdf), '-').stdout.splitlines()]
    text = '\n'.join(lines)
    for formula in FORMULAS:
        if formula not in text:
            failures.append(f'pdftotext lacks {formula!r}')
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
