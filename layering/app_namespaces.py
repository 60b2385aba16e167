#!/usr/bin/env python3
"""Put each of the app's libraries in the namespace named after its folder.

    namespace quarnel::app {            -> namespace quarnel::app::<folder> {
    CoreApi& core;  (in app/model)      -> core_api::CoreApi& core;
    class DocumentModel;  (in app/gtk)  -> namespace quarnel::app::model { class DocumentModel; }

Usage: app_namespaces.py [ROOT] [--dry] [--verbose]

A one-off rewrite. Every app file (and every bench file that includes an app header) is
lexed and walked with a stack of scopes. A first pass records what each module declares at
each level of quarnel::app (types, aliases, functions, variables, enumerators of unscoped
enums, nested namespaces; forward declarations apart), and the names each file declares
anywhere else (members, parameters, locals, template parameters, using-declarations). A
second pass rewrites: a namespace opened as quarnel::app[::x] gets the module put in; a use
of a name that lookup found through the shared quarnel::app and that another module
declares is qualified with that module (`settings::DefaultsStore`, or `model::testing::X`
from a nested namespace), the module chosen by what the file includes when several declare
it; `app::X` and `quarnel::app::X` get the module in the middle; `using namespace
quarnel::app::x` names the module(s) whose x the file uses, and a file that says `using
namespace quarnel::app;` gets its own module's directive beside it. Names the file itself
declares, or its module declares too, are left alone (argument-dependent lookup still finds
the other module's overloads). A forward declaration of another module's type moves into
that module's namespace, before the block it stood in. quarnel::app::bindings and
quarnel::app::bindings_test, which the bindings' generator writes, stay as they are, and so
do the generated files. A few uses the walk cannot see right are fixed by name at the end;
then clang-format runs over the changed files, and the layering test learns to check the
app's namespaces.
"""

import collections
import os
import re
import subprocess
import sys
from dataclasses import dataclass, field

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


ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("--") else ".")
DRY = "--dry" in sys.argv
APP = os.path.join(ROOT, "app")
MODULES = sorted(d for d in os.listdir(APP) if os.path.exists(os.path.join(APP, d, "CMakeLists.txt")))
NOT_CALL_PREV = {"return", "co_return", "throw", "else", "case", "co_await", "new", "delete",
                 "not", "and", "or", "do", "co_yield"}


def all_files():
    out = []
    for m in MODULES:
        for dp, dn, fn in os.walk(os.path.join(APP, m)):
            for f in fn:
                if f.endswith(EXTS):
                    out.append((os.path.join(dp, f), m))
    for dp, dn, fn in os.walk(os.path.join(ROOT, "bench")):
        for f in fn:
            if f.endswith(EXTS):
                p = os.path.join(dp, f)
                if "quarnel/app/" in open(p, encoding="utf-8", errors="replace").read():
                    out.append((p, None))
    return out


FILES = [(p, m) for p, m in all_files() if "/generated/" not in p]
MOD = dict(FILES)
TEXT = {p: open(p, encoding="utf-8").read() for p, _ in FILES}
TOKS = {p: [t for t in lex(TEXT[p]) if t.kind != "comment"] for p in TEXT}
COMMENTS = {p: [t for t in lex(TEXT[p]) if t.kind == "comment"] for p in TEXT}
HEADERS = {}
for p, m in FILES:
    if m and "/include/" in p:
        HEADERS[p.split("/include/", 1)[1]] = p
INC_RE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def includes(p):
    out = []
    for q, h in INC_RE.findall(TEXT[p]):
        beside = os.path.normpath(os.path.join(os.path.dirname(p), h))
        if q == '"' and beside in TEXT:
            out.append(beside)
        elif h in HEADERS:
            out.append(HEADERS[h])
    return out


_closure = {}


def closure(p):
    if p in _closure:
        return _closure[p]
    seen = set()
    todo = [p]
    while todo:
        x = todo.pop()
        if x in seen:
            continue
        seen.add(x)
        todo.extend(includes(x))
    _closure[p] = seen
    return seen


# ----------------------------------------------------------------------------------------
# Scopes and declarations

