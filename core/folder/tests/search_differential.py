#!/usr/bin/env python3
"""`quarnel search` against `rg -n` on the same files: a generated folder, and a copy of the
Markdown files of /usr/share/doc. Both must name the same (file, line) pairs, except for the
lines the index does not keep, which are excluded exactly:

- documents over 2 MiB (their headings are indexed, their lines are not), and documents the
  walk does not reach (hidden folders, more than eight folders down);
- front matter; raw HTML blocks and HTML comments; link reference definitions; fence lines
  and thematic breaks; the title line of an admonition; the lines of a setext heading after
  its first (the heading is held on its first line);
- for the words of a line: what the preview does not show as text (link and image targets,
  tags of inline HTML, autolinks are shown and kept).

A line the index keeps is compared on its shown text, so a hit that only markup makes (the
match runs through `**` or a link target) is rg's alone and excluded as well; both sides must
agree on every other line.

Usage: search_differential.py QUARNEL. Exits 77 (skipped) without rg.
"""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

TEXT_LIMIT = 2 * 1024 * 1024
MAX_DEPTH = 8
QUERIES = [
    # (query, quarnel flags, rg flags)
    ('install', [], ['-F', '-i']),
    ('Install', ['--case-sensitive'], ['-F', '-s']),
    ('deprecat', [], ['-F', '-i']),
    ('license', [], ['-F', '-i']),
    ('ERR_', ['--case-sensitive'], ['-F', '-s']),
    ('Debian', ['--case-sensitive'], ['-F', '-s']),
    ('lorem', [], ['-F', '-i']),
    ('zebra', [], ['-F', '-i']),
    ('test', ['--whole-word'], ['-F', '-i', '-w']),
    (r'[0-9]{4}-[0-9]{2}', ['--regex'], ['-i']),
    (r'\bMIT\b', ['--regex', '--case-sensitive'], ['-s']),
    (r'colou?r', ['--regex'], ['-i']),
    (r'\bfix(es|ed)?\b', ['--regex', '--case-sensitive'], ['-s']),
]


def quarnel_hits(quarnel, folder, query, flags):
    run = subprocess.run([quarnel, 'search', folder, query, *flags, '--json'], capture_output=True, text=True)
    if run.returncode not in (0, 1):
        raise SystemExit(f'quarnel search {query!r} exited {run.returncode}: {run.stderr}')
    result = json.loads(run.stdout)
    hits = {(os.path.relpath(f['path'], folder), h['line']) for f in result['files'] for h in f['hits']}
    return hits, result['truncated']


def rg_hits(folder, query, flags):
    run = subprocess.run(['rg', '-n', '--no-heading', '--with-filename', '--no-ignore', '--hidden', '-g', '*.md',
                          '-g', '*.markdown', *flags, '-e', query, '.'], cwd=folder, capture_output=True, text=True,
                         errors='replace')
    hits = set()
    for line in run.stdout.splitlines():
        path, number, _ = line.split(':', 2)
        hits.add((os.path.normpath(path), int(number)))
    return hits


# A backtick fence's info string holds no backtick: "```a```" is a code span in a paragraph.
SETEXT = re.compile(r'^ {0,3}(=+|-+)\s*$')
FENCE = re.compile(r'^ {0,3}(`{3,}(?=[^`]*$)|~{3,})')
HTML_BLOCK = re.compile(r'^ {0,3}<(/?[A-Za-z][A-Za-z0-9-]*[\s/>]|!--|\?|![A-Z])')
REF_DEF = re.compile(r'^ {0,3}\[[^\]^][^\]]*\]:\s')
BREAK = re.compile(r'^ {0,3}([-*_])( *\1){2,} *$')
ADMONITION = re.compile(r'^ {0,3}> ?\[!\w+\]')
ESCAPE = re.compile(r'\\([!-/:-@\[-`{-~])')
PROTECTED = re.compile('[\ue000-\ue07f]')
INLINE_DROP = [re.compile(p) for p in (r'\]\([^)]*\)', r'\]\[[^\]]*\]', r'<[A-Za-z/!][^>]*>', r'`+', r'\*+|~+|(?<![A-Za-z0-9])_+|_+(?![A-Za-z0-9])',
                                       r'^ {0,3}#{1,6}\s*', r'^[\s>]*([-*+]|\d+[.)])\s+(\[.\]\s+)?',
                                       r'^\s*>\s?', r'\|')]


