#!/usr/bin/env python3
"""Nest the namespaces of core/util and core/structure under their folder's namespace.

    quarnel::text      -> quarnel::util::text       (and every other util namespace)
    quarnel::IoError   -> quarnel::util::IoError    (what core/util declares in bare quarnel)
    quarnel::tables    -> quarnel::structure::tables (and every other structure namespace)

Usage: layering/nest_namespaces.py [--root DIR] [--no-format] [--dry-run] [--verbose]

A one-off rewrite, kept here until it runs on a tree where nothing else is changing the same
files; it goes with the layers.txt lines it removes. Runs on any checkout of the tree and is
idempotent: a second run changes nothing, and a run on
a tree where some code already uses the new names fixes only the code that does not.

How a use is resolved. Every C++ file is lexed (comments, strings, raw strings and
preprocessor lines kept apart) and walked with a stack of scopes (namespaces, classes and
blocks, with the namespace aliases, using-directives and using-declarations each holds).
A qualified name `a::b::c` is resolved the way C++ looks up a nested-name-specifier: `a` is
looked for in the enclosing scopes, innermost first, against a registry of every namespace
and alias the tree declares; the rest is followed member by member. The registry sees every
declaration of the tree, so it over-approximates what a translation unit sees: when it finds
no other namespace of that name closer than the moved one, none can be visible, and the use is
rewritten. When a closer namespace of the same name exists (`text` inside quarnel::asciidoc,
which has its own `text`), the member named decides: the use is rewritten only if the moved
namespace declares it and the closer one does not mention it at all; otherwise it is left as
written, which fails to compile if it meant the moved namespace (quarnel::text no longer
exists) rather than binding elsewhere. Unqualified uses of what core/util declares in bare
quarnel (IoError, IoErrorKind) are qualified where lookup reached them through quarnel.

A new spelling is the shortest suffix of the new name that lookup, from the use's scope in
the renamed tree, binds to that very namespace: `outline::X` stays inside
quarnel::structure::section, becomes `structure::outline::X` inside quarnel::render, and
`quarnel::structure::outline::X` at global scope.

Every left ambiguous use is listed on stderr. The allow-namespace lines of layering/layers.txt
for the two modules are removed, and clang-format is run on every changed file.
"""

from __future__ import annotations

import argparse
import os
import re
import subprocess
import sys
from dataclasses import dataclass, field

# The modules whose namespaces move, and the namespaces known to move. More are found by
# reading the modules' libraries, so a namespace added later moves too.
MODULES = ("util", "structure")
KNOWN_MOVES = {
    "util": ["allocator", "base64", "failure", "format", "fsutil", "paths", "siphash", "text",
             "unzip", "utf8"],
    "structure": ["attrs", "dialect", "frontmatter", "outline", "references", "section",
                  "tables"],
}
# What core/util declares in bare quarnel; more is found in its library files.
KNOWN_BARE = {"util": ["IoError", "IoErrorKind"]}

HEADER_EXTS = (".hpp", ".h", ".hxx", ".inc", ".ipp", ".tpp")
EXTS = (".cpp", ".hpp", ".h", ".cc", ".cxx", ".hxx", ".inc", ".ipp", ".tpp")
KEYWORDS = {
    "alignas", "alignof", "auto", "bool", "break", "case", "catch", "char", "class", "const",
    "consteval", "constexpr", "constinit", "continue", "co_await", "co_return", "co_yield",
    "decltype", "default", "delete", "do", "double", "else", "enum", "explicit", "export",
    "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long",
    "mutable", "namespace", "new", "noexcept", "nullptr", "operator", "private", "protected",
    "public", "register", "requires", "return", "short", "signed", "sizeof", "static",
    "static_assert", "struct", "switch", "template", "this", "throw", "true", "try", "typedef",
    "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "while",
    "final", "override", "concept",
}


# ---------------------------------------------------------------------------------------
# Lexing


@dataclass
class Tok:
    kind: str  # id, op, str, num, comment
    text: str
    start: int
    end: int
    pp: bool = False  # inside a preprocessor directive


