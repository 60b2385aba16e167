#!/usr/bin/env python3
"""Joins the command table's symbol rows to the engine's symbol vocabulary, and checks the join.

A symbol row of data/commands.tsv carries, after its six table columns, the character its
LaTeX name stands for and where that comes from:

  7. the code points in hexadecimal, separated by spaces ("-" for a row that is no character)
  8. the source of the join:
       unicode-math        the name is a macro of LaTeX's unicode-math symbol table
       unicode-math:OTHER  the character of the table's macro OTHER (an older or package name)
       unicode-math-note   the table's description of the character gives the name as "/name"
       entity              the name is the character's ISO entity name in MathClassEx
       entity:OTHER        the character of the entity OTHER
       latex               the character LaTeX (or the package that defines the name) prints;
                           the note says why
       -                   no character: the note says what the alias prints
  9. "#", the Unicode names of the code points, and after " -- " an optional note

The alias (column 6) of a row of kind "symbol" is the vocabulary's name of that character: an
entry and the variant whose value it is (a trailing U+FE0E of the value, the text presentation
that the vocabulary gives emoji-capable characters, does not count). A character the vocabulary
lacks is written literally, as a row of kind "text".

  symbol_join.py check TABLE VOCABULARY UNICODE_DIR MATHCLASSEX UNICODE_MATH_TABLE
  symbol_join.py fill  TABLE VOCABULARY UNICODE_DIR MATHCLASSEX UNICODE_MATH_TABLE

"fill" rewrites the alias, kind and names of every row that has code points (and the code points
of rows whose source is a lookup); "check" reports every row that "fill" would change and every
claim of a source that the source does not make, and exits 1 if there is one.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "engine", "symbols", "tools"))
import vocabulary_file  # noqa: E402

TEXT_PRESENTATION = 0xFE0E


def read_unicode_math(path):
    """Macro name -> code point, and name given in a description -> code points."""
    macros, described = {}, {}
    line_re = re.compile(r'\\UnicodeMathSymbol\{"([0-9A-F]+)\}\{\\(\S+?)\s*\}\{[^}]*\}\{(.*)\}%')
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = line_re.match(line)
            if not m:
                continue
            cp = int(m.group(1), 16)
            macros.setdefault(m.group(2), cp)
            for name in re.findall(r"/([A-Za-z]+)\b", m.group(3)):
                described.setdefault(name, set()).add(cp)
    return macros, described


def read_entities(path):
    entities = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = [x.strip() for x in line.split(";")]
            if len(fields) > 3 and fields[3] and ".." not in fields[0]:
                entities.setdefault(fields[3], set()).add(int(fields[0], 16))
    return entities


def read_unicode_names(folder):
    names = {}
    with open(os.path.join(folder, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            names[int(fields[0], 16)] = fields[1]
    return names


def read_vocabulary(path):
    """Code points (without a trailing U+FE0E) -> candidate names, and name -> code points."""
    by_value, by_name = {}, {}
    root = vocabulary_file.read(path)
    for entry_path, entry in vocabulary_file.walk(root):
        if not entry_path.startswith("sym.") or entry.kind == "module":
            continue
        for order, v in enumerate(entry.variants):
            name = entry_path[4:] + ("." + v.modifiers if v.modifiers else "")
            value = tuple(v.code_points)
            if value[-1:] == (TEXT_PRESENTATION,):
                value = value[:-1]
            by_name[name] = value
            rank = (v.deprecation is not None or entry.deprecation is not None,
                    len(v.modifiers.split(".")) if v.modifiers else 0, v.line)
            by_value.setdefault(value, []).append((rank, name))
    return {k: [n for _, n in sorted(v)] for k, v in by_value.items()}, by_name


class Sources:
    def __init__(self, argv):
        self.table, vocabulary, unicode_dir, mathclassex, unicode_math = argv
        self.by_value, self.by_name = read_vocabulary(vocabulary)
        self.names = read_unicode_names(unicode_dir)
        self.entities = read_entities(mathclassex)
        self.macros, self.described = read_unicode_math(unicode_math)

    def lookup(self, name, source):
        """The code points a lookup source gives for `name`, or None when it gives none or several."""
        kind, _, other = source.partition(":")
        key = other or name
        if kind == "unicode-math":
            cp = self.macros.get(key)
            return None if cp is None else (cp,)
        if kind == "unicode-math-note" and not other:
            found = self.described.get(key, set())
            return (next(iter(found)),) if len(found) == 1 else None
        if kind == "entity":
            found = self.entities.get(key, set())
            return (next(iter(found)),) if len(found) == 1 else None
        return None

    def first_source(self, name):
        """The source an unjoined row takes: the table's own macro first, then its descriptions,
        then the upright Greek of the table, then the entity names."""
        for source in ("unicode-math", "unicode-math-note", "unicode-math:mup" + name, "entity"):
            if self.lookup(name, source):
                return source
        return None


# Characters the engine's math reads as a root applied to what follows: on their own they
# must be written as a string, or the formula fails to parse.
ROOT_SHORTHANDS = {0x221A, 0x221B, 0x221C}


def literal(cps):
    text = "".join(chr(c) for c in cps)
    return '"' + text + '"' if any(c in ROOT_SHORTHANDS for c in cps) else text


def expected_row(fields, src, problems, where):
    """The row as the join makes it, from its name, code points and source."""
    name, shape, args, ctx, kind, alias, cps_text, source, comment = fields
    note = comment[1:].partition(" -- ")[2].strip()
    if source == "-":
        if cps_text != "-" or not note:
            problems.append(f"{where}: a row without a character has '-' code points and a note")
        return fields
    if source == "latex" and not note:
        problems.append(f"{where}: a join by hand needs a note")
    if not source:
        source = src.first_source(name) or "latex"
    if source != "latex":
        found = src.lookup(name, source)
        if found is None:
            problems.append(f"{where}: {source} gives no single character for {name!r}")
        elif cps_text and tuple(int(c, 16) for c in cps_text.split()) != found:
            problems.append(f"{where}: {source} gives {' '.join('%04X' % c for c in found)} for {name!r}")
        if not cps_text and found:
            cps_text = " ".join("%04X" % c for c in found)
    if not cps_text:
        return fields
    cps = tuple(int(c, 16) for c in cps_text.split())
    for c in cps:
        if c not in src.names:
            problems.append(f"{where}: U+{c:04X} is not in UnicodeData.txt")
    candidates = src.by_value.get(cps, [])
    if kind == "symbol" and alias in candidates:
        chosen_kind, chosen = "symbol", alias  # a choice made by hand among several names
    elif candidates:
        chosen_kind, chosen = "symbol", candidates[0]
    else:
        chosen_kind, chosen = "text", literal(cps)
    unicode_names = "; ".join(src.names.get(c, "?") for c in cps)
    new_comment = "# " + unicode_names + (" -- " + note if note else "")
    return [name, shape, args, ctx, chosen_kind, chosen, cps_text, source, new_comment]


def check_variation_sequences(rows, unicode_dir, problems):
    """A value ending in a variation selector must be a standardized variant."""
    known = set()
    with open(os.path.join(unicode_dir, "StandardizedVariants.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or ";" not in line:
                continue
            known.add(tuple(int(c, 16) for c in line.split(";")[0].split()))
    for where, cps in rows:
        if len(cps) == 2 and 0xFE00 <= cps[1] <= 0xFE0F and cps not in known:
            problems.append(f"{where}: {' '.join('%04X' % c for c in cps)} is not a standardized variant")


def run(mode, argv):
    src = Sources(argv)
    problems, out_lines, sequences = [], [], []
    with open(src.table, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    joined = 0
    for number, line in enumerate(lines, 1):
        fields = line.split("\t")
        where = f"{src.table}:{number}"
        if line.startswith("# ") or len(fields) == 6:
            out_lines.append(line)
            continue
        if len(fields) != 9:
            problems.append(f"{where}: a joined row has nine columns")
            out_lines.append(line)
            continue
        new = expected_row(fields, src, problems, where)
        cps = tuple(int(c, 16) for c in new[6].split()) if new[6] not in ("", "-") else ()
        if new[4] == "symbol" and src.by_name.get(new[5]) != cps:
            problems.append(f"{where}: {new[5]!r} is not the vocabulary's name of {new[6]}")
        sequences.append((where, cps))
        joined += 1
        if new != fields and mode == "check":
            problems.append(f"{where}: the join gives {new[4]} {new[5]!r} ({new[8]}), the row says "
                            f"{fields[4]} {fields[5]!r} ({fields[8]})")
        out_lines.append("\t".join(new))
    check_variation_sequences(sequences, argv[2], problems)
    if mode == "fill":
        with open(src.table, "w", encoding="utf-8") as f:
            f.write("\n".join(out_lines) + "\n")
    for p in problems:
        print(p, file=sys.stderr)
    if mode == "check" and not problems:
        print(f"{joined} joined rows agree with the vocabulary and the sources")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 7 or sys.argv[1] not in ("check", "fill"):
        sys.exit(__doc__)
    sys.exit(run(sys.argv[1], sys.argv[2:]))
