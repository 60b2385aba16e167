#!/usr/bin/env python3
"""Generates the core's C boundary from its one interface declaration.

From the declaration (TOML) it writes, into one output folder:
  <header>                 C prototypes of every exported entry
  ffi_records.hpp/.cpp     C++ records, enums and their wire codecs
  ffi_bodies.hpp           prototypes of the operation bodies the entries call
  ffi_entries_<fam>.cpp    the entries of each family (empty while the family is off)
  ffi_checksums.cpp        contract version and checksum entries
  ffi_handles.cpp          clone and free entries of each class's handles
  ffi_exports.map/.txt     linker version script and the plain list of exported names
  interface.lock           checksum and canonical signature of every operation, check order
  ffi_test_tables.hpp      sample values and codec probes of every declared type
  ffi_op_table.hpp         every operation's entry, checksum, family, parameters and result

A bad declaration stops generation with one line naming the entry at fault.
"""

import argparse
import os
import re
import sys
import tomllib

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
        self.types = {name: TypeDecl(name, t) for name, t in data.get("types", {}).items()}
        for name in self.types:
            if name in self.classes:
                raise DeclError(f"type '{name}': also declared as a class")
        self.ops = [Op(t, i) for i, t in enumerate(data.get("op", []))]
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


# --- C and C++ spelling ----------------------------------------------------------------------

def cxx_type(decl, t):
    if t.kind == "prim":
        return PRIMS[t.arg][0]
    if t.kind == "opt":
        return f"std::optional<{cxx_type(decl, t.arg)}>"
    if t.kind == "seq":
        return f"std::vector<{cxx_type(decl, t.arg)}>"
    if t.kind == "map":
        return "std::map<std::string, std::string>"
    return f"::{decl.namespace}::{t.arg}"


def c_type(t):
    if t.kind == "prim":
        return PRIMS[t.arg][1]
    return "CoreBuffer"


def cls_word(cls):
    return cls.lower()


def entry_symbol(decl, op):
    if op.kind == "func":
        return f"{decl.prefix}_fn_func_{op.name}"
    if op.kind == "method":
        return f"{decl.prefix}_fn_method_{cls_word(op.cls)}_{op.name}"
    return f"{decl.prefix}_fn_constructor_{cls_word(op.cls)}_{op.name}"


def checksum_symbol(decl, op):
    kind = {"func": "func", "method": "method", "ctor": "constructor"}[op.kind]
    mid = "" if op.kind == "func" else f"{cls_word(op.cls)}_"
    return f"{decl.prefix}_checksum_{kind}_{mid}{op.name}"


def c_result(op):
    if op.kind == "ctor":
        return "uint64_t"
    if op.ret is None:
        return "void"
    return c_type(op.ret)


def c_params(decl, op):
    ps = []
    if op.kind == "method":
        ps.append("uint64_t handle")
    ps += [f"{c_type(t)} {op.arg(n)}" for n, t in op.params]
    ps.append("CoreCallStatus* status")
    return ", ".join(ps)


def frame_symbols(decl):
    syms = [f"{decl.prefix}_buffer_from_bytes", f"{decl.prefix}_buffer_free", f"{decl.prefix}_contract_version"]
    for cls in sorted(decl.classes):
        syms += [f"{decl.prefix}_fn_clone_{cls_word(cls)}", f"{decl.prefix}_fn_free_{cls_word(cls)}"]
    return syms


def exported(decl):
    syms = frame_symbols(decl)
    syms += [checksum_symbol(decl, op) for op in decl.check_order()]
    syms += [entry_symbol(decl, op) for op in decl.ops if decl.families[op.family]]
    return syms


# --- emitters --------------------------------------------------------------------------------

GENERATED = "// Generated by core-interface/generator/ffi_gen.py from the interface declaration; do not edit.\n"