TOKEN_RE = re.compile(
    r"""
    (?P<ws>[ \t\f\v\r]+|\\\n)
  | (?P<nl>\n)
  | (?P<lcomment>//[^\n]*(?:\\\n[^\n]*)*)
  | (?P<bcomment>/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\()
  | (?P<str>(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*")
  | (?P<chr>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*')
  | (?P<num>\.?\d(?:[eEpP][+-]|'[0-9A-Za-z_]|[\w.])*)
  | (?P<id>[A-Za-z_]\w*)
  | (?P<op>::|->|.)
    """,
    re.S | re.X,
)


def lex(text: str) -> list[Tok]:
    toks: list[Tok] = []
    pos = 0
    n = len(text)
    line_start = True  # only whitespace since the last newline
    in_pp = False
    include_line = False
    while pos < n:
        m = TOKEN_RE.match(text, pos)
        if m is None:  # an unterminated literal: take the rest of the line as one token
            end = text.find("\n", pos)
            end = n if end < 0 else end
            toks.append(Tok("str", text[pos:end], pos, end, in_pp))
            pos = end
            continue
        kind = m.lastgroup
        if kind == "delim":
            kind = "raw"
        s, e = m.start(), m.end()
        if kind == "ws":
            pos = e
            continue
        if kind == "nl":
            line_start = True
            in_pp = False
            include_line = False
            pos = e
            continue
        if kind == "raw":
            close = ")" + m.group("delim") + '"'
            ce = text.find(close, e)
            e = n if ce < 0 else ce + len(close)
            toks.append(Tok("str", text[s:e], s, e, in_pp))
            line_start = False
            pos = e
            continue
        if kind in ("lcomment", "bcomment"):
            toks.append(Tok("comment", text[s:e], s, e, in_pp))
            pos = e
            continue
        if kind == "op" and text[s] == "#" and line_start:
            in_pp = True
            rest = text[e:e + 40].lstrip()
            include_line = rest.startswith(("include", "import", "embed"))
        line_start = False
        if include_line:
            pos = e
            continue
        if kind in ("str", "chr"):
            kind = "str"
        toks.append(Tok(kind, text[s:e], s, e, in_pp))
        pos = e
    return toks


# ---------------------------------------------------------------------------------------
# Scopes


@dataclass
class Scope:
    kind: str  # ns, block
    old: str = ""  # namespace name as written (blocks: "")
    new: str = ""  # namespace name after the rename
    aliases: dict = field(default_factory=dict)  # name -> (old target, new target)
    dirs: list = field(default_factory=list)  # [(old, new)] using-directives
    decls: set = field(default_factory=set)  # names brought in by using-declarations
    enum_body: bool = False
    rename_close: tuple | None = None  # (old literal, new literal) for the closing comment
    ns_count: int = 1  # namespace scopes pushed by one `namespace a::b {`


class Registry:
    """Every namespace and alias of the tree, with what each declares."""

    def __init__(self):
        self.ns: set[str] = set()
        self.aliases: dict[str, str] = {}  # full alias name -> target
        self.declared: dict[str, set] = {}  # names a namespace declares (careful parse)
        self.mentioned: dict[str, set] = {}  # every identifier at a namespace's own level

    def add_ns(self, full: str):
        parts = full.split("::")
        for i in range(1, len(parts) + 1):
            name = "::".join(parts[:i])
            if name not in self.ns:
                self.ns.add(name)
                if i > 1:
                    self.declare("::".join(parts[:i - 1]), parts[i - 1])

    @staticmethod
    def key(ns: str, path: str | None) -> str:
        # what a source file declares at global scope is seen by that file only
        if ns == "" and path is not None and not path.endswith(HEADER_EXTS):
            return "\0" + path
        return ns

    def declare(self, ns: str, name: str, path: str | None = None):
        self.declared.setdefault(self.key(ns, path), set()).add(name)
        self.mentioned.setdefault(self.key(ns, path), set()).add(name)

    def mention(self, ns: str, name: str, path: str | None = None):
        self.mentioned.setdefault(self.key(ns, path), set()).add(name)

    def declares(self, ns: str, name: str, path: str) -> bool:
        return name in self.declared.get(ns, ()) or (
            ns == "" and name in self.declared.get("\0" + path, ()))


