#!/usr/bin/env python3
"""Writes the built-in term bundles of data/terms.txt as a C++ table.

Each "[CODE ...]" section becomes one static bundle text (codes in one section share
it); a value's source note ("  @...") and the file's own header are dropped.

Usage: make_terms.py terms.txt OUT.inc
"""

import sys


def c_str(text):
    out = ['"']
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append('\\n"\n    "')
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def main(src, dst):
    sections = []
    for n, line in enumerate(open(src, encoding="utf-8").read().split("\n"), 1):
        if line.startswith("["):
            if not line.endswith("]"):
                sys.exit(f"{src}:{n}: a section line ends with ]")
            sections.append((line[1:-1].split(), []))
        elif not sections or not line:
            continue
        elif line.startswith("#"):
            sections[-1][1].append(line)
        else:
            value, at, _ = line.partition("  @")
            if not at:
                sys.exit(f"{src}:{n}: a term without its source note")
            sections[-1][1].append(value)
    entries = sorted((code, i) for i, (codes, _) in enumerate(sections) for code in codes)
    out = ["// Written by make_terms.py from terms.txt; edit that file instead.", ""]
    for i, (_, lines) in enumerate(sections):
        out.append(f"constexpr std::string_view kBundle{i} =\n    {c_str(''.join(l + chr(10) for l in lines))};")
    out.append("")
    out.append("constexpr LanguageBundle kLanguageBundles[] = {")
    for code, i in entries:
        out.append(f"    {{{c_str(code)}, kBundle{i}}},")
    out.append("};")
    text = "\n".join(out) + "\n"
    try:
        if open(dst, encoding="utf-8").read() == text:
            return
    except OSError:
        pass
    open(dst, "w", encoding="utf-8").write(text)


if __name__ == "__main__":
    main(*sys.argv[1:])
