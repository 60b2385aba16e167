#!/usr/bin/env python3
"""The LaTeX-math converter's handler files under the engine: every entry of the command
table, used in a snippet, converts and evaluates in math mode with `kelvex-scope`; the
standard package's command entries equal the table entry for entry; and the handlers
behave as their entries say on a few telling snippets.

Usage: kelvex_handlers.py KELVEX_DEV MORVANE_DEV COMMANDS_TSV WORK_DIR [SNIPPETS_TEX]
"""
import os
import shutil
import subprocess
import sys

kelvex, morvane, table, work = sys.argv[1:5]
corpus = sys.argv[5] if len(sys.argv) > 5 else None
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
subprocess.run([kelvex, 'handlers', work], check=True)


def literal(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def rows():
    with open(table, encoding='utf-8') as f:
        for line in f:
            if line.startswith('# ') or not line.strip():  # a row may be named "#"
                continue
            cols = line.rstrip('\n').split('\t')
            name, shape, args, context, alias_kind = cols[:5]
            alias = cols[5] if len(cols) > 5 else ''
            yield name, shape, args, context, None if alias_kind == 'none' else alias


KINDS = {'None': 'none', 'IsMath': 'is-math', 'IsMatrix': 'is-matrix', 'IsCases': 'is-cases',
         'IsFigure': 'is-figure', 'IsTable': 'is-table', 'IsItemize': 'is-itemize',
         'IsEnumerate': 'is-enumerate'}


def expected_item(shape, args, context, alias):
    """The entry item the prelude should hold for one row, in its own terms."""
    a = 'none' if alias is None else literal(alias)
    if shape == 'env':
        kind = '(kind: %s)' % literal(KINDS[context])
        if args.startswith('glob:'):
            return '(kind: "glob-env", pattern: %s, ctx_feature: %s, alias: %s)' % (
                literal(args[5:]), kind, a)
        pattern = '(kind: "none")' if args == 'none' else '(kind: "fixed-len", len: %s)' % args[6:]
        return '(kind: "env", args: %s, ctx_feature: %s, alias: %s)' % (pattern, kind, a)
    if shape == 'infix':
        return '(kind: "infix-cmd", alias: %s)' % a
    if shape == 'left1':
        return '(kind: "cmd", args: (kind: "left1"), alias: %s)' % a
    if args == 'none':
        return '(kind: "sym")' if alias is None else '(kind: "alias-sym", alias: %s)' % a
    if args == 'greedy':
        return '(kind: "greedy-cmd", alias: %s)' % a
    if args.startswith('glob:'):
        return '(kind: "glob-cmd", pattern: %s, alias: %s)' % (literal(args[5:]), a)
    if args.startswith('fixed:'):
        return ('(kind: "cmd", args: (kind: "right", pattern: (kind: "fixed-len", len: %s)), '
                'alias: %s)' % (args[6:], a))
    lo, hi = args[6:].split(':')
    return ('(kind: "cmd", args: (kind: "right", pattern: (kind: "range", min: %s, max: %s)), '
            'alias: %s)' % (lo, hi, a))


def snippet(name, shape, args):
    """A use of one entry with every argument it takes."""
    if shape == 'env':
        n = int(args[6:]) if args.startswith('fixed:') else 0
        return '\\begin{%s}%s x \\end{%s}' % (name, '{c}' * n, name)
    if shape == 'infix':
        return 'a \\%s b' % name
    if shape == 'left1':
        return 'x\\%s' % name
    if args.startswith('fixed:'):
        return '\\%s%s' % (name, '{x}' * int(args[6:]))
    if args in ('greedy',) or args.startswith('glob:'):
        return '\\%s{x}' % name
    return '\\%s ' % name


# Environments that hold text or floats are not math: they are converted outside it.
TEXT_CONTEXTS = {'IsFigure', 'IsTable', 'IsItemize', 'IsEnumerate', 'None'}

# Names the engine does not define yet.
AWAITING_ENGINE = set()

checks = []
expected = []
failures = []
for name, shape, args, context, alias in rows():
    expected.append('  %s: %s,' % (literal(name), expected_item(shape, args, context, alias)))
    text_mode = shape == 'env' and context in TEXT_CONTEXTS
    if name in ('item', 'includegraphics'):
        continue  # printed only inside lists, and as an engine image call
    if name in AWAITING_ENGINE:
        continue
    command = [kelvex, 'convert', '-e', snippet(name, shape, args)] + (['--text'] if text_mode else [])
    r = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        failures.append('%s: does not convert: %s' % (name, r.stdout.strip()))
        continue
    markup = r.stdout[:-1]
    mode = 'markup' if text_mode else 'math'
    checks.append('  (%s, %s, %s),' % (literal(name), literal(markup), literal(mode)))

main = '''#import "/qnv/kelvex/specs/mod.mrv": kelvex-scope, packages
#let expected = (
%s
)
#let entries = packages.at(0).table.commands
#let differing = expected.keys().filter(k => entries.at(k, default: none) != expected.at(k))
#if entries.len() != expected.len() or differing.len() > 0 {
  panic("command entries differ from the table: " + str(entries.len()) + " entries, " + differing.slice(0, calc.min(5, differing.len())).join(", "))
}
#let checks = (
%s
)
#for (name, markup, mode) in checks {
  let _ = eval(markup, mode: mode, scope: kelvex-scope)
}
done
''' % ('\n'.join(expected), '\n'.join(checks))
with open(os.path.join(work, 'all.mrv'), 'w', encoding='utf-8') as f:
    f.write(main)

r = subprocess.run([morvane, 'eval', os.path.join(work, 'all.mrv'), '--root', work],
                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
if r.returncode != 0 or 'done' not in r.stdout:
    # One entry at a time, to name every entry that fails.
    for line in checks:
        path = os.path.join(work, 'entry.mrv')
        with open(path, 'w', encoding='utf-8') as f:
            f.write('#import "/qnv/kelvex/specs/mod.mrv": kelvex-scope\n'
                    '#let (name, markup, mode) = %s\n'
                    '#let _ = eval(markup, mode: mode, scope: kelvex-scope)\n' % line.strip()[:-1])
        e = subprocess.run([morvane, 'eval', path, '--root', work], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
        if e.returncode != 0:
            first = (e.stderr or e.stdout).strip().splitlines()
            failures.append('%s: %s' % (line.strip()[:60], first[0] if first else '?'))
    if r.returncode != 0 and len(failures) == 0:
        failures.append('all entries: ' + (r.stderr or r.stdout)[:2000])

# Behaviour on telling snippets: (LaTeX, or "=" and markup as the converter could print
# it; a text the repr of the evaluated value must hold; the error it must fail with).
BEHAVIOUR = [
    ('=kelvexsqrt(a ,b ,c )', None, 'unexpected args in sqrt'),
    ('\\begin{array}{lc} a & b \\\\ c \\end{array}', 'cell(body: [])', None),
    ('\\begin{array}{lc}\\end{array}', 'body: [])', None),
    ('\\color{RED}x', 'styled(child: [x]', None),
    ('\\color{nosuchcolour}x', 'body: [x]', None),
    ('\\sqrt[3]{x}', 'index: sequence([3]', None),
    ('\\sqrt{x}', 'root(radicand: [x])', None),
    ('\\hspace{1em}', 'h(amount: 1em)', None),
    ('\\hspace{-1.5ex+2pt}', 'h(amount: 2pt + -0.75em)', None),
    ('\\hspace{1em); panic(}', None, None),
    ('\\vspace{3}', 'body: []', None),
    ('\\begin{aligned}\\end{aligned}', '[\u200b]', None),
]
for latex, holds, error in BEHAVIOUR:
    if latex.startswith('='):
        markup = latex[1:]
    else:
        r = subprocess.run([kelvex, 'convert', '-e', latex], stdout=subprocess.PIPE, text=True)
        markup = r.stdout[:-1]
    path = os.path.join(work, 'one.mrv')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('#import "/qnv/kelvex/specs/mod.mrv": kelvex-scope\n'
                '#repr(eval(%s, mode: "math", scope: kelvex-scope))\n' % literal(markup))
    e = subprocess.run([morvane, 'eval', path, '--root', work], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True)
    if error is not None:
        if e.returncode == 0 or error not in e.stderr + e.stdout:
            failures.append('%s: does not fail with %r' % (latex, error))
    elif e.returncode != 0:
        failures.append('%s: %s' % (latex, e.stderr.strip()[:300]))
    elif holds is not None and holds not in e.stdout:
        failures.append('%s: %r not in %s' % (latex, holds, e.stdout[:300]))
    elif holds is None and latex.startswith('\\hspace{1em)') and 'h(' in e.stdout:
        failures.append('%s: an unchecked length was evaluated' % latex)

# Snippets that try to inject markup: the converted text parses without error and holds
# no call but the converter's own, in math and in text.
INJECTIONS = ['\\includegraphics{a"b\\c.png}', '\\label{x> #panic()}', '\\hspace{1em); panic(}',
              '\\includegraphics[width=1cm); panic(]{a.png}']
for latex in INJECTIONS:
    for text_mode in (False, True):
        command = [kelvex, 'convert', '-e', latex] + (['--text'] if text_mode else [])
        markup = subprocess.run(command, stdout=subprocess.PIPE, text=True).stdout[:-1]
        path = os.path.join(work, 'inject.mrv')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(markup)
        mode = 'markup' if text_mode else 'math'
        p = subprocess.run([morvane, 'parse', path, '--mode', mode], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
        if p.returncode != 0 or 'error' in p.stderr or 'panic(' in markup:
            failures.append('%s (%s): injected: %s %s' % (latex, mode, markup, p.stderr[:200]))

# Every corpus snippet that converts evaluates.
if corpus:
    snippets = [[]]
    with open(corpus, encoding='utf-8') as f:
        for line in f.read().split('\n'):
            if line == '%%':
                snippets.append([])
            else:
                snippets[-1].append(line)
    for i, lines in enumerate(snippets):
        r = subprocess.run([kelvex, 'convert', '-e', '\n'.join(lines) + '\n'],
                           stdout=subprocess.PIPE, text=True)
        if r.returncode != 0:
            continue
        path = os.path.join(work, 'corpus.mrv')
        with open(path, 'w', encoding='utf-8') as f:
            f.write('#import "/qnv/kelvex/specs/mod.mrv": kelvex-scope\n'
                    '#let _ = eval(%s, mode: "math", scope: kelvex-scope)\n' % literal(r.stdout[:-1]))
        e = subprocess.run([morvane, 'eval', path, '--root', work], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
        if e.returncode != 0:
            failures.append('corpus snippet %d: %s' % (i, (e.stderr or e.stdout).strip()[:300]))

if failures:
    print('\n'.join(failures))
    sys.exit(1)
print('ok')