class Plan:
    def __init__(self, moves: dict[str, str], bare: dict[str, str]):
        self.moves = moves  # old full namespace -> new full namespace
        self.bare = bare  # name declared in bare quarnel -> new namespace holding it
        self.rmoves = {v: k for k, v in moves.items()}

    def renamed(self, full: str) -> str:
        """A namespace name after the rename."""
        for old, new in self.moves.items():
            if full == old or full.startswith(old + "::"):
                return new + full[len(old):]
        return full

    def moved_root(self, full: str) -> str | None:
        for old in self.moves:
            if full == old or full.startswith(old + "::"):
                return old
        return None


# ---------------------------------------------------------------------------------------
# The walk over one file


PREV_DECL_OK = {">", "*", "&", "&&", "~"}


class Walker:
    """Walks a file's tokens with a scope stack; collects the registry or rewrites uses."""

    def __init__(self, path: str, text: str, plan: Plan, reg: Registry, collect: bool,
                 bare_file: bool):
        self.path = path
        self.text = text
        self.plan = plan
        self.reg = reg
        self.collect = collect
        self.bare_file = bare_file  # a library file of core/util: its bare quarnel moves
        self.toks = lex(text)
        self.code = [t for t in self.toks if t.kind != "comment"]
        self.stack: list[Scope] = [Scope("ns", "", "")]
        self.edits: list[tuple[int, int, str]] = []
        self.left: list[str] = []

    # --- lookups -------------------------------------------------------------------------

    def cur_ns(self, new=False) -> str:
        for s in reversed(self.stack):
            if s.kind == "ns":
                return s.new if new else s.old
        return ""

    def _reg_ns(self, full: str, new: bool) -> bool:
        if new:
            if full in self.plan.moves:  # an old name that no longer exists
                return False
            return full in self.reg.ns or full in self.plan.rmoves or any(
                full == n or n.startswith(full + "::") for n in self.plan.moves.values())
        if full in self.plan.rmoves and full not in self.reg.ns:
            return False
        return full in self.reg.ns or full in self.plan.moves

    def levels(self, new=False, global_only=False):
        """The scopes lookup searches, innermost first: (namespace or None, scope or None).
        `namespace a::b {` opens b inside a, so its scope searches a::b, then a."""
        out = []
        stack = [self.stack[0]] if global_only else self.stack
        for k in range(len(stack) - 1, -1, -1):
            s = stack[k]
            if s.kind != "ns":
                out.append((None, s))
                continue
            name = s.new if new else s.old
            outer = ""
            for o in range(k - 1, -1, -1):
                if stack[o].kind == "ns":
                    outer = stack[o].new if new else stack[o].old
                    break
            parts = name.split("::") if name else []
            outer_len = len(outer.split("::")) if outer else 0
            first = True
            for n in range(len(parts), outer_len, -1):
                out.append(("::".join(parts[:n]), s if first else None))
                first = False
            if first:  # the global namespace, or an unnamed one
                out.append((name, s))
        # de-duplicate namespaces, keeping the innermost; the global one comes last
        seen, res = set(), []
        for ns, s in out:
            if ns is not None and ns != "" and ns in seen and s is None:
                continue
            if ns is not None:
                seen.add(ns)
            res.append((ns, s))
        return res

    def lookup_all(self, name: str, new=False, global_only=False):
        """Namespaces `name` may bind to as the first part of a nested name, innermost first:
        [(full, via_alias)]."""
        out = []
        for base, s in self.levels(new, global_only):
            if s is not None and name in s.aliases:
                out.append((s.aliases[name][1 if new else 0], True, False))
            if base is not None:
                full = f"{base}::{name}" if base else name
                if self._reg_ns(full, new):
                    out.append((full, False, False))
                elif full in self.reg.aliases:  # declared in some header: maybe not seen here
                    t = self.reg.aliases[full]
                    out.append((self.plan.renamed(t) if new else t, True, True))
            if s is not None:
                for d_old, d_new in s.dirs:
                    d = d_new if new else d_old
                    full = f"{d}::{name}"
                    if self._reg_ns(full, new):
                        out.append((full, False, False))
        return out

    def lookup(self, name: str, new=False, global_only=False):
        r = self.lookup_all(name, new, global_only)
        return r[0][:2] if r else (None, False)

    def spell(self, target: str, leading_global: bool = False) -> str:
        """The shortest suffix of `target` that binds to it from here after the rename."""
        parts = target.split("::")
        if leading_global:
            return target
        for k in range(1, len(parts) + 1):
            first_index = len(parts) - k
            want = "::".join(parts[:first_index + 1])
            r = self.lookup_all(parts[first_index], new=True)
            # an alias from a header binds only where that header is included
            if r and r[0][0] == want and not r[0][2]:
                return "::".join(parts[first_index:])
        return target

    def resolve_chain_text(self, names: list[str], global_only=False, new=False) -> str | None:
        if not names:
            return None
        f, _ = self.lookup(names[0], new=new, global_only=global_only)
        if f is None:
            if self.collect:  # the registry is still being built: take it as written
                f = names[0] if global_only or names[0] in ("std", "quarnel", "morvane",
                                                             "kelvex") else None
                if f is None:
                    base = self.cur_ns()
                    f = f"{base}::{names[0]}" if base else names[0]
            else:
                return None
        for n in names[1:]:
            f = f"{f}::{n}"
        return f

    # --- the walk ------------------------------------------------------------------------

    def at(self, i: int) -> Tok | None:
        return self.code[i] if 0 <= i < len(self.code) else None

    def txt(self, i: int) -> str:
        t = self.at(i)
        return t.text if t else ""

    def read_chain(self, i: int):
        """Identifiers a::b::c from index i: (names, [indices], index after)."""
        names, idx = [], []
        j = i
        while True:
            t = self.at(j)
            if t is None or t.kind != "id":
                break
            names.append(t.text)
            idx.append(j)
            if self.txt(j + 1) == "::" and self.at(j + 2) is not None and \
                    self.at(j + 2).kind == "id":
                j += 2
                if self.txt(j) == "inline":  # namespace a::inline b
                    j += 1
                continue
            j += 1
            break
        return names, idx, j

    def edit(self, tok: Tok, new_text: str):
        if tok.text != new_text:
            self.edits.append((tok.start, tok.end, new_text))

    def run(self):
        i = 0
        paren = 0
        stmt_start = True
        stmt_first = ""
        handled_until = -1
        n = len(self.code)
        while i < n:
            t = self.code[i]
            if t.pp:
                if t.kind == "id" and not self.collect and i > handled_until:
                    handled_until = max(handled_until, self.use(i))
                i += 1
                continue
            top = self.stack[-1]
            at_ns_level = top.kind == "ns" or top.enum_body
            if t.kind == "id" and t.text == "namespace" and self.txt(i - 1) != "using":
                i = self.namespace_decl(i)
                stmt_start = True
                continue
            if t.kind == "id" and t.text == "using" and self.txt(i + 1) == "namespace":
                names, idx, j = self.read_chain(i + 2)
                glob = False
                if self.txt(i + 2) == "::":
                    names, idx, j = self.read_chain(i + 3)
                    glob = True
                if names:
                    old = self.resolve_chain_text(names, glob)
                    if old:
                        self.stack[-1].dirs.append((old, self.plan.renamed(old)))
                    if not self.collect:
                        self.use(idx[0], ns_context=True)
                i = j
                continue
            if t.kind == "op":
                if t.text == "{":
                    enum_body = at_ns_level and self.is_enum_head(i)
                    self.stack.append(Scope("block", enum_body=enum_body))
                    paren = 0
                    stmt_start = True
                    stmt_first = ""
                elif t.text == "}":
                    self.close(i)
                    paren = 0
                    stmt_start = True
                    stmt_first = ""
                elif t.text == "(":
                    paren += 1
                elif t.text == ")":
                    paren = max(0, paren - 1)
                elif t.text == ";":
                    stmt_start = True
                    stmt_first = ""
                    i += 1
                    continue
                i += 1
                continue
            if stmt_start:
                stmt_first = t.text
                stmt_start = False
            if t.kind == "id":
                if self.collect:
                    if at_ns_level:
                        self.note_decl(i, paren, stmt_first)
                    if stmt_first == "using" and self.txt(i + 1) == ";":
                        self.stack[-1].decls.add(t.text)
                elif i > handled_until:
                    if stmt_first == "using" and self.txt(i - 1) == "using" and \
                            self.txt(i + 1) != "=":
                        self.note_using_decl(i)
                    handled_until = max(handled_until, self.use(i))
            i += 1

    def is_enum_head(self, i: int) -> bool:
        """Whether the brace at i opens an unscoped enum, whose enumerators are the
        namespace's names."""
        j = i - 1
        steps = 0
        while j >= 0 and steps < 12:
            x = self.txt(j)
            if x in (";", "{", "}", "(", ")", "="):
                return False
            if x == "enum":
                return self.txt(j + 1) not in ("class", "struct")
            j -= 1
            steps += 1
        return False

    def note_using_decl(self, i: int):
        names, _, _ = self.read_chain(i if self.txt(i) != "::" else i + 1)
        if names:
            self.stack[-1].decls.add(names[-1])

    def note_decl(self, i: int, paren: int, stmt_first: str):
        t = self.code[i]
        ns = self.cur_ns()
        name = t.text
        if name in KEYWORDS:
            return
        self.reg.mention(ns, name, self.path)
        if paren:
            return
        prev, nxt = self.txt(i - 1), self.txt(i + 1)
        if self.stack[-1].enum_body:
            if prev in ("{", ",") and nxt in ("=", ",", "}"):
                self.reg.declare(ns, name, self.path)
            return
        declared = False
        if prev in ("struct", "class", "union", "enum") and nxt in ("{", ";", ":", "final"):
            declared = True
        elif prev == "using" and nxt == "=":
            declared = True
        elif stmt_first in ("using", "typedef") and nxt == ";":
            declared = True
        elif prev != "::" and (self.at(i - 1) is not None and
                               (self.at(i - 1).kind == "id" and prev not in (
                                   "return", "namespace", "using", "goto", "case", "new",
                                   "delete", "throw", "co_return")
                                or prev in PREV_DECL_OK)):
            if nxt in ("(", "=", ";", "{", "[", ","):
                declared = True
        if declared:
            self.reg.declare(ns, name, self.path)

    def namespace_decl(self, i: int) -> int:
        """`namespace` at i: a definition, an alias or an unnamed namespace."""
        j = i + 1
        names, idx, k = self.read_chain(j)
        if self.txt(k) == "=":  # alias
            glob = self.txt(k + 1) == "::"
            tnames, tidx, e = self.read_chain(k + 2 if glob else k + 1)
            if names and tnames:
                old = self.resolve_chain_text(tnames, glob)
                if old:
                    full_alias = f"{self.cur_ns()}::{names[0]}" if self.cur_ns() else names[0]
                    if self.collect and self.path.endswith(HEADER_EXTS):
                        if self.stack[-1].kind == "ns":
                            self.reg.aliases[full_alias] = old
                            self.reg.declare(self.cur_ns(), names[0])
                    self.stack[-1].aliases[names[0]] = (old, self.plan.renamed(old))
                if not self.collect:
                    self.use(tidx[0], ns_context=True, leading_global=glob)
            return e
        if self.txt(k) != "{":
            return k
        base_old = self.cur_ns()
        base_new = self.cur_ns(new=True)
        if not names:  # unnamed: members are the enclosing namespace's
            self.stack.append(Scope("ns", base_old, base_new))
            return k + 1
        full_old = base_old
        for nm in names:
            full_old = f"{full_old}::{nm}" if full_old else nm
        close_rename = None
        full_new = self.plan.renamed(full_old)
        if self.bare_file and full_old == "quarnel" and base_old == "":
            # core/util's own declarations in bare quarnel move into its namespace
            full_new = "quarnel::util"
            if not self.collect:
                self.edit(self.code[idx[0]], "quarnel::util")
            close_rename = ("quarnel", "quarnel::util")
        elif not self.collect:
            # the first name whose namespace moves is spelled relative to what precedes it
            cur = base_old
            for nm, ti in zip(names, idx):
                prefix = cur
                cur = f"{cur}::{nm}" if cur else nm
                if cur in self.plan.moves:
                    new = self.plan.moves[cur]
                    pnew = self.plan.renamed(prefix) if prefix else ""
                    if pnew and new.startswith(pnew + "::"):
                        self.edit(self.code[ti], new[len(pnew) + 2:])
                    elif not pnew:
                        self.edit(self.code[ti], new)
                    close_rename = (full_old, full_new)
                    break
        if self.collect:
            self.reg.add_ns(full_new if self.bare_file and full_old == "quarnel" else full_old)
        scope = Scope("ns", full_old, full_new, rename_close=close_rename,
                      ns_count=len(names))
        if self.bare_file and full_old == "quarnel" and base_old == "":
            scope.old = "quarnel::util"  # what it declares is util's, not bare quarnel's
        self.stack.append(scope)
        return k + 1

    def close(self, i: int):
        if len(self.stack) <= 1:
            return
        s = self.stack.pop()
        if s.rename_close and not self.collect:
            tok = self.code[i]
            # the comment on the same line after the brace
            for c in self.toks:
                if c.start < tok.end:
                    continue
                if c.kind != "comment" or "\n" in self.text[tok.end:c.start]:
                    break
                m = re.fullmatch(r"//\s*namespace\s+([\w:]+)\s*", c.text)
                if m and m.group(1) == s.rename_close[0]:
                    ns_start = c.start + m.start(1)
                    self.edits.append((ns_start, ns_start + len(m.group(1)), s.rename_close[1]))
                break

    # --- uses ----------------------------------------------------------------------------

    def use(self, i: int, ns_context=False, leading_global=None) -> int:
        """An identifier at i that may start a qualified name. Returns the last index
        handled."""
        t = self.code[i]
        if t.kind != "id" or t.text in KEYWORDS:
            return i
        prev = self.txt(i - 1)
        if prev in (".", "->"):
            return i
        glob = False
        if prev == "::":
            pp = self.at(i - 2)
            if pp is not None and (pp.kind == "id" and pp.text not in KEYWORDS or
                                   pp.text in (">",)):
                return i  # the middle of a chain, handled from its start
            glob = True
        if leading_global is not None:
            glob = leading_global
        names, idx, after = self.read_chain(i)
        last = idx[-1]
        followed = self.txt(after) == "::"  # a chain ending in `::` then something else
        # an unqualified name core/util declared in bare quarnel
        if not glob and names[0] in self.plan.bare:
            self.bare_use(names[0], idx[0])
            return last
        scope_count = len(names) if (ns_context or followed) else len(names) - 1
        if scope_count == 0:
            return last
        f, via_alias = self.lookup(names[0], global_only=glob)
        if f is None:
            return last
        if f in self.plan.moves and not via_alias:
            self.first_moved(names, idx, ns_context or followed, glob)
            return last
        if self.plan.moved_root(f) is not None:
            return last  # through an alias of a moved namespace: the alias is rewritten
        if f not in self.plan.moves:
            # a competitor closer than a moved namespace of the same name?
            all_b = self.lookup_all(names[0], global_only=glob)
            later = [b for b, a, _ in all_b[1:] if b in self.plan.moves and not a]
            if later and len(names) > 1:
                self.ambiguous(names, idx, all_b, later[0], ns_context or followed)
                return last
        for pos in range(1, len(names)):
            nm = names[pos]
            if pos >= scope_count:
                if f == "quarnel" and nm in self.plan.bare:
                    pass
                else:
                    break
            if f == "quarnel" and nm in self.plan.bare:
                self.edit(self.code[idx[pos]],
                          self.plan.bare[nm][len("quarnel::"):] + "::" + nm)
                break
            cand = f"{f}::{nm}"
            if cand in self.plan.moves:
                new = self.plan.moves[cand]
                pnew = self.plan.renamed(f)
                if new.startswith(pnew + "::"):
                    self.edit(self.code[idx[pos]], new[len(pnew) + 2:])
                break
            if not self._reg_ns(cand, False):
                break
            f = cand
        return last

    def first_moved(self, names, idx, whole_is_ns, glob):
        old = self.lookup(names[0], global_only=glob)[0]
        new = self.plan.moves[old]
        self.edit(self.code[idx[0]], self.spell(new))

    def ambiguous(self, names, idx, all_b, moved, whole_is_ns):
        member = names[1]
        declared = self.reg.declared.get(moved, set()) | self.reg.declared.get(
            self.plan.moves[moved], set())
        closer = []
        for b, _, _ in all_b:
            if b == moved:
                break
            closer.append(b)
        clear = member in declared and not any(
            member in self.reg.mentioned.get(c, set()) for c in closer)
        tok = self.code[idx[0]]
        line = self.text.count("\n", 0, tok.start) + 1
        if clear:
            self.edit(tok, self.spell(self.plan.moves[moved]))
        elif not any(member in self.reg.declared.get(c, set()) for c in closer) and (
                member in declared or
                not any(member in self.reg.mentioned.get(c, set()) for c in closer)):
            # neither side clearly owns the member: left, and listed for a look
            self.left.append(f"{self.path}:{line}: {'::'.join(names[:2])} left as written: "
                             f"{', '.join(closer)} is closer than {moved}")

    def bare_use(self, name: str, i: int):
        """An unqualified IoError-like name: does lookup reach it through quarnel?"""
        if self.txt(i - 1) in ("struct", "class", "enum", "union"):
            return
        target = self.plan.bare[name]
        reached = False
        for ns, s in self.levels():
            if s is not None:
                if name in s.decls:
                    return
            if ns is not None:
                if ns in ("quarnel", target) or ns.startswith(target + "::"):
                    reached = True
                    break
                if self.reg.declares(ns, name, self.path):
                    return
            if s is not None:
                for d_old, _ in s.dirs:
                    if d_old in ("quarnel", target):
                        reached = True
                    elif self.reg.declares(d_old, name, self.path):
                        return
                if reached:
                    break
        if not reached:
            return
        # after the rename: is the target an enclosing namespace or nominated here?
        for ns, s in self.levels(new=True):
            if ns is not None and (ns == target or ns.startswith(target + "::")):
                return
            if s is not None and any(d_new == target for _, d_new in s.dirs):
                return
        self.edit(self.code[i], self.spell(target) + "::" + name)