@dataclass
class Scope:
    kind: str  # ns, class, block, enum, extern
    full: tuple = ()  # namespace path (ns scopes)
    anon: bool = False
    count: int = 1
    name: str = ""


EXEMPT = ("bindings", "bindings_test")


def eff_module(m, full):
    if full[:2] == ("quarnel", "app") and full[2:3] and full[2] in EXEMPT:
        return "@" + full[2]
    return m


def norm_path(m, full):
    """The app-relative path of a namespace (None outside quarnel::app), module prefix off."""
    if full[:2] != ("quarnel", "app"):
        return None
    if full[2:3] and full[2] in EXEMPT:
        return full[3:]
    p = full[2:]
    if m and p[:1] == (m,):
        p = p[1:]
    return p


class Walker:
    def __init__(self, path, collect):
        self.path = path
        self.m = MOD[path]
        self.t = TOKS[path]
        self.collect = collect
        self.stack = [Scope("ns", ())]
        self.decls = []  # (path, name, kind)
        self.locals = set()  # names declared not at an app namespace's own level
        self.local_types = set()
        self.edits = []  # (start, end, text)
        self.using_app = []  # stack depth where `using namespace quarnel::app` holds
        self.fwd = []  # (tok index first, tok index last, path, name, keyword)
        self.ns_opens = []  # (tok index of `namespace`, path, close brace index later)
        self.dir_visible = set()  # (module, path) made visible by using-directives

    def txt(self, i):
        return self.t[i].text if 0 <= i < len(self.t) else ""

    def cur(self):
        return self.stack[-1]

    def ns_full(self):
        for s in reversed(self.stack):
            if s.kind == "ns":
                return s.full
        return ()

    def em(self):
        return eff_module(self.m, self.ns_full())

    def app_path(self):
        """Path inside quarnel::app of the innermost namespace, None if not in the app or in
        an unnamed namespace's or class's own level does not count."""
        return norm_path(self.m, self.ns_full())

    def at_ns_level(self):
        s = self.cur()
        return s.kind == "ns" and not any(x.anon for x in self.stack)

    def declare(self, name, kind, i=None):
        if name in KEYWORDS:
            return
        p = self.app_path()
        if p is not None and self.at_ns_level():
            self.decls.append((p, name, kind, self.em()))
        else:
            self.locals.add(name)
            if kind in ("type", "ns", "alias"):
                self.local_types.add(name)

    def skip_template_params(self, i):
        # i at '<' after template: declare template parameter names as locals
        depth = 0
        j = i
        while j < len(self.t):
            x = self.txt(j)
            if x == "<":
                depth += 1
            elif x == ">":
                depth -= 1
                if depth == 0:
                    return j
            elif x == ">>":
                depth -= 2
                if depth <= 0:
                    return j
            elif x in ("typename", "class") and self.t[j + 1].kind == "id" and self.txt(j + 2) in (",", ">", "=", "..."):
                self.locals.add(self.txt(j + 1))
                self.local_types.add(self.txt(j + 1))
            elif x == "..." and self.t[j + 1].kind == "id":
                self.locals.add(self.txt(j + 1))
                self.local_types.add(self.txt(j + 1))
            j += 1
        return j

    def run(self):
        t = self.t
        i = 0
        n = len(t)
        stmt_start = 0
        paren = 0
        pending = None  # the scope the next '{' opens
        while i < n:
            tok = t[i]
            x = tok.text
            if tok.pp:
                i += 1
                continue
            if x == "namespace":
                i = self.namespace_decl(i)
                stmt_start = i
                continue
            if x == "template" and self.txt(i + 1) == "<":
                i = self.skip_template_params(i + 1) + 1
                continue
            if x in (",", ")", "=", "[") and paren >= 1 and t[i - 1].kind == "id" and (
                    (t[i - 2].kind == "id" and self.txt(i - 2) not in NOT_CALL_PREV) or self.txt(i - 2) in (">", "*", "&", "&&")):
                self.locals.add(self.txt(i - 1))
            if x == "using" and self.txt(i + 1) != "namespace" and not (t[i + 1].kind == "id" and self.txt(i + 2) == "="):
                k = i + 1
                while k < n and self.txt(k) != ";":
                    k += 1
                if t[k - 1].kind == "id" and self.txt(k - 2) == "::":
                    self.locals.add(self.txt(k - 1))
                    self.local_types.add(self.txt(k - 1))
            if x == "[" and (self.txt(i - 1) == "auto" or (self.txt(i - 2) == "auto" and self.txt(i - 1) in ("&", "&&"))):
                k = i + 1
                while k < n and self.txt(k) != "]":
                    if t[k].kind == "id":
                        self.locals.add(self.txt(k))
                    k += 1
            if x == "using" and self.txt(i + 1) == "namespace":
                self.using_directive(i)
            elif x == "using" and t[i + 1].kind == "id" and self.txt(i + 2) == "=":
                self.declare(self.txt(i + 1), "alias")
            if x in ("class", "struct", "union", "enum") and self.txt(i - 1) not in ("friend", "enum") and paren == 0:
                j = i + 1
                if x == "enum" and self.txt(j) in ("class", "struct"):
                    j += 1
                while self.txt(j) in ("[", "alignas") or self.txt(j).startswith("[["):
                    j += 1
                # skip attributes [[...]]
                if t[j].kind == "id" and self.txt(j - 1) != "<":
                    name = self.txt(j)
                    k = j + 1
                    if self.txt(k) == "final":
                        k += 1
                    nxt = self.txt(k)
                    if nxt in ("{", ":"):
                        # a definition; find its '{'
                        q = k
                        while q < n and self.txt(q) not in ("{", ";"):
                            q += 1
                        if self.txt(q) == "{":
                            if self.txt(i - 1) not in ("(", ",", "<") :
                                self.declare(name, "type")
                                kind = "enum" if x == "enum" else "class"
                                scoped = x == "enum" and self.txt(i + 1) in ("class", "struct")
                                pending = (q, Scope(kind, name=name if not (x == "enum" and not scoped) else ""))
                    elif nxt == ";" and stmt_start == i or (nxt == ";" and self.txt(i - 1) in (";", "{", "}")):
                        if self.at_ns_level() and self.app_path() is not None and x != "enum":
                            self.fwd.append((i, k, self.app_path(), name, x))
                            self.decls.append((self.app_path(), name, "fwd", self.em()))
                        elif not self.at_ns_level():
                            self.locals.add(name)
                            self.local_types.add(name)
            if x == "(" or x == "[":
                if x == "(" and paren == 0 and t[i - 1].kind == "id" and self.txt(i - 2) not in ("::", ".", "->"):
                    name = self.txt(i - 1)
                    prev = self.txt(i - 2)
                    if (t[i - 2].kind == "id" and prev not in NOT_CALL_PREV) or prev in (">", "*", "&", "&&"):
                        if self.cur().kind in ("ns",):
                            self.declare(name, "func")
                        else:
                            self.locals.add(name)
                paren += 1
            elif x == ")" or x == "]":
                paren = max(0, paren - 1)
            elif x in ("=", ";", "{", ",", ":") and paren == 0 and i > 0 and t[i - 1].kind == "id":
                prev = self.txt(i - 2)
                name = self.txt(i - 1)
                if (t[i - 2].kind == "id" and prev not in NOT_CALL_PREV and prev not in ("class", "struct", "enum", "union", "using", "namespace", "goto", "public", "private", "protected")) or prev in (">", "*", "&", "&&"):
                    if self.cur().kind == "ns" and x != ":":
                        self.declare(name, "var")
                    elif self.cur().kind != "ns":
                        self.locals.add(name)
            if self.cur().kind == "enum" and t[i].kind == "id" and self.txt(i - 1) in ("{", ",") :
                # an enumerator; unscoped ones land in the enclosing namespace
                s = self.cur()
                if s.name == "" and len(self.stack) >= 2 and self.stack[-2].kind == "ns":
                    self.stack.pop()
                    self.declare(x, "var")
                    self.stack.append(s)
            if x == "{":
                if pending and pending[0] == i:
                    self.stack.append(pending[1])
                    pending = None
                elif self.txt(i - 1) == '"C"' or (self.txt(i - 2) == "extern"):
                    self.stack.append(Scope("extern"))
                else:
                    self.stack.append(Scope("block"))
                stmt_start = i + 1
                self.saved_paren = getattr(self, "saved_paren", []) + [paren]
                paren = 0
            elif x == "}":
                self.close(i)
                sp = getattr(self, "saved_paren", [])
                paren = sp.pop() if sp else 0
                self.saved_paren = sp
                stmt_start = i + 1
            elif x == ";" and paren == 0:
                stmt_start = i + 1
            if not self.collect and tok.kind == "id" and x not in KEYWORDS:
                i = self.use(i)
                continue
            i += 1

    def close(self, i):
        if len(self.stack) <= 1:
            return
        s = self.stack.pop()
        if s.kind == "ns":
            for _ in range(s.count - 1):
                self.stack.pop()
            if hasattr(s, "open_i"):
                self.ns_opens.append((s.open_i, i, s))
        while self.using_app and self.using_app[-1] > len(self.stack):
            self.using_app.pop()

    def namespace_decl(self, i):
        t = self.t
        j = i + 1
        names = []
        while t[j].kind == "id" and self.txt(j) != "inline":
            names.append(j)
            if self.txt(j + 1) == "::":
                j += 2
            else:
                j += 1
                break
        if self.txt(j) == "=":
            # alias: name = chain;
            alias = self.txt(names[0])
            self.declare(alias, "ns")
            k = j + 1
            if not self.collect:
                self.use(k, ns_ctx=True)
            while self.txt(k) != ";":
                k += 1
            return k + 1
        if self.txt(j) != "{":
            return j
        base = self.ns_full()
        if not names:
            self.stack.append(Scope("ns", base, anon=True, count=1))
            return j + 1
        parts = tuple(self.txt(k) for k in names)
        full = base + parts
        # rewrite `namespace quarnel::app[::X]` to put the module in
        if not self.collect and self.m and full[:2] == ("quarnel", "app") and len(base) < 2 <= len(full):
            if full[2:3] != (self.m,) and not (full[2:3] and full[2] in EXEMPT):
                app_tok = names[1 - len(base)]
                self.edits.append((t[app_tok].start, t[app_tok].end, "app::" + self.m))
        if len(full) > len(base) + 0 and len(parts) >= 1:
            p = norm_path(self.m, full)
            if p and self.at_ns_level():
                # a nested namespace declared at its parent's level
                for k in range(len(p)):
                    pp = norm_path(self.m, full[:len(full) - len(p) + k])
                    if pp is not None:
                        self.decls.append((pp, p[k], "ns", eff_module(self.m, full[:len(full) - len(p) + k])))
        s = Scope("ns", full, count=len(parts))
        s.open_i = i
        for k in range(len(parts) - 1):
            self.stack.append(Scope("ns", base + parts[:k + 1]))
        self.stack.append(s)
        return j + 1

    def using_directive(self, i):
        # using namespace a::b::c;
        j = i + 2
        chain = []
        lead = False
        if self.txt(j) == "::":
            lead = True
            j += 1
        while self.t[j].kind == "id":
            chain.append(self.txt(j))
            if self.txt(j + 1) == "::":
                j += 2
            else:
                break
        if tuple(chain) == ("quarnel", "app"):
            self.using_app.append(len(self.stack))
            if not self.collect and self.m:
                semi = j + 1
                self.edits.append((self.t[semi].end, self.t[semi].end, "\nusing namespace quarnel::app::%s;" % self.m))
        elif tuple(chain[:2]) == ("quarnel", "app") and len(chain) > 2:
            sub = chain[2]
            if sub in MODULES:
                self.dir_visible.add((sub, tuple(chain[3:])))
            elif sub not in EXEMPT:
                cands = sorted(d for d in DECL.get(((), sub), {}) if d and not d.startswith("@"))
                if len(cands) > 1:
                    vis = [d for d in cands if any(f in closure(self.path) for f in DECL_FILES.get((d, (), sub), ()))]
                    cands = vis or cands
                if len(cands) > 1:
                    ids = {t.text for t in self.t if t.kind == "id"}
                    cands = [d for d in cands if ids & NAMES.get((d, tuple(chain[2:])), set())]
                for d in cands:
                    self.dir_visible.add((d, tuple(chain[2:])))
                if not self.collect and cands:
                    app_tok = j - 2 * (len(chain) - 2)
                    assert self.txt(app_tok) == "app", (self.path, self.txt(app_tok))
                    semi = j + 1
                    stmt = TEXT[self.path][self.t[i].start:self.t[semi].end]
                    self.edits.append((self.t[app_tok].start, self.t[app_tok].end, "app::" + cands[0]))
                    for d in cands[1:]:
                        self.edits.append((self.t[semi].end, self.t[semi].end, "\n" + stmt.replace("quarnel::app::", "quarnel::app::%s::" % d, 1)))
                if not cands:
                    AMBIG.append("%s: using %s" % (self.path, "::".join(chain)))

    # ------------------------------------------------------------------------------------
    def owner_of_ns(self, path, name, nxt):
        """The module declaring name at path (a namespace or anything), nxt: the names after."""
        cands = [d for d in DECL.get((path, name), {}) if d is not None]
        if nxt:
            sub = path + (name,)
            c2 = [d for d in cands if nxt[0] in NAMES.get((d, sub), ())]
            if c2:
                cands = c2
        cands = sorted(set(cands))
        if len(cands) == 1:
            return cands[0]
        if len(cands) > 1:
            vis = [d for d in cands if any(f in closure(self.path) for f in DECL_FILES.get((d, path, name), ()))]
            if len(vis) == 1:
                return vis[0]
            AMBIG.append("%s: %s::%s in %s" % (self.path, "::".join(path), name, cands))
        return None

    def read_chain(self, i):
        names = [i]
        j = i
        while self.txt(j + 1) == "::" and j + 2 < len(self.t) and self.t[j + 2].kind == "id":
            j += 2
            names.append(j)
        return names

    def use(self, i, ns_ctx=False):
        t = self.t
        prev = self.txt(i - 1)
        if prev == "." or (prev == "->" and not (
                self.txt(i - 2) in (")", "const", "noexcept", "mutable") and KINDS.get(t[i].text, {"x"}) <= {"type", "alias"})):
            return i + 1
        chain = self.read_chain(i)
        texts = [self.txt(k) for k in chain]
        end = chain[-1] + 1
        if prev == "::":
            return end
        # qualified uses through app
        for k, name in enumerate(texts):
            if name == "app" and (k == 0 or (k == 1 and texts[0] == "quarnel")):
                if k + 1 < len(texts):
                    c1 = texts[k + 1]
                    if c1 in MODULES or c1 in EXEMPT:
                        return end
                    d = self.owner_of_ns((), c1, texts[k + 2:k + 3])
                    if d:
                        self.edits.append((t[chain[k]].start, t[chain[k]].end, "app::" + d))
                    else:
                        MISSED.append("%s:%d: %s" % (self.path, self.line(i), "::".join(texts)))
                return end
        if texts[0] in ("quarnel", "std"):
            return end
        if self.cur().kind == "enum" and prev in ("{", ","):
            return end
        if prev == "(" and self.txt(i - 2).startswith(("TEST", "TYPED_TEST", "INSTANTIATE_TEST")):
            return end
        if prev == "," and self.txt(i - 3) == "(" and self.txt(i - 4).startswith(("TEST", "TYPED_TEST")):
            return end
        name = texts[0]
        if self.txt(i - 1) in ("class", "struct", "enum", "union", "namespace", "goto", "concept"):
            return end
        if self.txt(end) == ":" and self.txt(i - 1) in (";", "{", "}"):
            return end  # label
        kinds = KINDS.get(name)
        if not kinds:
            return end
        if len(texts) == 1:
            only_func = kinds <= {"func"}
            if kinds & {"func", "var"} and not kinds & {"type", "alias", "ns"}:
                if name in self.all_locals():
                    return end
                if only_func:
                    pv = self.txt(i - 1)
                    if (t[i - 1].kind == "id" and pv not in NOT_CALL_PREV) or pv in (">", "~"):
                        return end
                    if pv in ("&", "*", "&&") and (t[i - 2].kind == "id" or self.txt(i - 2) == ">"):
                        return end
            else:
                if name in self.all_local_types():
                    return end
        else:
            if name in self.all_local_types():
                return end
        for d, path in self.dir_visible:
            if name in NAMES.get((d, path), ()):
                return end
        ap = self.app_path()
        if ap is not None:
            paths = [ap[:k] for k in range(len(ap), -1, -1)]
            prefix = ""
        elif self.using_app:
            paths = [()]
            prefix = ""
        else:
            return end
        me = self.em()
        for path in paths:
            okk = (lambda k: k != "ns") if len(texts) == 1 and not ns_ctx else (lambda k: k in ("ns", "type", "alias"))
            own = me is not None and name in NAMES.get((me, path), ()) and okk(KIND_AT.get((me, path, name)))
            cands = [d for d, k in DECL.get((path, name), {}).items() if d is not None and d != me and not d.startswith("@") and okk(k)]
            if not own and not cands:
                continue
            if own and len(texts) > 1 and KIND_AT.get((me, path, name)) == "ns":
                # a namespace M shares with others: decide by the member named
                if texts[1] in NAMES.get((me, path + (name,)), ()):
                    return end
                c2 = [d for d in cands if texts[1] in NAMES.get((d, path + (name,)), ())]
                if len(c2) == 1:
                    self.qualify(i, c2[0], path)
                elif c2:
                    AMBIG.append("%s:%d: %s %s" % (self.path, self.line(i), "::".join(texts), c2))
                return end
            if own:
                return end
            if len(texts) > 1 and len(cands) > 1:
                c2 = [d for d in cands if texts[1] in NAMES.get((d, path + (name,)), ())]
                if c2:
                    cands = c2
            if len(cands) > 1:
                vis = [d for d in cands if any(f in closure(self.path) for f in DECL_FILES.get((d, path, name), ()))]
                if vis:
                    cands = vis
            if len(cands) == 1:
                self.qualify(i, cands[0], path)
            else:
                AMBIG.append("%s:%d: %s %s" % (self.path, self.line(i), "::".join(texts), cands))
            return end
        return end

    def qualify(self, i, d, path):
        q = d.lstrip("@") + "::" + "".join(p + "::" for p in path)
        if self.m and d in NS_NAMES_OF.get(self.m, ()):
            q = "app::" + q
        tok = self.t[i]
        self.edits.append((tok.start, tok.start, q))
        QUALIFIED[0] += 1

    def local_alias_app(self):
        return "app" in LOCALS_OF_FILE.get(self.path, ()) or self.using_app

    def all_locals(self):
        s = set()
        for f in closure(self.path):
            if MOD.get(f) == self.m or f == self.path:
                s |= LOCALS_OF_FILE.get(f, set())
        return s

    def all_local_types(self):
        s = set()
        for f in closure(self.path):
            if MOD.get(f) == self.m or f == self.path:
                s |= LOCAL_TYPES_OF_FILE.get(f, set())
        return s

    def line(self, i):
        return TEXT[self.path].count("\n", 0, self.t[i].start) + 1


