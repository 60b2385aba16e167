#!/usr/bin/env python3
"""The sanitiser's output read again by an independent HTML5 parser (html5lib) must give the
tree the output spells out: the same elements nested the same way, the same attributes and
the same text. A difference means the browser builds something the cleaner never checked.

Usage: reparse_check.py CLEAN_FILES DIR... (every file below each DIR is an input, plus the
hostile snippets below). Exits 77 (skipped) without python3-html5lib.
"""
import html
import os
import re
import subprocess
import sys
import tempfile

HOSTILE = [
    '<h1><h2\x0b>x</h2></h1>',
    '<table><tr\x0b><td>a</td></tr></table>b',
    '<table>text<tr><td>a</td></tr></table>',
    '<p><div>x</div></p>',
    '<a href="https://a"><a href="https://b">x</a></a>',
    '<ul><li>a<li>b</ul>',
    '<p>a<p>b',
    '<table><td>x</table>',
    '<select><option>a<option>b</select>',
    '<h1\x0c>x</h1>',
    '<div\x00>x</div>',
    '<b><i>x</b></i>',
    '<table><caption><table><td>x</td></table></caption></table>',
    '<svg><p>x</p></svg>',
    '<math><mi>x<p>y</p></mi></math>',
    '<dl><dt>a<dd>b<dt>c</dl>',
    '<pre>\n\nx</pre>',
    '<textarea>\nx</textarea>',
    '<details><summary>a</summary><details>b</details></details>',
    '<ruby>a<rt>b<rp>c</ruby>',
    '<img src=x onerror=alert(1)><br/>',
    '<table><colgroup><col span="2"><col></colgroup><tr><td>1</td></tr></table>',
    '<kbd>a<kbd>b</kbd></kbd>',
    '<sup><sub>x</sup>',
    '<table><tbody><tr><td><table><tr><td>x</td></tr></table></td></tr></tbody></table>',
]

VOID = {'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr',
        'param', 'keygen', 'basefont', 'bgsound', 'frame'}
TAG = re.compile(r'<(/?)([A-Za-z][^\s/>]*)((?:\s+[^\s=/>]+(?:="[^"]*"|=\'[^\']*\'|=[^\s>]+)?)*)\s*(/?)>')
ATTR = re.compile(r'\s+([^\s=/>]+)(?:="([^"]*)"|=\'([^\']*)\'|=([^\s>]+))?')


REFERENCE = re.compile(r'&(?:#[xX][0-9a-fA-F]+;|#[0-9]+;|[A-Za-z][A-Za-z0-9]*;?)')


def unescape(text):
    # One reference at a time, as the HTML parser decodes: a numeric reference to a control
    # character still gives that character (Python's html.unescape drops some of them).
    def one(m):
        ref = m.group(0)
        if ref.startswith('&#'):
            code = int(ref[3:-1], 16) if ref[2] in 'xX' else int(ref[2:-1])
            if 0 < code < 0x20 and code != 0x0D or code == 0x7F:
                return chr(code)
        return html.unescape(ref)
    return REFERENCE.sub(one, text)


def local(name):
    name = name.lower()
    return name.split(':', 1)[1] if ':' in name else name


def ours(text):
    """The tree the output spells out, as a list of events: ('<', name, attrs), ('>', name),
    ('t', text). Every element is closed where the text closes it."""
    events, stack, at = [], [], 0

    def put_text(t):
        if not t:
            return
        if events and events[-1][0] == 't':
            events[-1] = ('t', events[-1][1] + t)
        else:
            events.append(('t', t))
    for m in TAG.finditer(text):
        put_text(unescape(text[at:m.start()]))
        at = m.end()
        closing, name = m.group(1) == '/', local(m.group(2))
        if closing:
            while stack:
                top = stack.pop()
                events.append(('>', top))
                if top == name:
                    break
            continue
        attrs = {}
        for a in ATTR.finditer(m.group(3)):
            value = next((v for v in a.groups()[1:] if v is not None), '')
            attrs[local(a.group(1))] = unescape(value)
        events.append(('<', name, tuple(sorted(attrs.items()))))
        if name in VOID or m.group(4) == '/':
            events.append(('>', name))
        else:
            stack.append(name)
    put_text(unescape(text[at:]))
    while stack:
        events.append(('>', stack.pop()))
    # The parser drops one line feed right after these start tags.
    for i, e in enumerate(events):
        if e[0] == '<' and e[1] in ('pre', 'textarea', 'listing') and i + 1 < len(events) \
                and events[i + 1][0] == 't' and events[i + 1][1].startswith('\n'):
            events[i + 1] = ('t', events[i + 1][1][1:])
    return [e for e in events if e != ('t', '')]


def theirs(text):
    import html5lib
    fragment = html5lib.parseFragment(text, container='div', namespaceHTMLElements=False)
    events = []

    def put_text(t):
        if events and events[-1][0] == 't':
            events[-1] = ('t', events[-1][1] + t)
        elif t:
            events.append(('t', t))

    def walk(el):
        name = el.tag.rsplit('}', 1)[-1].lower() if isinstance(el.tag, str) else None
        if name is None:  # a comment or processing instruction
            put_text(el.tail or '')
            return
        attrs = tuple(sorted((local(k.rsplit('}', 1)[-1]), v) for k, v in el.attrib.items()))
        events.append(('<', name, attrs))
        put_text(el.text or '')
        for child in el:
            walk(child)
        events.append(('>', name))
        put_text(el.tail or '')
    put_text(fragment.text or '')
    for child in fragment:
        walk(child)
    return events


def main():
    try:
        import html5lib  # noqa: F401
    except ImportError:
        print('python3-html5lib missing: skipped')
        return 77
    tool, dirs = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory() as tmp:
        inputs = []
        for d in dirs:
            for base, _, files in os.walk(d):
                inputs += sorted(os.path.join(base, f) for f in files)
        for n, snippet in enumerate(HOSTILE):
            path = os.path.join(tmp, f'hostile{n}')
            with open(path, 'w', encoding='utf-8') as f:
                f.write(snippet)
            inputs.append(path)
        out = os.path.join(tmp, 'out')
        os.mkdir(out)
        subprocess.run([tool, out, *inputs], check=True)
        bad = 0
        for name in sorted(os.listdir(out)):
            with open(os.path.join(out, name), encoding='utf-8', errors='replace') as f:
                text = f.read()
            a, b = ours(text), theirs(text)
            if a != b:
                bad += 1
                source = inputs[int(name.split('.', 1)[0])]
                first = next(i for i in range(min(len(a), len(b)) + 1) if i >= len(a) or i >= len(b) or a[i] != b[i])
                print(f'{name} (from {source}) is read differently:\n  output: {text[:300]!r}\n'
                      f'  written: {a[max(0, first - 2):first + 3]}\n  read:    {b[max(0, first - 2):first + 3]}')
        print(f'{len(os.listdir(out))} outputs of {len(inputs)} inputs re-parsed, {bad} read differently')
        return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
