"""Reads the vocabulary data file into entries, refusing a file that breaks its rules.

Shared by gen_vocabulary.py (which writes the tables) and check_vocabulary.py (which
compares the values with the Unicode data).
"""
import re

NAME = re.compile(r"[A-Za-z]+\Z")


class VocabularyError(Exception):
    pass


class Variant:
    def __init__(self, modifiers, code_points, deprecation, names, note, line):
        self.modifiers = modifiers
        self.code_points = code_points
        self.deprecation = deprecation
        self.names = names
        self.note = note
        self.line = line


class Entry:
    """kind is "single", "variants" or "module"."""

    def __init__(self, name, kind, line):
        self.name = name
        self.kind = kind
        self.line = line
        self.variants = []
        self.entries = []
        self.deprecation = None


def _fail(line, message):
    raise VocabularyError("line %d: %s" % (line, message))


def _parse_code_points(text, line):
    try:
        cps = [int(c, 16) for c in text.split()]
    except ValueError:
        _fail(line, "bad code point list %r" % text)
    if not 1 <= len(cps) <= 5:
        _fail(line, "a value has one to five code points")
    for c in cps:
        if c > 0x10FFFF or 0xD800 <= c <= 0xDFFF or c == 0:
            _fail(line, "U+%04X is not a scalar value allowed in a value" % c)
    return cps


def _check_module(module, where):
    names = [e.name for e in module.entries]
    for a, b in zip(names, names[1:]):
        if a.encode() >= b.encode():
            _fail(0, "in %s, %r does not sort before %r" % (where, a, b))
    for e in module.entries:
        if e.kind == "module":
            _check_module(e, where + "." + e.name)
        elif e.kind == "variants":
            seen = set()
            for i, v in enumerate(e.variants):
                if v.modifiers == "" and i != 0:
                    _fail(v.line, "the variant without modifiers comes first")
                key = tuple(sorted(v.modifiers.split("."))) if v.modifiers else ()
                if key in seen:
                    _fail(v.line, "a second variant %r of %s.%s" % (v.modifiers, where, e.name))
                seen.add(key)


def read(path):
    """Returns the root module (an Entry of kind "module" without a name)."""
    root = Entry("", "module", 0)
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            columns = line.split("\t")
            if len(columns) != 5 or not columns[4].startswith("#"):
                _fail(number, "expected five tab-separated columns, the last one a comment")
            path_text, modifiers, cps_text, deprecation, comment = columns
            names, _, note = comment[1:].strip().partition(" -- ")
            pieces = path_text.split(".")
            if len(pieces) < 2 or not all(NAME.match(p) for p in pieces):
                _fail(number, "bad entry path %r" % path_text)
            module = root
            for m in pieces[:-1]:
                found = module.entries[-1] if module.entries and module.entries[-1].name == m else None
                if found is None:
                    found = Entry(m, "module", number)
                    module.entries.append(found)
                elif found.kind != "module":
                    _fail(number, "%s is not a module" % m)
                module = found
            name = pieces[-1]
            last = module.entries[-1] if module.entries else None
            same = last is not None and last.name == name and current is last
            if modifiers == "!":
                if same or cps_text != "-" or not deprecation:
                    _fail(number, "an entry's deprecation line comes first, with '-' and a message")
                current = Entry(name, "variants", number)
                current.deprecation = deprecation
                module.entries.append(current)
                continue
            cps = _parse_code_points(cps_text, number)
            if modifiers == "-":
                if same and current.variants:
                    _fail(number, "entry %s given twice" % path_text)
                if same:
                    current.kind = "single"
                else:
                    current = Entry(name, "single", number)
                    module.entries.append(current)
                current.variants.append(Variant("", cps, deprecation or None, names, note, number))
                continue
            text = "" if modifiers == "." else modifiers
            if text and not all(NAME.match(p) for p in text.split(".")):
                _fail(number, "bad modifiers %r" % modifiers)
            if not same:
                current = Entry(name, "variants", number)
                module.entries.append(current)
            elif current.kind != "variants":
                _fail(number, "entry %s is a single symbol" % path_text)
            current.variants.append(Variant(text, cps, deprecation or None, names, note, number))
    for e in _walk(root):
        if e.kind == "single" and e.variants[0].deprecation:
            _fail(e.line, "a single symbol has no variant deprecation")
    _check_module(root, "the root")
    return root


def _walk(module):
    for e in module.entries:
        yield e
        if e.kind == "module":
            yield from _walk(e)


def walk(module, prefix=""):
    """Yields (path, entry) for every entry, nested ones included, in stored order."""
    for e in module.entries:
        path = prefix + e.name
        yield path, e
        if e.kind == "module":
            yield from walk(e, path + ".")