# ----------------------------------------------------------------------------------------
DECL = collections.defaultdict(dict)  # (path, name) -> {module: kind}
DECL_FILES = collections.defaultdict(set)  # (module, path, name) -> files
NAMES = collections.defaultdict(set)  # (module, path) -> names (non-forward)
KIND_AT = {}
KINDS = collections.defaultdict(set)
LOCALS_OF_FILE = {}
LOCAL_TYPES_OF_FILE = {}
NS_NAMES_OF = collections.defaultdict(set)  # module -> namespace names it declares anywhere
AMBIG = []
MISSED = []
QUALIFIED = [0]
FWD_DEFS = collections.defaultdict(set)

walkers = {}
for p, m in FILES:
    w = Walker(p, True)
    w.run()
    walkers[p] = w
    LOCALS_OF_FILE[p] = w.locals
    LOCAL_TYPES_OF_FILE[p] = w.local_types
    for path, name, kind, m in w.decls:
        if m is None:
            continue
        if kind == "ns":
            NS_NAMES_OF[m].add(name)
        if kind == "fwd":
            FWD_DEFS[(m, path, name)].add(p)
            continue
        DECL[(path, name)][m] = kind
        DECL_FILES[(m, path, name)].add(p)
        NAMES[(m, path)].add(name)
        KIND_AT[(m, path, name)] = kind
        KINDS[name].add(kind)