def emit_header(decl):
    guard = re.sub(r"[^A-Za-z0-9]", "_", decl.header).upper()
    out = [GENERATED.replace("//", "/*", 1).rstrip() + " */\n",
           f"#ifndef {guard}\n#define {guard}\n\n#include <stdint.h>\n\n#include \"quarnel/ffi/abi.h\"\n\n",
           "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"]
    p = decl.prefix
    out.append(f"CoreBuffer {p}_buffer_from_bytes(CallerBytes bytes, CoreCallStatus* status) QUARNEL_FFI_NOEXCEPT;\n")
    out.append(f"void {p}_buffer_free(CoreBuffer buffer, CoreCallStatus* status) QUARNEL_FFI_NOEXCEPT;\n")
    out.append(f"uint32_t {p}_contract_version(void) QUARNEL_FFI_NOEXCEPT;\n")
    for cls in sorted(decl.classes):
        w = cls_word(cls)
        out.append(f"uint64_t {p}_fn_clone_{w}(uint64_t handle, CoreCallStatus* status) QUARNEL_FFI_NOEXCEPT;\n")
        out.append(f"void {p}_fn_free_{w}(uint64_t handle, CoreCallStatus* status) QUARNEL_FFI_NOEXCEPT;\n")
    out.append("\n/* Checksums, in the order the interface check calls them. */\n")
    for op in decl.check_order():
        out.append(f"uint16_t {checksum_symbol(decl, op)}(void) QUARNEL_FFI_NOEXCEPT;\n")
    for fam in decl.families:
        ops = [o for o in decl.ops if o.family == fam]
        if not decl.families[fam] or not ops:
            continue
        out.append(f"\n/* Family {fam}. */\n")
        for op in ops:
            out.append(f"{c_result(op)} {entry_symbol(decl, op)}({c_params(decl, op)}) QUARNEL_FFI_NOEXCEPT;\n")
    out.append("\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n")
    return "".join(out)


def emit_records_hpp(decl):
    ns = decl.namespace
    out = [GENERATED, "#pragma once\n\n#include <cstdint>\n#include <map>\n#include <optional>\n"
           "#include <string>\n#include <variant>\n#include <vector>\n\n#include \"quarnel/ffi/wire.hpp\"\n\n",
           f"namespace {ns} {{\n\n"]
    for name in decl.topo_types():
        td = decl.types[name]
        if td.kind == "record":
            out.append(f"struct {name} {{\n")
            for f, t in td.fields:
                out.append(f"    {cxx_type(decl, t)} {td.member(f)}{{}};\n")
            out.append(f"    friend bool operator==(const {name}&, const {name}&) = default;\n}};\n\n")
        elif td.plain():
            cases = ", ".join(f"{c} = {i + 1}" for i, (c, _) in enumerate(td.cases))
            out.append(f"enum class {name} : std::int32_t {{ {cases} }};\n\n")
        elif td.uniform():
            cases = ", ".join(f"{c} = {i + 1}" for i, (c, _) in enumerate(td.cases))
            out.append(f"struct {name} {{\n    enum class Case : std::int32_t {{ {cases} }};\n")
            out.append("    Case kind{Case::" + td.cases[0][0] + "};\n")
            for f, t in td.cases[0][1]:
                out.append(f"    {cxx_type(decl, t)} {td.member(f)}{{}};\n")
            out.append(f"    friend bool operator==(const {name}&, const {name}&) = default;\n}};\n\n")
        else:
            # The cases are namespace-level structs: nested ones with member initialisers
            # are not default-constructible inside their enclosing class.
            for c, fields in td.cases:
                cn = name + upper_camel(c)
                out.append(f"struct {cn} {{\n")
                for f, t in fields:
                    out.append(f"    {cxx_type(decl, t)} {td.member(f)}{{}};\n")
                out.append(f"    friend bool operator==(const {cn}&, const {cn}&) = default;\n}};\n")
            out.append(f"struct {name} {{\n")
            for c, _ in td.cases:
                out.append(f"    using {upper_camel(c)} = {name}{upper_camel(c)};\n")
            alts = ", ".join(upper_camel(c) for c, _ in td.cases)
            out.append(f"    std::variant<{alts}> value;\n")
            out.append(f"    friend bool operator==(const {name}&, const {name}&) = default;\n}};\n\n")
    out.append(f"}}  // namespace {ns}\n\nnamespace quarnel::ffi {{\n\n")
    for name in decl.topo_types():
        out.append(f"template <> struct Codec<::{ns}::{name}> {{\n"
                   f"    static ::{ns}::{name} read(Reader& r);\n"
                   f"    static void write(ByteSink& s, const ::{ns}::{name}& v);\n}};\n")
    out.append("\n}  // namespace quarnel::ffi\n")
    return "".join(out)