def kept_lines(path):
    """Line numbers the index may hold, with the text as shown (markup taken out)."""
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            lines = f.read().split('\n')
    except OSError:
        return {}
    kept, n, fence, html, fenced = {}, 0, None, False, set()
    if lines and lines[0].strip() == '---':
        for i in range(1, len(lines)):
            if lines[i].strip() in ('---', '...'):
                n = i + 1
                break
    for i in range(n, len(lines)):
        line = lines[i]
        if fence:
            if re.match(r'^ {0,3}' + re.escape(fence[0]) + '{' + str(len(fence)) + r',}\s*$', line):
                fence = None
            else:
                kept[i + 1] = line
                fenced.add(i + 1)
            continue
        m = FENCE.match(line)
        if m:
            fence = m.group(1)
            continue
        if html:
            if not line.strip():
                html = False
            continue
        if HTML_BLOCK.match(line):
            html = bool(line.strip()) and '-->' not in line
            continue
        if REF_DEF.match(line) or BREAK.match(line) or ADMONITION.match(line) or not line.strip():
            continue
        # An escaped character is text, never markup: kept out of the drops, then shown
        # without its backslash.
        shown = ESCAPE.sub(lambda m: chr(0xE000 + ord(m.group(1))), line)
        for pattern in INLINE_DROP:
            shown = pattern.sub(' ', shown)
        shown = PROTECTED.sub(lambda m: chr(ord(m.group(0)) - 0xE000), shown)
        kept[i + 1] = shown
    # A setext heading of several lines is one heading, held on its first line.
    for i in range(n + 1, len(lines)):
        if not SETEXT.match(lines[i]) or i in fenced or i not in kept:
            continue
        first = i
        while first - 1 > n and first - 1 in kept and first - 1 not in fenced and lines[first - 2].strip():
            first -= 1
        if first < i:
            kept[first] = ' '.join(kept.pop(k) for k in range(first, i + 1) if k in kept)
    return kept


def walked(folder):
    out = {}
    for base, dirs, files in os.walk(folder):
        rel = os.path.relpath(base, folder)
        depth = 0 if rel == '.' else rel.count(os.sep) + 1
        dirs[:] = [d for d in dirs if not d.startswith('.') and depth < MAX_DEPTH]
        for name in files:
            if name.endswith(('.md', '.markdown')) and not name.startswith('.'):
                path = os.path.join(base, name)
                if os.path.getsize(path) <= TEXT_LIMIT:
                    out[os.path.normpath(os.path.relpath(path, folder))] = path
    return out


def generate(folder, seed=7):
    rnd = random.Random(seed)
    words = ('install lorem ipsum license zebra deprecated Debian colour color the fix fixes fixed release '
             '2024-05 build test testing Install ERR_X MIT').split()
    for n in range(30):
        sub = os.path.join(folder, f'part{n % 7}', f'sec{n % 3}')
        os.makedirs(sub, exist_ok=True)
        out = []
        if n % 5 == 0:
            out += ['---', 'title: install zebra', '---']
        for _ in range(rnd.randint(5, 40)):
            kind = rnd.random()
            text = ' '.join(rnd.choice(words) for _ in range(rnd.randint(1, 12)))
            if kind < 0.1:
                out += [f'## {text}', '']
            elif kind < 0.2:
                out += ['```', text, text.upper(), '```', '']
            elif kind < 0.3:
                out += [f'- {text}', f'- {text}', '']
            elif kind < 0.35:
                out += ['<div>', text, '</div>', '']
            elif kind < 0.4:
                out += [f'| {text} | b |', '|---|---|', f'| a | {text} |', '']
            else:
                out += [text, text[::-1], '']
        with open(os.path.join(sub, f'doc{n}.md'), 'w', encoding='utf-8') as f:
            f.write('\n'.join(out))


def compare(quarnel, folder, label):
    docs = walked(folder)
    kept = {rel: kept_lines(path) for rel, path in docs.items()}
    problems = 0
    for query, qflags, rflags in QUERIES:
        ours, truncated = quarnel_hits(quarnel, folder, query, qflags)
        pattern = re.compile(re.escape(query) if '-F' in rflags else query, 0 if '-s' in rflags else re.IGNORECASE)
        found = rg_hits(folder, query, rflags)
        theirs = {(p, n) for p, n in found if p in kept and n in kept[p] and pattern.search(kept[p][n])}
        # A hit of ours is on a line the index keeps, and rg finds it there or its shown text
        # matches (an escaped character, such as "ERR\_", is shown without its backslash).
        extra = {h for h in ours if h[0] not in kept or h[1] not in kept[h[0]]
                 or (h not in found and not pattern.search(kept[h[0]][h[1]]))}
        missing = theirs - ours
        if truncated:
            missing = set()  # past 1,000 lines only the first ones are listed
        wrong = sorted(extra)[:5], sorted(missing)[:5]
        if extra or missing:
            problems += 1
            print(f'{label}: {query!r}: {len(ours)} ours, {len(theirs)} rg; only ours {len(extra)}: {wrong[0]}; '
                  f'only rg {len(missing)}: {wrong[1]}')
            for p, n in wrong[1][:3]:
                print(f'    {p}:{n}: {kept[p][n][:160]!r}')
        else:
            print(f'{label}: {query!r}: {len(ours)} lines agree' + (' (truncated)' if truncated else ''))
    return problems


def main():
    quarnel = os.path.abspath(sys.argv[1])
    if not shutil.which('rg'):
        print('rg missing: skipped')
        return 77
    problems = 0
    with tempfile.TemporaryDirectory() as tmp:
        generated = os.path.join(tmp, 'generated')
        generate(generated)
        problems += compare(quarnel, generated, 'generated')
        docs = os.path.join(tmp, 'doc')
        for base, _, files in os.walk('/usr/share/doc'):
            for name in files:
                if name.endswith('.md') and os.path.isfile(os.path.join(base, name)):
                    target = os.path.join(docs, os.path.relpath(base, '/usr/share/doc'))
                    os.makedirs(target, exist_ok=True)
                    shutil.copy(os.path.join(base, name), target)
        if os.path.isdir(docs):
            problems += compare(quarnel, docs, '/usr/share/doc')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