if "--decls" in sys.argv:
    for (path, name), ms in sorted(DECL.items()):
        if len(ms) > 1:
            print("DUP", "::".join(path + (name,)), ms)
    sys.exit(0)


def apply(text, edits):
    edits = sorted(set(edits), key=lambda e: (e[0], e[1]))
    out = []
    pos = 0
    for s, e, new in edits:
        if s < pos:
            print("overlap", s, e, new, file=sys.stderr)
            continue
        out.append(text[pos:s])
        out.append(new)
        pos = e
    out.append(text[pos:])
    return "".join(out)


changed = []
for p, m in FILES:
    w = Walker(p, False)
    w.run()
    text = TEXT[p]
    edits = list(w.edits)
    # forward declarations of other modules' types
    moves = collections.defaultdict(list)  # ns open index -> [(module, path, line)]
    for first, last, path, name, kw in w.fwd:
        if m is None:
            continue
        if name in NAMES.get((m, path), ()):
            continue
        owners = [d for d in DECL.get((path, name), {}) if d != m and DECL[(path, name)][d] == "type"]
        if len(owners) != 1:
            if owners:
                AMBIG.append("%s: forward %s %s" % (p, name, owners))
            continue
        s = text.rfind("\n", 0, w.t[first].start) + 1
        e = text.find("\n", w.t[last].end) + 1
        edits.append((s, e, ""))
        # the namespace block it sits in
        for oi, ci, sc in sorted(w.ns_opens, key=lambda x: w.t[x[0]].start):
            if w.t[oi].start < w.t[first].start < w.t[ci].start:
                moves[oi].append((owners[0], path, "%s %s;" % (kw, name), ci))
                break
    for oi, items in moves.items():
        by = collections.defaultdict(list)
        for d, path, decl, ci in items:
            by[(d, path)].append(decl)
        block = ""
        for (d, path), decls in sorted(by.items()):
            ns = "quarnel::app::" + "::".join((d,) + path)
            block += "namespace %s {\n%s\n}  // namespace %s\n\n" % (ns, "\n".join(decls), ns)
        s = text.rfind("\n", 0, w.t[oi].start) + 1
        edits.append((s, s, block))
    # closing comments of the renamed namespaces
    if m:
        for c in COMMENTS[p]:
            mm = re.fullmatch(r"//\s*namespace quarnel::app(::\w+)*\s*", c.text)
            if mm and not re.match(r"//\s*namespace quarnel::app::(%s)\b" % "|".join(EXEMPT), c.text):
                rest = c.text.split("quarnel::app", 1)[1].strip()
                if not rest.startswith("::" + m) or (rest[2 + len(m):2 + len(m) + 1] not in ("", ":")):
                    edits.append((c.start, c.end, "// namespace quarnel::app::" + m + rest))
    new = apply(text, edits)
    new = re.sub(r"\n\n?namespace \w+ \{\n+\}(  // namespace \w+)?\n", "\n", new)
    if new != text:
        changed.append(p)
        if not DRY:
            open(p, "w", encoding="utf-8").write(new)

