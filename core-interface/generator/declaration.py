"""The interface declaration: parsing, validation, check order, canonical signatures and
checksums. A bad declaration raises DeclError with one line naming the entry at fault."""

import re

PRIMS = {
    # name: (C++ type, C top-level type)
    "bool": ("bool", "int8_t"),
    "u8": ("std::uint8_t", "uint8_t"),
    "i32": ("std::int32_t", "int32_t"),
    "u32": ("std::uint32_t", "uint32_t"),
    "i64": ("std::int64_t", "int64_t"),
    "u64": ("std::uint64_t", "uint64_t"),
    "f64": ("double", "double"),
    "string": ("std::string", "CoreBuffer"),
    "bytes": ("::quarnel::ffi::Bytes", "CoreBuffer"),
}

CXX_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
xor xor_eq
""".split())

IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
SNAKE = re.compile(r"^[a-z][a-z0-9_]*$")


class DeclError(Exception):
    pass


# --- types -----------------------------------------------------------------------------------

class T:
    """A type expression: kind is prim, opt, seq, map or named."""

    def __init__(self, kind, arg=None):
        self.kind, self.arg = kind, arg

    def named(self):
        if self.kind == "named":
            yield self.arg
        elif self.kind in ("opt", "seq"):
            yield from self.arg.named()


def parse_type(text, where):
    s = text.strip()
    if s.endswith("?"):
        inner = parse_type(s[:-1], where)
        if inner.kind == "opt":
            raise DeclError(f"{where}: nested optional '{text}'")
        return T("opt", inner)
    if s.startswith("[") and s.endswith("]"):
        inner = parse_type(s[1:-1], where)
        if inner.kind == "prim" and inner.arg == "u8":
            raise DeclError(f"{where}: '[u8]' is written 'bytes'")
        return T("seq", inner)
    if s.startswith("{") and s.endswith("}"):
        if re.sub(r"\s", "", s) != "{string:string}":
            raise DeclError(f"{where}: only '{{string: string}}' maps cross, not '{text}'")
        return T("map")
    if s in PRIMS:
        return T("prim", s)
    if not IDENT.match(s):
        raise DeclError(f"{where}: malformed type '{text}'")
    return T("named", s)


def parse_field(text, where):
    if ":" not in text:
        raise DeclError(f"{where}: '{text}' is not 'name: type'")
    name, ty = text.split(":", 1)
    name = name.strip()
    if not IDENT.match(name):
        raise DeclError(f"{where}: bad name '{name}'")
    return name, parse_type(ty, f"{where} '{name}'")


def split_top(text):
    """Splits at commas outside brackets and braces."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch in "[{(":
            depth += 1
        elif ch in "]})":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur)
    return [p.strip() for p in parts]


def parse_fields(texts, where):
    fields, seen = [], set()
    for t in texts:
        name, ty = parse_field(t, where)
        if name in seen:
            raise DeclError(f"{where}: duplicate name '{name}'")
        seen.add(name)
        fields.append((name, ty))
    return fields


def upper_camel(name):
    return name[0].upper() + name[1:]


class TypeDecl:
    def __init__(self, name, table):
        where = f"type '{name}'"
        if not IDENT.match(name) or not name[0].isupper():
            raise DeclError(f"{where}: type names are UpperCamelCase")
        self.name = name
        self.kind = table.get("kind")
        self.cxx_names = dict(table.get("cxx", {}))
        if self.kind == "record":
            self.fields = parse_fields(table.get("fields", []), where)
            if not self.fields:
                # An item of no bytes would let a forged count spin without consuming input.
                raise DeclError(f"{where}: a record needs at least one field")
        elif self.kind in ("enum", "error"):
            self.cases = []
            seen = set()
            for c in table.get("cases", []):
                m = re.match(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*(?:\((.*)\))?\s*$", c)
                if not m:
                    raise DeclError(f"{where}: malformed case '{c}'")
                cname = m.group(1)
                if cname in seen:
                    raise DeclError(f"{where}: duplicate case '{cname}'")
                seen.add(cname)
                fields = parse_fields(split_top(m.group(2) or ""), f"{where} case '{cname}'")
                self.cases.append((cname, fields))
            if not self.cases:
                raise DeclError(f"{where}: no cases")
        else:
            raise DeclError(f"{where}: kind must be record, enum or error, not '{self.kind}'")

    def refs(self):
        fields = self.fields if self.kind == "record" else [f for _, fs in self.cases for f in fs]
        for _, ty in fields:
            yield from ty.named()

    def plain(self):
        return self.kind != "record" and all(not fs for _, fs in self.cases)

    def uniform(self):
        """Every case carries the same fields: a case tag plus those fields."""
        if self.kind == "record" or self.plain():
            return False
        first = self.cases[0][1]
        sig = [(n, canon_shallow(t)) for n, t in first]
        return bool(first) and all([(n, canon_shallow(t)) for n, t in fs] == sig for _, fs in self.cases)

    def member(self, field):
        return self.cxx_names.get(field, field)


def canon_shallow(t):
    if t.kind == "prim":
        return t.arg
    if t.kind == "map":
        return "map"
    if t.kind == "named":
        return t.arg
    return f"{t.kind}<{canon_shallow(t.arg)}>"


# --- operations ------------------------------------------------------------------------------

SIG = re.compile(r"^\s*(?:([A-Za-z_][A-Za-z0-9_]*)\.)?([A-Za-z_][A-Za-z0-9_]*)\s*\((.*)\)\s*"
                 r"(?:->\s*([^!]+?))?\s*(?:!\s*([A-Za-z_][A-Za-z0-9_]*))?\s*$")


class Op:
    def __init__(self, table, index):
        sig = table.get("sig")
        if not isinstance(sig, str):
            raise DeclError(f"operation #{index + 1}: no 'sig'")
        m = SIG.match(sig)
        if not m:
            raise DeclError(f"operation #{index + 1}: malformed signature '{sig}'")
        self.cls, self.name = m.group(1), m.group(2)
        self.kind = table.get("kind", "method" if self.cls else "func")
        if self.kind not in ("func", "method", "ctor"):
            raise DeclError(f"operation '{self.name}': kind must be func, method or ctor")
        if self.kind != "func" and not self.cls:
            raise DeclError(f"operation '{self.name}': a {self.kind} needs 'Class.name'")
        if self.kind == "func" and self.cls:
            raise DeclError(f"operation '{self.cls}.{self.name}': a function has no class")
        where = f"operation '{self.label()}'"
        if not SNAKE.match(self.name):
            raise DeclError(f"{where}: operation names are snake_case")
        self.params = parse_fields(split_top(m.group(3)), where)
        for p, _ in self.params:
            if not SNAKE.match(p):
                raise DeclError(f"{where}: parameter '{p}' is not snake_case")
        ret = (m.group(4) or "").strip()
        self.ret = None if ret in ("", "void") else parse_type(ret, f"{where} result")
        self.error = m.group(5)
        self.family = table.get("family")
        self.body = table.get("body")
        self.fixed = table.get("fixed")
        self.module = table.get("module")
        self.cxx_names = dict(table.get("cxx", {}))
        if self.body is None and self.fixed is None:
            raise DeclError(f"{where}: neither a body nor a fixed value")
        if self.body is not None and self.fixed is not None:
            raise DeclError(f"{where}: both a body and a fixed value")
        if self.fixed is not None and (self.params or self.kind != "func"):
            raise DeclError(f"{where}: only a function without parameters can have a fixed value")

    def label(self):
        return f"{self.cls}.{self.name}" if self.cls else self.name

    def arg(self, p):
        return self.cxx_names.get(p, p)


# --- the declaration -------------------------------------------------------------------------

def guarded(where, make):
    """Builds one entry; a value of the wrong TOML kind is reported against the entry."""
    try:
        return make()
    except (TypeError, AttributeError, ValueError) as e:
        raise DeclError(f"{where}: malformed entry ({e})")


class Decl:
    def __init__(self, data):
        self.contract = data.get("contract_version")
        if not isinstance(self.contract, int) or not 0 < self.contract < 2**32:
            raise DeclError("contract_version: a positive 32-bit number is required")
        self.namespace = data.get("namespace", "quarnel::ffi")
        self.header = data.get("header", "quarnel_studio_ffi.h")
        self.prefix = data.get("prefix", "quarnel_studio_ffi")
        self.includes = list(data.get("includes", []))
        self.check_first = data.get("check_first")
        self.module_names = dict(data.get("module_names", {}))
        self.families = data.get("families", {})
        for fam, on in self.families.items():
            if not SNAKE.match(fam) or not isinstance(on, bool):
                raise DeclError(f"family '{fam}': the switch is true or false")
        self.classes = {}
        for name, table in data.get("classes", {}).items():
            if "cxx" not in table:
                raise DeclError(f"class '{name}': no 'cxx' type")
            self.classes[name] = table
        self.types = {name: guarded(f"type '{name}'", lambda: TypeDecl(name, t)) for name, t in data.get("types", {}).items()}
        for name in self.types:
            if name in self.classes:
                raise DeclError(f"type '{name}': also declared as a class")
        self.ops = [guarded(f"operation #{i + 1}", lambda: Op(t, i)) for i, t in enumerate(data.get("op", []))]
        self.counts = data.get("counts", {})
        self.validate()

    # A type expression's referenced names must exist; classes cross only as handles.
    def check_type(self, t, where):
        for n in t.named():
            if n in self.classes:
                raise DeclError(f"{where}: class '{n}' crosses only as a handle")
            if n not in self.types:
                raise DeclError(f"{where}: unknown type '{n}'")

    def validate(self):
        for td in self.types.values():
            fields = td.fields if td.kind == "record" else [f for _, fs in td.cases for f in fs]
            for fname, ty in fields:
                self.check_type(ty, f"type '{td.name}' field '{fname}'")
                if fname in CXX_KEYWORDS and fname not in td.cxx_names:
                    raise DeclError(f"type '{td.name}' field '{fname}': a C++ keyword needs a cxx name")
            if td.kind != "record":
                for cname, _ in td.cases:
                    if cname in CXX_KEYWORDS:
                        raise DeclError(f"type '{td.name}' case '{cname}': a C++ keyword")
        self.check_recursion()
        seen = {}
        for op in self.ops:
            where = f"operation '{op.label()}'"
            key = (op.cls, op.name)
            if key in seen:
                raise DeclError(f"{where}: duplicate operation")
            seen[key] = op
            if op.cls and op.cls not in self.classes:
                raise DeclError(f"{where}: unknown class '{op.cls}'")
            if op.family not in self.families:
                raise DeclError(f"{where}: unknown family '{op.family}'")
            for p, ty in op.params:
                self.check_type(ty, f"{where} parameter '{p}'")
                if p in CXX_KEYWORDS and p not in op.cxx_names:
                    raise DeclError(f"{where} parameter '{p}': a C++ keyword needs a cxx name")
            if op.kind == "ctor":
                if op.ret is None or op.ret.kind != "named" or op.ret.arg != op.cls:
                    raise DeclError(f"{where}: a constructor returns its class '{op.cls}'")
            elif op.ret is not None:
                self.check_type(op.ret, f"{where} result")
            if op.error is not None:
                td = self.types.get(op.error)
                if td is None:
                    raise DeclError(f"{where}: unknown error type '{op.error}'")
                if td.kind != "error":
                    raise DeclError(f"{where}: '{op.error}' is not an error type")
            if op.body is not None:
                for part in op.body.split("::"):
                    if not IDENT.match(part) or part in CXX_KEYWORDS:
                        raise DeclError(f"{where}: body '{op.body}' is not a C++ name")
        for kind, label in (("func", "functions"), ("method", "methods"), ("ctor", "constructors")):
            want = self.counts.get(kind)
            have = sum(1 for op in self.ops if op.kind == kind)
            if want is not None and want != have:
                raise DeclError(f"counts: {want} {label} declared, {have} found")
        if self.check_first is not None and ("", self.check_first) not in {(o.cls or "", o.name) for o in self.ops}:
            raise DeclError(f"check_first: no function '{self.check_first}'")

    def check_recursion(self):
        state = {}

        def visit(name, path):
            if state.get(name) == "done":
                return
            if state.get(name) == "open":
                cycle = path[path.index(name):] + [name]
                raise DeclError(f"type '{name}': recursive ({' -> '.join(cycle)})")
            state[name] = "open"
            for r in self.types[name].refs():
                if r in self.types:
                    visit(r, path + [name])
            state[name] = "done"

        for n in self.types:
            visit(n, [])

    # --- derived facts ---------------------------------------------------------------------

    def module(self, op):
        if op.module:
            return op.module
        if op.body and "::" in op.body:
            first = op.body.split("::")[0]
            return self.module_names.get(first, first)
        return ""

    def check_order(self):
        funcs = [o for o in self.ops if o.kind == "func"]
        first = [o for o in funcs if o.name == self.check_first]
        rest = sorted((o for o in funcs if o.name != self.check_first), key=lambda o: (self.module(o), o.name))
        methods = sorted((o for o in self.ops if o.kind == "method"), key=lambda o: (o.cls, o.name))
        ctors = sorted((o for o in self.ops if o.kind == "ctor"), key=lambda o: (o.cls, o.name))
        return first + rest + methods + ctors

    def topo_types(self):
        order, done = [], set()

        def visit(n):
            if n in done:
                return
            done.add(n)
            for r in self.types[n].refs():
                visit(r)
            order.append(n)

        for n in sorted(self.types):
            visit(n)
        return order


# --- canonical signatures and checksums --------------------------------------------------------

def canon(decl, t):
    if t.kind == "prim":
        return t.arg
    if t.kind == "opt":
        return f"opt<{canon(decl, t.arg)}>"
    if t.kind == "seq":
        return f"seq<{canon(decl, t.arg)}>"
    if t.kind == "map":
        return "map<string,string>"
    td = decl.types[t.arg]
    if td.kind == "record":
        inner = ",".join(f"{n}:{canon(decl, ft)}" for n, ft in td.fields)
        return f"rec<{td.name}>{{{inner}}}"
    cases = []
    for cname, fields in td.cases:
        if fields:
            cases.append(f"{cname}(" + ",".join(f"{n}:{canon(decl, ft)}" for n, ft in fields) + ")")
        else:
            cases.append(cname)
    tag = "err" if td.kind == "error" else "enum"
    return f"{tag}<{td.name}>{{{','.join(cases)}}}"


def signature(decl, op):
    params = ",".join(f"{n}:{canon(decl, t)}" for n, t in op.params)
    if op.kind == "ctor":
        ret = f"obj<{op.cls}>"
    else:
        ret = "void" if op.ret is None else canon(decl, op.ret)
    err = "none" if op.error is None else canon(decl, T("named", op.error))
    return f"{op.kind}:{op.cls or ''}.{op.name}({params})->{ret}!{err}"


def checksum(text):
    h = 0xCBF29CE484222325
    for b in text.encode("utf-8"):
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return (h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48)) & 0xFFFF