def emit_records_cpp(decl):
    ns = decl.namespace
    out = [GENERATED, "#include \"ffi_records.hpp\"\n\nnamespace quarnel::ffi {\n"]
    for name in decl.topo_types():
        td = decl.types[name]
        q = f"::{ns}::{name}"
        rd, wr = [], []
        if td.kind == "record":
            rd.append(f"    {q} v;\n")
            for f, t in td.fields:
                rd.append(f"    v.{td.member(f)} = Codec<{cxx_type(decl, t)}>::read(r);\n")
                wr.append(f"    Codec<{cxx_type(decl, t)}>::write(s, v.{td.member(f)});\n")
            rd.append("    return v;\n")
        elif td.plain():
            rd.append(f"    const std::int32_t n = r.i32();\n    if (n < 1 || n > {len(td.cases)}) r.bad_enum(\"{name}\", n);\n"
                      f"    return static_cast<{q}>(n);\n")
            wr.append("    s.i32(static_cast<std::int32_t>(v));\n")
        elif td.uniform():
            rd.append(f"    const std::int32_t n = r.i32();\n    if (n < 1 || n > {len(td.cases)}) r.bad_enum(\"{name}\", n);\n"
                      f"    {q} v;\n    v.kind = static_cast<{q}::Case>(n);\n")
            wr.append("    s.i32(static_cast<std::int32_t>(v.kind));\n")
            for f, t in td.cases[0][1]:
                rd.append(f"    v.{td.member(f)} = Codec<{cxx_type(decl, t)}>::read(r);\n")
                wr.append(f"    Codec<{cxx_type(decl, t)}>::write(s, v.{td.member(f)});\n")
            rd.append("    return v;\n")
        else:
            rd.append("    const std::int32_t n = r.i32();\n    switch (n) {\n")
            for i, (c, fields) in enumerate(td.cases):
                cn = f"{q}::{upper_camel(c)}"
                rd.append(f"    case {i + 1}: {{\n        {cn} c;\n")
                if fields:
                    wr.append(f"    if (const auto* c = std::get_if<{cn}>(&v.value)) {{\n        s.i32({i + 1});\n")
                else:
                    wr.append(f"    if (std::holds_alternative<{cn}>(v.value)) {{\n        s.i32({i + 1});\n")
                for f, t in fields:
                    rd.append(f"        c.{td.member(f)} = Codec<{cxx_type(decl, t)}>::read(r);\n")
                    wr.append(f"        Codec<{cxx_type(decl, t)}>::write(s, c->{td.member(f)});\n")
                rd.append(f"        return {q}{{std::move(c)}};\n    }}\n")
                wr.append("        return;\n    }\n")
            rd.append(f"    default:\n        r.bad_enum(\"{name}\", n);\n    }}\n")
        wv = "v" if wr else "/*v*/"
        out.append(f"\n{q} Codec<{q}>::read(Reader& r) {{\n{''.join(rd)}}}\n")
        out.append(f"\nvoid Codec<{q}>::write(ByteSink& s, const {q}& {wv}) {{\n{''.join(wr)}}}\n")
    out.append("\n}  // namespace quarnel::ffi\n")
    return "".join(out)


def body_result_type(decl, op):
    base = "void" if op.ret is None else cxx_type(decl, op.ret)
    if op.kind == "ctor":
        base = f"std::unique_ptr<::{decl.namespace}::{decl.classes[op.cls]['cxx']}>"
    if op.error:
        return f"std::expected<{base}, ::{decl.namespace}::{op.error}>"
    return base


def emit_bodies_hpp(decl):
    out = [GENERATED, "#pragma once\n// The operation bodies the function entries call; methods and constructors are\n"
           "// members of their classes.\n\n#include <expected>\n\n#include \"ffi_records.hpp\"\n\n"]
    by_ns = {}
    for op in decl.ops:
        if op.kind != "func" or op.body is None:
            continue
        parts = op.body.split("::")
        by_ns.setdefault("::".join(parts[:-1]), []).append((parts[-1], op))
    for sub, items in by_ns.items():
        ns = decl.namespace + (f"::{sub}" if sub else "")
        out.append(f"namespace {ns} {{\n")
        for fn, op in items:
            params = ", ".join(f"{cxx_type(decl, t)} {op.arg(n)}" for n, t in op.params)
            out.append(f"{body_result_type(decl, op)} {fn}({params});\n")
        out.append(f"}}  // namespace {ns}\n\n")
    return "".join(out)