print("qualified", QUALIFIED[0], "files", len(changed), file=sys.stderr)
if "--verbose" in sys.argv:
    print("\n".join(AMBIG + MISSED), file=sys.stderr)


def layering():
    p = os.path.join(ROOT, "layering/layering_test.cpp")
    s = open(p).read()
    reps = [
        ("""// library named after it; each namespace of the core belongs to one library, and each
// library of the core, the engine and the converter declares its folder's namespace only.""",
         """// library named after it; each namespace of the core belongs to one library, and each
// library of the core, the engine, the converter and the app declares its folder's namespace
// only."""),
        ("""const std::regex kNamespace(R"(^\\s*namespace\\s+((quarnel|morvane|kelvex)(::[A-Za-z_0-9]+)?)\\b)");""",
         """// The app's namespaces sit one level deeper, in quarnel::app.
const std::regex kNamespace(
    R"(^\\s*namespace\\s+((quarnel::app|quarnel|morvane|kelvex)(::[A-Za-z_0-9]+)?)\\b)");"""),
        ("""// engine's or the converter's. The export's folder is named by a keyword, which no namespace
// can be; it takes the plural. The C boundary and the app are held to no such name.""",
         """// engine's, the converter's or the app's. The export's folder is named by a keyword, which no
// namespace can be; it takes the plural. The C boundary is held to no such name."""),
        ("""  if (part == "latex-math") return "kelvex::" + name;
  return std::nullopt;""", """  if (part == "latex-math") return "kelvex::" + name;
  if (part == "app") return "quarnel::app::" + name;
  return std::nullopt;"""),
        ("""// A namespace of the core is declared by one library only, and a library of the core, the
// engine or the converter declares its folder's namespace (and namespaces nested in it), so
// that a name says where its code is.""",
         """// A namespace of the core is declared by one library only, and a library of the core, the
// engine, the converter or the app declares its folder's namespace (and namespaces nested in
// it), so that a name says where its code is."""),
    ]
    for old, new in reps:
        if old in s:
            s = s.replace(old, new)
    open(p, "w").write(s)
    p = os.path.join(ROOT, "layering/layers.txt")
    s = open(p).read()
    line = "allow namespace app/core_bindings: quarnel::app::bindings"
    if line not in s:
        s += ("# The bindings' generator, beside the core's interface, writes the generated bindings and\n"
              "# the codecs they specialise for their types into quarnel::app::bindings, and a\n"
              "# specialisation is declared in its template's namespace, so the frame declares it too.\n"
              + line + "\n")
    open(p, "w").write(s)