# ---------------------------------------------------------------------------------------
# The tree


def tree_files(root: str) -> list[str]:
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True,
                             capture_output=True).stdout.decode()
        files = [f for f in out.split("\0") if f]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for d, subdirs, fs in os.walk(root):
            subdirs[:] = [s for s in subdirs if not s.startswith(("build", "."))]
            for f in fs:
                files.append(os.path.relpath(os.path.join(d, f), root))
    return sorted(f for f in files if f.endswith(EXTS) and os.path.isfile(os.path.join(root, f)))


def is_library_file(rel: str, module: str) -> bool:
    return rel.startswith((f"core/{module}/include/", f"core/{module}/src/"))


def discover(root: str, files: list[str]) -> Plan:
    moves: dict[str, str] = {}
    bare: dict[str, str] = {}
    for module, names in KNOWN_MOVES.items():
        for n in names:
            moves[f"quarnel::{n}"] = f"quarnel::{module}::{n}"
    for module, names in KNOWN_BARE.items():
        for n in names:
            bare[n] = f"quarnel::{module}"
    decl_re = re.compile(r"^\s*namespace\s+quarnel::(\w+)\b", re.M)
    for rel in files:
        for module in MODULES:
            if not is_library_file(rel, module):
                continue
            with open(os.path.join(root, rel), encoding="utf-8", errors="surrogateescape") as f:
                text = f.read()
            for m in decl_re.finditer(text):
                if m.group(1) not in MODULES:
                    moves.setdefault(f"quarnel::{m.group(1)}", f"quarnel::{module}::{m.group(1)}")
            if module == "util" and re.search(r"^\s*namespace\s+quarnel\s*\{", text, re.M):
                reg = Registry()
                w = Walker(rel, text, Plan({}, {}), reg, collect=True, bare_file=False)
                w.run()
                for name in reg.declared.get("quarnel", set()):
                    if name not in MODULES and name not in [k.split("::")[1] for k in moves]:
                        bare.setdefault(name, f"quarnel::{module}")
    return Plan(moves, bare)