def lift_expr(decl, op, i, name, t):
    if t.kind == "prim" and t.arg == "bool":
        return f"::quarnel::ffi::frame::lift_bool(p{i}, \"{name}\")"
    if t.kind == "prim" and t.arg not in ("string", "bytes"):
        return f"p{i}"
    if t.kind == "prim" and t.arg == "string":
        return f"::quarnel::ffi::frame::lift_text(b{i}, \"{name}\")"
    return f"::quarnel::ffi::frame::lift_buffer<{cxx_type(decl, t)}>(b{i}, \"{name}\")"


def lower_expr(decl, t, v):
    if t.kind == "prim" and t.arg == "bool":
        return f"::quarnel::ffi::frame::lower_bool({v})"
    if t.kind == "prim" and t.arg not in ("string", "bytes"):
        return v
    if t.kind == "prim" and t.arg == "string":
        return f"::quarnel::ffi::frame::lower_text({v})"
    return f"::quarnel::ffi::frame::lower_buffer<{cxx_type(decl, t)}>({v})"


def fixed_value(op):
    v = op.fixed
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return f"{v}u" if v >= 0 else str(v)
    if isinstance(v, str):
        return '"' + v.replace("\\", "\\\\").replace('"', '\\"') + '"'
    raise DeclError(f"operation '{op.label()}': fixed value of unsupported kind")


def emit_entry(decl, op):
    ns = decl.namespace
    cres = c_result(op)
    sig_params = []
    if op.kind == "method":
        sig_params.append("uint64_t handle")
    sig_params += [f"{c_type(t)} p{i}" for i, (_, t) in enumerate(op.params)]
    sig_params.append("CoreCallStatus* status")
    out = [f"\nextern \"C\" {cres} {entry_symbol(decl, op)}({', '.join(sig_params)}) noexcept {{\n"]
    out.append(f"    return ::quarnel::ffi::frame::guard<{cres}>(status, [&]() -> {cres} {{\n")
    if op.fixed is not None:
        if op.ret is None:
            raise DeclError(f"operation '{op.label()}': a fixed value needs a result type")
        out.append(f"        (void)status;\n        return {lower_expr(decl, op.ret, fixed_value(op))};\n    }});\n}}\n")
        return "".join(out)
    # Every buffer is adopted before anything can fail, so each is released on every path.
    for i, (_, t) in enumerate(op.params):
        if c_type(t) == "CoreBuffer":
            out.append(f"        ::quarnel::ffi::frame::OwnedBuffer b{i}{{p{i}}};\n")
    cls_t = f"::{ns}::{decl.classes[op.cls]['cxx']}" if op.cls else None
    if op.kind == "method":
        out.append(f"        ::quarnel::ffi::frame::Adopted<{cls_t}> self{{handle, \"{op.label()}\"}};\n")
    args = []
    for i, (n, t) in enumerate(op.params):
        out.append(f"        auto a{i} = {lift_expr(decl, op, i, n, t)};\n")
        args.append(f"std::move(a{i})")
    if op.kind == "method":
        callee = f"(*self).{op.body.split('::')[-1]}"
    elif op.kind == "ctor":
        callee = f"{cls_t}::{op.body.split('::')[-1]}"
    else:
        callee = f"::{ns}::{op.body}"
    call = f"{callee}({', '.join(args)})"
    result_void = op.ret is None and op.kind != "ctor"
    if op.error:
        out.append(f"        auto r = {call};\n        if (!r) {{\n"
                   f"            ::quarnel::ffi::frame::set_declared_error(status, r.error());\n"
                   f"            return{'' if result_void else ' {}'};\n        }}\n")
        value = "std::move(*r)"
    elif result_void:
        out.append(f"        {call};\n")
        value = None
    else:
        value = call
    if op.kind == "ctor":
        out.append(f"        return ::quarnel::ffi::frame::make_handle({value});\n")
    elif not result_void:
        out.append(f"        auto v = {value};\n        return {lower_expr(decl, op.ret, 'v')};\n")
    else:
        out.append("        (void)status;\n")
    out.append("    });\n}\n")
    return "".join(out)


