#!/usr/bin/env python3
"""Writes the hyphenation patterns the layout carries as a C++ source.

usage: embed_hyphenation.py TABLE.tsv PATTERN_DIR OUT.cpp

Each pattern file named in the table is read in the encoding its first line names,
rewritten as UTF-8 (so one reader serves every language) with its syllable patterns
completed for the library's automaton, compressed with zlib and written as a byte
array; a file shared by several codes is written once.
"""
import os
import sys
import zlib

# The names pattern files use for their encodings, as Python knows them.
ENCODINGS = {
    "UTF-8": "utf-8",
    "ISO8859-1": "iso8859-1",
    "ISO8859-2": "iso8859-2",
    "ISO8859-5": "iso8859-5",
    "ISO8859-7": "iso8859-7",
    "ISO8859-13": "iso8859-13",
    "KOI8-R": "koi8-r",
    "MICROSOFT-CP1251": "cp1251",
}


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 5:
                sys.exit(f"{path}: expected five fields in {line!r}")
            code, package, name, script, _licence = fields
            rows.append((code, script, name))
    return rows


DIGITS = "0123456789"
# Lines that are settings, not patterns.
KEYWORDS = ("LEFTHYPHENMIN", "RIGHTHYPHENMIN", "COMPOUNDLEFTHYPHENMIN",
            "COMPOUNDRIGHTHYPHENMIN", "NOHYPHEN", "NEXTLEVEL")


def split_pattern(pattern):
    """A pattern's letters and the value before each letter and after the last."""
    letters, values = [], [0]
    for c in pattern:
        if c in DIGITS:
            values[-1] = int(c)
        else:
            letters.append(c)
            values.append(0)
    return "".join(letters), values


def join_pattern(letters, values):
    out = []
    for i, c in enumerate(letters):
        if values[i]:
            out.append(str(values[i]))
        out.append(c)
    if values[-1]:
        out.append(str(values[-1]))
    return "".join(out)


def with_substrings(patterns, reserved):
    """Patterns whose matches the library can apply one state at a time.

    The library's automaton applies at each letter only the pattern of the state it
    reaches, where Liang's method applies every pattern that ends there. Giving each
    state (each prefix of a pattern's letters) the merged values of all patterns that
    end it makes the two agree; files prepared that way are left as they were. A state
    in `reserved` belongs to a pattern with a non-standard change and keeps it alone.
    """
    merged = {}
    for p in patterns:
        letters, values = split_pattern(p)
        old = merged.get(letters)
        merged[letters] = values if old is None else [max(a, b) for a, b in zip(old, values)]
    states = {letters[:n] for letters in merged for n in range(1, len(letters) + 1)}
    out = []
    for state in sorted(states):
        values = [0] * (len(state) + 1)
        found = False
        for start in range(len(state)):
            q = merged.get(state[start:])
            if q is None:
                continue
            found = True
            for i, v in enumerate(q):
                if v > values[start + i]:
                    values[start + i] = v
        if found and any(values) and state not in reserved:
            out.append(join_pattern(state, values))
    return out


def prepared(text):
    """The pattern file's text with the syllable patterns completed for the library.

    In a file of two levels the first holds compound-word boundaries whose all-zero
    entries deliberately hide shorter matches; it is kept as it is. Patterns with a
    non-standard change (a slash) are kept and take no part in the merging.
    """
    lines = text.split("\n")
    level_start = 0
    for i, line in enumerate(lines):
        if line.strip() == "NEXTLEVEL":
            level_start = i + 1
    head, body = lines[:level_start], lines[level_start:]
    kept, patterns, reserved = [], [], set()
    for line in body:
        stripped = line.strip()
        if (not stripped or stripped.startswith(("%", "#")) or stripped.startswith(KEYWORDS)
                or "/" in stripped or " " in stripped):
            kept.append(stripped)
            if "/" in stripped and not stripped.startswith(("%", "#")):
                reserved.add(split_pattern(stripped.split("/", 1)[0])[0])
        else:
            patterns.append(stripped)
    return "\n".join(head + kept + with_substrings(patterns, reserved)) + "\n"


def as_utf8(path):
    with open(path, "rb") as f:
        data = f.read()
    first, _, rest = data.partition(b"\n")
    label = first.strip().decode("ascii", "replace").upper()
    encoding = ENCODINGS.get(label)
    if encoding is None:
        sys.exit(f"{path}: unknown pattern encoding {label!r}")
    text = prepared(rest.decode(encoding))
    return ("UTF-8\n" + text).encode("utf-8")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    table, folder, out = sys.argv[1:]
    rows = sorted(read_table(table))
    files = {}
    for _, _, name in rows:
        if name not in files:
            files[name] = len(files)
    lines = [
        "// Written by embed_hyphenation.py from the pattern table; not edited by hand.",
        '#include "hyphenation_data.hpp"',
        "",
        "namespace morvane::layout::par::hyphenation {",
        "namespace {",
    ]
    sizes = {}
    for name, index in files.items():
        raw = as_utf8(os.path.join(folder, name))
        packed = zlib.compress(raw, 9)
        sizes[name] = len(raw)
        lines.append(f"// {name}: {len(raw)} bytes as UTF-8")
        lines.append(f"const unsigned char kFile{index}[] = {{")
        for at in range(0, len(packed), 24):
            lines.append(",".join(str(b) for b in packed[at:at + 24]) + ",")
        lines.append("};")
    lines.append("const EmbeddedPatterns kTable[] = {")
    for code, script, name in rows:
        index = files[name]
        lines.append(
            f'    {{"{code}", "{script}", {{kFile{index}, sizeof(kFile{index})}}, {sizes[name]}}},')
    lines += [
        "};",
        "}  // namespace",
        "",
        "std::span<const EmbeddedPatterns> embedded_patterns() { return kTable; }",
        "",
        "}  // namespace morvane::layout::par::hyphenation",
        "",
    ]
    text = "\n".join(lines)
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