if not DRY:
    FIX = True
    R = ROOT + "/"
    def sub(path, pat, rep, count_expected=None):
        p = R + path
        s = open(p).read()
        n = len(re.findall(pat, s))
        if count_expected is not None and n != count_expected:
            print("FIXUP MISMATCH", path, pat, n)
        s = re.sub(pat, rep, s)
        open(p, "w").write(s)
    # parameters named `seconds` elsewhere in the module hide runtime::seconds from the script
    sub("app/files/src/directory_watcher.cpp", r"(?<![:\w])seconds\((latency_s|s)\)", r"runtime::seconds(\1)", 2)
    sub("app/files/tests/watcher_test.cpp", r"(?<![:\w])seconds\(0\.2\)", r"runtime::seconds(0.2)", 1)
    # the port's Snapshot is the one PreviewPageView declares
    for f in ("app/gtk/src/preview_port.hpp", "app/gtk/src/preview_port.cpp"):
        sub(f, r"core_api::Snapshot\b", "Snapshot")
    # the shared testing namespace brought the chrono literals in
    sub("app/gtk/tests/folder_review_tabs_display_test.cpp", r"(namespace quarnel::app::gtk::testing \{\nnamespace \{\n)", r"\1\nusing namespace std::chrono_literals;\n", 1)
    # char arrays named like page_bridge's name()
    for f in ("app/webkit/tests/scheme_handler_test.cpp", "app/webkit/tests/web_view_test.cpp"):
        sub(f, r"page_bridge::name\b", "name")
    # an enumerator of the counting core's own enum, used inside the class
    sub("bench/compare/compare_window_bench.cpp", r"timed\(webkit::describe,", "timed(describe,", 1)
    # a configure template the script does not read
    sub("app/webkit/src/page_csp.hpp.in", r"namespace quarnel::app \{", "namespace quarnel::app::webkit {", 1)
    sub("app/webkit/src/page_csp.hpp.in", r"// namespace quarnel::app\n", "// namespace quarnel::app::webkit\n")

    layering()
    cpp = [p for p in changed if p.endswith((".cpp", ".hpp", ".h"))]
    cpp.append(os.path.join(ROOT, "layering/layering_test.cpp"))
    for k in range(0, len(cpp), 50):
        subprocess.run(["clang-format", "-i"] + cpp[k:k + 50], check=True)