def emit_entries(decl, fam):
    out = [GENERATED, f"// Entries of the family {fam}.\n\n"]
    ops = [o for o in decl.ops if o.family == fam]
    if not decl.families[fam]:
        out.append("// The family is switched off in the declaration: nothing is exported yet.\n")
        return "".join(out)
    out.append("#include <utility>\n\n#include \"quarnel/ffi/frame.hpp\"\n#include \"ffi_bodies.hpp\"\n")
    for inc in decl.includes:
        out.append(f"#include \"{inc}\"\n")
    for cls, table in sorted(decl.classes.items()):
        if any(o.cls == cls for o in ops) and "header" in table:
            out.append(f"#include \"{table['header']}\"\n")
    out.append(f"#include \"{decl.header}\"\n")
    for op in ops:
        out.append(emit_entry(decl, op))
    return "".join(out)


def emit_checksums(decl):
    p = decl.prefix
    out = [GENERATED, "// The interface check's entries.\n\n"
           "#include \"quarnel/ffi/frame.hpp\"\n", f"#include \"{decl.header}\"\n\n"]
    out.append(f"extern \"C\" uint32_t {p}_contract_version(void) noexcept {{ return {decl.contract}u; }}\n\n")
    for op in decl.check_order():
        out.append(f"extern \"C\" uint16_t {checksum_symbol(decl, op)}(void) noexcept {{ return {checksum(signature(decl, op))}; }}\n")
    return "".join(out)


def emit_handles(decl):
    p = decl.prefix
    out = [GENERATED, "// Clone and free of every class's handles.\n\n"
           "#include \"quarnel/ffi/frame.hpp\"\n", f"#include \"{decl.header}\"\n"]
    for cls in sorted(decl.classes):
        w = cls_word(cls)
        out.append(f"\nextern \"C\" uint64_t {p}_fn_clone_{w}(uint64_t handle, CoreCallStatus*) noexcept {{\n"
                   f"    return ::quarnel::ffi::frame::clone_handle(handle);\n}}\n")
        out.append(f"\nextern \"C\" void {p}_fn_free_{w}(uint64_t handle, CoreCallStatus*) noexcept {{\n"
                   f"    ::quarnel::ffi::frame::free_handle(handle);\n}}\n")
    return "".join(out)


def emit_lock(decl):
    out = ["# Checksum and canonical signature of every operation, in the order of the interface check.\n"
           f"# contract_version {decl.contract}\n"]
    for op in decl.check_order():
        sig = signature(decl, op)
        out.append(f"{checksum(sig):04x} {sig}\n")
    return "".join(out)


def emit_test_tables(decl):
    ns = decl.namespace
    out = [GENERATED, "#pragma once\n// Sample values of every declared type, for the codec tests.\n\n"
           "#include \"ffi_records.hpp\"\n#include \"ffi_samples.hpp\"\n\nnamespace quarnel::ffi::samples {\n\n"]
    for name in decl.topo_types():
        td = decl.types[name]
        q = f"::{ns}::{name}"
        out.append(f"template <> struct Sampler<{q}> {{\n")
        if td.kind == "record":
            out.append(f"    static constexpr int variants = 2;\n    static {q} make(int k) {{\n        {q} v;\n")
            for f, t in td.fields:
                out.append(f"        v.{td.member(f)} = Sampler<{cxx_type(decl, t)}>::make(k);\n")
            out.append("        return v;\n    }\n")
        elif td.plain():
            out.append(f"    static constexpr int variants = {len(td.cases)};\n"
                       f"    static {q} make(int k) {{ return static_cast<{q}>(k % {len(td.cases)} + 1); }}\n")
        elif td.uniform():
            out.append(f"    static constexpr int variants = {2 * len(td.cases)};\n    static {q} make(int k) {{\n"
                       f"        {q} v;\n        v.kind = static_cast<{q}::Case>(k % {len(td.cases)} + 1);\n")
            for f, t in td.cases[0][1]:
                out.append(f"        v.{td.member(f)} = Sampler<{cxx_type(decl, t)}>::make(k / {len(td.cases)});\n")
            out.append("        return v;\n    }\n")
        else:
            n = len(td.cases)
            out.append(f"    static constexpr int variants = {2 * n};\n    static {q} make(int k) {{\n"
                       f"        switch (k % {n}) {{\n")
            for i, (c, fields) in enumerate(td.cases):
                cn = f"{q}::{upper_camel(c)}"
                out.append(f"        case {i}: {{\n            {cn} c;\n")
                for f, t in fields:
                    out.append(f"            c.{td.member(f)} = Sampler<{cxx_type(decl, t)}>::make(k / {n});\n")
                out.append(f"            return {q}{{std::move(c)}};\n        }}\n")
            out.append(f"        }}\n        return {q}{{}};\n    }}\n")
        out.append("};\n\n")
    out.append("inline std::vector<Probe> probes() {\n    return {\n")
    for name in sorted(decl.types):
        out.append(f"        probe<::{ns}::{name}>(\"{name}\"),\n")
    out.append("    };\n}\n\n}  // namespace quarnel::ffi::samples\n")
    return "".join(out)