def comment_edits(text: str, toks: list[Tok], plan: Plan) -> list[tuple[int, int, str]]:
    """Fully qualified old names in comments become the new names."""
    shorts = sorted({k.split("::", 1)[1] for k in plan.moves} | set(plan.bare), key=len,
                    reverse=True)
    rx = re.compile(r"(?<![\w:])(::)?quarnel::(" + "|".join(map(re.escape, shorts)) + r")\b")
    out = []
    for t in toks:
        if t.kind != "comment":
            continue
        for m in rx.finditer(t.text):
            short = m.group(2)
            if f"quarnel::{short}" in plan.moves:
                new = plan.moves[f"quarnel::{short}"]
            else:
                new = plan.bare[short] + "::" + short
            s = t.start + m.start(2) - len("quarnel::")
            out.append((s, t.start + m.end(2), new))
    return out


def apply(text: str, edits) -> str:
    edits = sorted(set(edits), key=lambda e: e[0], reverse=True)
    last = len(text) + 1
    for s, e, r in edits:
        if e > last:  # overlapping: keep the first
            continue
        text = text[:s] + r + text[e:]
        last = s
    return text


def fix_layers(root: str, dry: bool) -> bool:
    path = os.path.join(root, "layering", "layers.txt")
    if not os.path.exists(path):
        return False
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    gone = re.compile(r"allow namespace core/(" + "|".join(MODULES) + r"):")
    keep = []
    for k, ln in enumerate(lines):
        if gone.match(ln):
            continue
        # the comment heading the removed lines goes with them when nothing it heads is left
        if ln.startswith("#") and k + 1 < len(lines) and gone.match(lines[k + 1]):
            rest = [x for x in lines[k + 1:] if not gone.match(x)]
            if not (rest and rest[0].startswith("allow namespace core/")):
                continue
        keep.append(ln)
    if keep == lines:
        return False
    if not dry:
        with open(path, "w", encoding="utf-8") as f:
            f.writelines(keep)
    return True


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--root", default=".")
    ap.add_argument("--no-format", action="store_true")
    ap.add_argument("--dry-run", action="store_true")
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    files = tree_files(root)
    plan = discover(root, files)
    if args.verbose:
        for old, new in sorted(plan.moves.items()):
            print(f"move {old} -> {new}", file=sys.stderr)
        for name, new in sorted(plan.bare.items()):
            print(f"move quarnel::{name} -> {new}::{name}", file=sys.stderr)
    texts = {}
    for rel in files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="surrogateescape") as f:
            texts[rel] = f.read()

    reg = Registry()
    for rel in files:
        w = Walker(rel, texts[rel], plan, reg, collect=True,
                   bare_file=is_library_file(rel, "util"))
        w.run()
    # names declared under an old name are the new name's too, and the other way round
    for old, new in plan.moves.items():
        for d in (reg.declared, reg.mentioned):
            both = d.get(old, set()) | d.get(new, set())
            d[old] = both
            d[new] = set(both)

    changed = []
    left = []
    for rel in files:
        text = texts[rel]
        w = Walker(rel, text, plan, reg, collect=False, bare_file=is_library_file(rel, "util"))
        w.run()
        edits = w.edits + comment_edits(text, w.toks, plan)
        left += w.left
        if not edits:
            continue
        out = apply(text, edits)
        if out != text:
            changed.append(rel)
            if args.verbose:
                print(f"{rel}: {len(edits)} edits", file=sys.stderr)
            if not args.dry_run:
                with open(os.path.join(root, rel), "w", encoding="utf-8",
                          errors="surrogateescape") as f:
                    f.write(out)
    layers = fix_layers(root, args.dry_run)
    if changed and not args.no_format and not args.dry_run:
        for k in range(0, len(changed), 100):
            subprocess.run(["clang-format", "-i", "--style=file"] +
                           [os.path.join(root, c) for c in changed[k:k + 100]], check=True,
                           cwd=root)
    for ln in left:
        print("left: " + ln, file=sys.stderr)
    print(f"{len(changed)} files rewritten, {len(left)} uses left as written"
          f"{', layers.txt updated' if layers else ''}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