def type_kind(t):
    return "void" if t is None else canon_shallow(t)


def emit_op_table(decl):
    out = [GENERATED, "#pragma once\n// Every operation in the order of the interface check: its entry, checksum entry,\n"
           "// family switch, parameters with the names a lifting failure reports, result and error.\n\n"
           "namespace quarnel::ffi::tables {\n\nstruct OpRow {\n    const char* entry;\n    const char* checksum;\n"
           "    const char* kind;\n    const char* family;\n    bool enabled;\n    const char* params;\n"
           "    const char* result;\n    const char* error;\n};\n\ninline constexpr OpRow ops[] = {\n"]
    for op in decl.check_order():
        params = ",".join(f"{n}:{canon_shallow(t)}" for n, t in op.params)
        result = f"obj<{op.cls}>" if op.kind == "ctor" else type_kind(op.ret)
        out.append(f"    {{\"{entry_symbol(decl, op)}\", \"{checksum_symbol(decl, op)}\", \"{op.kind}\", "
                   f"\"{op.family}\", {'true' if decl.families[op.family] else 'false'}, \"{params}\", "
                   f"\"{result}\", \"{op.error or ''}\"}},\n")
    out.append("};\n\n}  // namespace quarnel::ffi::tables\n")
    return "".join(out)


def outputs(decl):
    files = {
        decl.header: emit_header(decl),
        "ffi_records.hpp": emit_records_hpp(decl),
        "ffi_records.cpp": emit_records_cpp(decl),
        "ffi_bodies.hpp": emit_bodies_hpp(decl),
        "ffi_checksums.cpp": emit_checksums(decl),
        "ffi_handles.cpp": emit_handles(decl),
        "ffi_exports.map": "{\n  global:\n" + "".join(f"    {s};\n" for s in exported(decl)) + "  local:\n    *;\n};\n",
        "ffi_exports.txt": "".join(f"{s}\n" for s in sorted(exported(decl))),
        "interface.lock": emit_lock(decl),
        "ffi_test_tables.hpp": emit_test_tables(decl),
        "ffi_op_table.hpp": emit_op_table(decl),
    }
    for fam in decl.families:
        files[f"ffi_entries_{fam}.cpp"] = emit_entries(decl, fam)
    return files


def load(path):
    try:
        with open(path, "rb") as f:
            data = tomllib.load(f)
    except tomllib.TOMLDecodeError as e:
        raise DeclError(f"not a valid declaration: {e}")
    except OSError as e:
        raise DeclError(f"cannot read the declaration: {e.strerror}")
    return Decl(data)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("declaration")
    ap.add_argument("--out", help="folder to write the generated files into")
    ap.add_argument("--list-outputs", action="store_true", help="print the names of the generated files")
    args = ap.parse_args(argv)
    try:
        decl = load(args.declaration)
        files = outputs(decl)
    except DeclError as e:
        print(f"{args.declaration}: {e}", file=sys.stderr)
        return 1
    if args.list_outputs:
        print(";".join(sorted(files)))
        return 0
    if not args.out:
        ap.error("--out is required")
    os.makedirs(args.out, exist_ok=True)
    # Unchanged files keep their time stamps, so a declaration edit rebuilds only what it touched.
    for name, text in files.items():
        write_if_changed(os.path.join(args.out, name), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
