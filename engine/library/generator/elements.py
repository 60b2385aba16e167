#!/usr/bin/env python3
"""Makes element tables and native function records from their descriptions.

Each description file (TOML) holds `[[element]]` and `[[function]]` entries, and may
name headers the generated header needs (`header_include`, for field types) and headers
the generated source needs (`include`, for implementations and capabilities). For a file
NAME.toml the generator writes NAME.hpp (the element types with typed accessors, the
function declarations) and NAME.cpp (the static tables: fields with their eight
operations, construct, set, hash, equality, debug, parameter lists, call wrappers).

An `internal` field is the engine's own: it follows the public fields, has no entry in
the field table and no name that markup can use (construct, set rules and field access
never see it), and is set only through a style chain by other elements' show rules
(`set_NAME`) or on the element by the engine. It is stored on the element like a settable
field, or nowhere with `style_only = true`; `fold = true` combines every value along the
chain with the type's `fold`.
A settable field with `out_of_line = true` is kept off the element (one word, see
`Boxed`): for large fields that are rarely set, so that elements stay small.
With --registry it also writes the list of every element and function it was given.

Usage: elements.py --out DIR [--registry FILE] [--namespace NS] DESCRIPTION.toml...
"""

import argparse
import pathlib
import re
import sys
import tomllib

KINDS = ("required", "settable", "property", "synthesized", "external", "internal")
MAX_FIELDS = 255  # indices 0 to 254; 255 is the label's
IDENT = re.compile(r"^[a-z][a-z0-9-]*$")
FIELD_KEYS = {"name", "kind", "type", "docs", "default", "fold", "variadic", "positional", "named",
              "find", "by_name", "style_only", "out_of_line"}


class DescriptionError(Exception):
    pass


def fail(path, where, message):
    raise DescriptionError(f"{path}: {where}: {message}")


def c_str(text):
    out = ['"']
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20:
            out.append(f"\\x{ord(ch):02x}")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


# Field names that are C++ keywords get a trailing underscore as members.
CPP_KEYWORDS = {"auto", "bool", "break", "case", "char", "class", "const", "default", "delete", "do", "inline",
                "double", "else", "enum", "float", "for", "if", "int", "long", "new", "namespace",
                "operator", "private", "public", "return", "short", "signed", "static", "struct",
                "switch", "template", "this", "true", "false", "try", "typename", "union",
                "unsigned", "using", "virtual", "void", "while"}


def member(name):
    m = name.replace("-", "_")
    return m + "_" if m in CPP_KEYWORDS else m


def check_element(path, e):
    for key in ("name", "title", "type"):
        if key not in e:
            fail(path, f"element {e.get('name', '?')}", f"missing key `{key}`")
    if not IDENT.match(e["name"]):
        fail(path, f"element {e['name']}", "the name must be lower-case letters, digits and dashes")
    fields = e.get("field", [])
    if len(fields) > MAX_FIELDS:
        fail(path, f"element {e['name']}",
             f"{len(fields)} fields: a field index beyond 254 is not allowed (255 is the label's)")
    seen = set()
    internal_seen = False
    for i, f in enumerate(fields):
        where = f"element {e['name']}, field {i}"
        for key in ("name", "kind", "type"):
            if key not in f:
                fail(path, where, f"missing key `{key}`")
        if f["name"] in seen:
            fail(path, where, f"duplicate field name `{f['name']}`")
        unknown = sorted(set(f) - FIELD_KEYS)
        if unknown:
            fail(path, where, f"unknown key `{unknown[0]}`")
        seen.add(f["name"])
        if not IDENT.match(f["name"]):
            fail(path, where, "the name must be lower-case letters, digits and dashes")
        if f["kind"] not in KINDS:
            fail(path, where, f"unknown kind `{f['kind']}` (one of {', '.join(KINDS)})")
        if f["kind"] in ("settable", "property", "external", "internal") and "default" not in f:
            fail(path, where, f"a {f['kind']} field needs a `default`")
        if f["kind"] == "internal":
            internal_seen = True
        elif internal_seen:
            fail(path, where, "a public field after an internal one (internal fields come last)")
        if f.get("style_only") and f["kind"] != "internal":
            fail(path, where, "only an internal field can be style-only")
        if f["kind"] == "internal" and (f.get("positional") or f.get("find") or f.get("named")):
            fail(path, where, "an internal field is never an argument")
        if f["kind"] in ("required", "synthesized") and "default" in f:
            fail(path, where, f"a {f['kind']} field has no default")
        if f.get("variadic") and f["kind"] != "required":
            fail(path, where, "only a required field can be variadic")
        if f.get("fold") and f["kind"] not in ("settable", "property", "internal"):
            fail(path, where, "only a settable field, a property or an internal field can fold")
        if f.get("find") and f["kind"] != "settable":
            fail(path, where, "only a settable field can be found among the positional arguments")
        if f.get("out_of_line") and f["kind"] != "settable":
            fail(path, where, "only a settable field can be kept out of line")


def check_function(path, fn):
    for key in ("name", "title", "returns", "impl"):
        if key not in fn:
            fail(path, f"function {fn.get('name', '?')}", f"missing key `{key}`")
    seen = set()
    for i, p in enumerate(fn.get("param", [])):
        where = f"function {fn['name']}, parameter {i}"
        for key in ("name", "type"):
            if key not in p:
                fail(path, where, f"missing key `{key}`")
        if p["name"] in seen:
            fail(path, where, f"duplicate parameter name `{p['name']}`")
        seen.add(p["name"])
        positional = p.get("positional", False)
        named = p.get("named", not positional)
        if positional and named:
            fail(path, where, "a parameter is positional or named, not both")
        if p.get("variadic") and not positional:
            fail(path, where, "a variadic parameter must be positional")
        if p.get("required") and "default" in p:
            fail(path, where, "a required parameter has no default")


def stored_type(f):
    t = f["type"]
    if f["kind"] == "required":
        return f"std::vector<{t}>" if f.get("variadic") else t
    if f["kind"] == "settable":
        # A large, rarely set field is one word on the element (see Boxed).
        return f"Boxed<{t}>" if f.get("out_of_line") else f"Settable<{t}>"
    if f["kind"] == "synthesized":
        return f"std::optional<{t}>"
    if f["kind"] == "internal" and not f.get("style_only"):
        return f"Settable<{t}>"
    return None


def public_fields(e):
    return [f for f in e.get("field", []) if f["kind"] != "internal"]


def internal_fields(e):
    return [(i, f) for i, f in enumerate(e.get("field", [])) if f["kind"] == "internal"]


def value_type(f):
    return f"std::vector<{f['type']}>" if f.get("variadic") else f["type"]


def gen_header(stem, ns, elements, functions, includes):
    out = [
        "// Generated from the description " + stem + ".toml; do not edit.",
        "#pragma once",
        "",
        '#include "morvane/library/foundations/element_support.hpp"',
        '#include "morvane/library/foundations/func.hpp"',
    ]
    out += [f'#include "{inc}"' for inc in includes]
    out += [
        "",
        f"namespace {ns} {{",
        "",
    ]
    for e in elements:
        t = e["type"]
        out.append(f"struct {t} {{")
        for i, f in enumerate(e.get("field", [])):
            st = stored_type(f)
            if st:
                out.append(f"  {st} {member(f['name'])}{{}};")
        out.append("")
        out.append("  static const ContentVtable& table();")
        out.append("  static Element elem() { return Element(table()); }")
        for decl in e.get("methods", []):
            out.append(f"  {decl}")
        for i, f in enumerate(e.get("field", [])):
            m = member(f["name"])
            vt = value_type(f)
            out.append(f"  static constexpr std::uint8_t k_{m} = {i};")
            if f["kind"] in ("settable", "property", "external", "internal"):
                out.append(f"  static const {vt}& default_{m}();")
            if f["kind"] == "internal":
                out += internal_accessors(i, f)
            if f["kind"] == "settable" and f.get("fold"):
                out.append(f"  {vt} get_{m}(const StyleChain& styles) const {{")
                out.append(f"    {vt} inherited = gen::folded_from_chain<{vt}>(styles, elem(), {i}, default_{m}());")
                out.append(f"    return {m} ? fold(*{m}, inherited) : inherited;")
                out.append("  }")
            elif f["kind"] == "settable":
                out.append(f"  {vt} get_{m}(const StyleChain& styles) const {{")
                out.append(f"    if ({m}) return *{m};")
                out.append(f"    if (auto v = gen::from_chain<{vt}>(styles, elem(), {i})) return std::move(*v);")
                out.append(f"    return default_{m}();")
                out.append("  }")
            if f["kind"] == "property" and e.get("typed_styles"):
                # Stored as the field's own type: read without going through a script value.
                read = (f"styles.get_folded<{vt}>(elem(), {i}, default_{m}())" if f.get("fold") else
                        f"gen::innermost_or<{vt}>(styles, elem(), {i}, default_{m}())")
                out.append(f"  static {vt} get_{m}(const StyleChain& styles) {{ return {read}; }}")
            elif f["kind"] == "property" and f.get("fold"):
                out.append(f"  static {vt} get_{m}(const StyleChain& styles) {{")
                out.append(f"    return gen::folded_from_chain<{vt}>(styles, elem(), {i}, default_{m}());")
                out.append("  }")
            elif f["kind"] == "property":
                out.append(f"  static {vt} get_{m}(const StyleChain& styles) {{")
                out.append(f"    if (auto v = gen::from_chain<{vt}>(styles, elem(), {i})) return std::move(*v);")
                out.append(f"    return default_{m}();")
                out.append("  }")
        out.append("};")
        out.append("")
    for fn in functions:
        out.append(f"extern const NativeFuncData {member(fn['name'])}_func;")
    out.append(f"}}  // namespace {ns}")
    out.append("")
    return "\n".join(out)


def internal_accessors(i, f):
    m = member(f["name"])
    t = f["type"]
    # The chain's reading: every value folded, or the innermost one.
    if f.get("fold"):
        inherited = f"styles.get_folded<{t}>(elem(), {i}, default_{m}())"
    else:
        inherited = f"gen::innermost_or<{t}>(styles, elem(), {i}, default_{m}())"
    out = []
    if f.get("style_only"):
        out.append(f"  static {t} get_{m}(const StyleChain& styles) {{ return {inherited}; }}")
    else:
        out.append(f"  {t} get_{m}(const StyleChain& styles) const {{")
        if f.get("fold"):
            out.append(f"    {t} inherited = {inherited};")
            out.append(f"    return {m} ? fold(*{m}, inherited) : inherited;")
        else:
            out.append(f"    if ({m}) return *{m};")
            out.append(f"    return {inherited};")
        out.append("  }")
    # The one-property style a show rule attaches to its body.
    out.append(f"  static Style style_{m}({t} value) {{")
    out.append(f"    return Style(Property{{elem(), {i}, Block::of<{t}>(std::move(value))}});")
    out.append("  }")
    out.append(f"  static Content set_{m}(Content body, {t} value) {{")
    out.append(f"    return gen::styled_one(std::move(body), style_{m}(std::move(value)));")
    out.append("  }")
    return out


def field_ops(e, i, f):
    t = e["type"]
    m = member(f["name"])
    vt = value_type(f)
    kind = f["kind"]
    cast = f"Cast<{vt}>"
    data = f"c.elem_data<{t}>()"
    none_get = "+[](const Content&) -> std::optional<Value> { return std::nullopt; }"
    none_styles = "+[](const Content&, const StyleChain&) -> std::optional<Value> { return std::nullopt; }"
    none_from = "+[](const StyleChain&) -> std::optional<Value> { return std::nullopt; }"
    nothing = "+[](Content&, const StyleChain&) {}"
    always = "+[](const Content&, const Content&) { return true; }"
    default = f"+[]() -> std::optional<Value> {{ return {cast}::into({t}::default_{m}()); }}"
    from_styles = (f"+[](const StyleChain& s) -> std::optional<Value> {{ "
                   f"if (auto v = gen::from_chain<{vt}>(s, {t}::elem(), {i})) return {cast}::into(*v); "
                   f"return {cast}::into({t}::default_{m}()); }}")
    if kind == "required":
        flags = ("true", "true" if f.get("variadic") else "false", "true", "false", "false")
        ops = ["nullptr",
               "+[](const Content&) { return true; }",
               f"+[](const Content& c) -> std::optional<Value> {{ return {cast}::into({data}.{m}); }}",
               f"+[](const Content& c, const StyleChain&) -> std::optional<Value> {{ return {cast}::into({data}.{m}); }}",
               none_from, nothing,
               f"+[](const Content& a, const Content& b) {{ return a.elem_data<{t}>().{m} == b.elem_data<{t}>().{m}; }}"]
    elif kind == "settable":
        if f.get("fold"):
            # A folding field reads every value set, not just the innermost.
            from_styles = (f"+[](const StyleChain& s) -> std::optional<Value> {{ "
                           f"return {cast}::into(gen::folded_from_chain<{vt}>(s, {t}::elem(), {i}, {t}::default_{m}())); }}")
        flags = ("true" if f.get("positional") else "false", "false", "false", "true", "false")
        ops = [default,
               f"+[](const Content& c) {{ return {data}.{m}.has_value(); }}",
               f"+[](const Content& c) -> std::optional<Value> {{ if (const auto& v = {data}.{m}) return {cast}::into(*v); return std::nullopt; }}",
               f"+[](const Content& c, const StyleChain& s) -> std::optional<Value> {{ return {cast}::into({data}.get_{m}(s)); }}",
               from_styles,
               (f"+[](Content& c, const StyleChain& s) {{ if (c.elem_data<{t}>().{m}) return; "
                f"c.elem_mut<{t}>().{m} = gen::folded_boxed<{vt}>(s, {t}::elem(), {i}, {t}::default_{m}()); }}"
                if f.get("fold") and f.get("out_of_line") else
                f"+[](Content& c, const StyleChain& s) {{ if (c.elem_data<{t}>().{m}) return; "
                f"c.elem_mut<{t}>().{m} = gen::from_chain_boxed<{vt}>(s, {t}::elem(), {i}, {t}::default_{m}()); }}"
                if f.get("out_of_line") else
                f"+[](Content& c, const StyleChain& s) {{ if (c.elem_data<{t}>().{m}) return; "
                f"c.elem_mut<{t}>().{m} = gen::folded_from_chain<{vt}>(s, {t}::elem(), {i}, {t}::default_{m}()); }}"
                if f.get("fold") else
                f"+[](Content& c, const StyleChain& s) {{ if (c.elem_data<{t}>().{m}) return; "
                f"auto v = gen::from_chain<{vt}>(s, {t}::elem(), {i}); "
                f"c.elem_mut<{t}>().{m} = v ? std::move(*v) : {t}::default_{m}(); }}"),
               f"+[](const Content& a, const Content& b) {{ return a.elem_data<{t}>().{m} == b.elem_data<{t}>().{m}; }}"]
    elif kind == "property":
        from_styles = f"+[](const StyleChain& s) -> std::optional<Value> {{ return {cast}::into({t}::get_{m}(s)); }}"
        flags = ("false", "false", "false", "true", "false")
        ops = [default,
               "+[](const Content&) { return false; }",
               none_get,
               f"+[](const Content&, const StyleChain& s) -> std::optional<Value> {{ return {cast}::into({t}::get_{m}(s)); }}",
               from_styles, nothing, always]
    elif kind == "synthesized":
        flags = ("false", "false", "false", "false", "true")
        ops = ["nullptr",
               f"+[](const Content& c) {{ return {data}.{m}.has_value(); }}",
               f"+[](const Content& c) -> std::optional<Value> {{ if (const auto& v = {data}.{m}) return {cast}::into(*v); return std::nullopt; }}",
               f"+[](const Content& c, const StyleChain&) -> std::optional<Value> {{ if (const auto& v = {data}.{m}) return {cast}::into(*v); return std::nullopt; }}",
               none_from, nothing, always]
    else:  # external
        flags = ("false", "false", "false", "false", "false")
        ops = [default, "+[](const Content&) { return false; }", none_get, none_styles, none_from, nothing, always]
    return flags, ops


def gen_element(path, stem, e):
    t = e["type"]
    name = e["name"]
    fields = e.get("field", [])
    out = []
    out.append(f"// ---- {name}")
    for f in fields:
        if f["kind"] in ("settable", "property", "external", "internal"):
            m = member(f["name"])
            vt = value_type(f)
            # Computed once per process, on first use.
            out.append(f"const {vt}& {t}::default_{m}() {{")
            out.append(f"  static const {vt} value = {f['default']};")
            out.append("  return value;")
            out.append("}")
    kws = e.get("keywords", [])
    out.append(f"namespace {t}_gen {{")
    out.append("const char* const keywords[] = {" + ", ".join(c_str(k) for k in kws) + ("" if kws else "nullptr") + "};")
    caps = e.get("capabilities", [])
    out.append("const char* const capability_names[] = {" + ", ".join(c_str(c) for c in caps) + ("" if caps else "nullptr") + "};")
    public = public_fields(e)
    if public:
        out.append("const FieldVtable fields[] = {")
        for i, f in enumerate(public):
            flags, ops = field_ops(e, i, f)
            vt = value_type(f)
            out.append("  FieldVtable{")
            out.append(f"    {c_str(f['name'])}, {c_str(f.get('docs', ''))}, {c_str(path)}, {c_str(t + '::' + member(f['name']))},")
            out.append("    " + ", ".join(flags) + ",")
            out.append(f"    +[]() {{ return Cast<{vt}>::info(); }},")
            for op in ops:
                out.append(f"    {op},")
            kind = "Variadic" if f.get("variadic") else f["kind"].capitalize()
            out.append(f"    FieldKind::{kind},")
            out.append("  },")
        out.append("};")
    out.append("std::optional<std::uint8_t> field_id([[maybe_unused]] std::string_view name) {")
    for i, f in enumerate(public):
        # A parameter that only stands for other fields (`by_name = false`) is no field.
        if f.get("by_name", True):
            out.append(f"  if (name == {c_str(f['name'])}) return {i};")
    out.append("  return std::nullopt;")
    out.append("}")
    # construct: positional fields in order, named ones by name; extras stay. An element
    # whose arguments do not map one to one onto its fields names its own functions.
    if "construct" in e:
        out.append(f"SourceResult<Content> construct(Engine& engine, Args& args) {{ return {e['construct']}(engine, args); }}")
    if "set" in e:
        out.append(f"SourceResult<Styles> set(Engine& engine, Args& args) {{ return {e['set']}(engine, args); }}")
    out.append("SourceResult<Content> construct_fields(Engine&, [[maybe_unused]] Args& args) {")
    out.append(f"  {t} e;")
    for f in fields:
        m = member(f["name"])
        ft = f["type"]
        if f["kind"] == "required":
            if f.get("variadic"):
                out.append(f"  {{ auto v = all<{ft}>(args); if (!v) return std::unexpected(std::move(v.error())); e.{m} = std::move(*v); }}")
            elif f.get("named"):
                out.append(f"  {{ auto v = named<{ft}>(args, {c_str(f['name'])}); if (!v) return std::unexpected(std::move(v.error()));")
                out.append(f"    if (!*v) return std::unexpected(Diagnostics({{SourceDiagnostic::error(args.span(), SharedString(\"missing argument: {f['name']}\"))}}));")
                out.append(f"    e.{m} = std::move(**v); }}")
            else:
                out.append(f"  {{ auto v = expect<{ft}>(args, {c_str(f['name'])}); if (!v) return std::unexpected(std::move(v.error())); e.{m} = std::move(*v); }}")
        elif f["kind"] == "settable":
            take = (f"find<{ft}>(args)" if f.get("find") else
                    f"eat<{ft}>(args)" if f.get("positional") else f"named<{ft}>(args, {c_str(f['name'])})")
            out.append(f"  {{ auto v = {take}; if (!v) return std::unexpected(std::move(v.error())); e.{m} = std::move(*v); }}")
    out.append("  return Content::make(std::move(e));")
    out.append("}")
    if "construct" not in e:
        out.append("SourceResult<Content> construct(Engine& engine, Args& args) { return construct_fields(engine, args); }")
    out.append("SourceResult<Styles> set_fields(Engine&, [[maybe_unused]] Args& args) {")
    out.append("  Styles styles;")
    for i, f in enumerate(fields):
        if f["kind"] not in ("settable", "property"):
            continue
        ft = f["type"]
        take = (f"find<{ft}>(args)" if f.get("find") else
                f"eat<{ft}>(args)" if f.get("positional") else f"named<{ft}>(args, {c_str(f['name'])})")
        out.append(f"  {{ const Span at = args.span(); auto v = {take}; if (!v) return std::unexpected(std::move(v.error()));")
        if e.get("typed_styles"):
            out.append(f"    (void)at; if (*v) styles.set({t}::elem(), {i}, std::move(**v)); }}")
        else:
            out.append(f"    if (*v) styles.list.push_back(Style{{{t}::elem(), {i}, Cast<{ft}>::into(**v), at, {{}}}}); }}")
    out.append("  return styles;")
    out.append("}")
    if "set" not in e:
        out.append("SourceResult<Styles> set(Engine& engine, Args& args) { return set_fields(engine, args); }")
    if "scope" in e:
        out.append(f"Scope scope() {{ return {e['scope']}(); }}")
    else:
        out.append("Scope scope() { return Scope{}; }")
    out.append("const void* capability([[maybe_unused]] TypeId id) {")
    for c in caps:
        out.append(f"  if (id == type_id<{c}>()) return &capability_of<{c}, {t}>();")
    out.append("  return nullptr;")
    out.append("}")
    out.append(f"void drop(Inner* inner) {{ delete static_cast<InnerOf<{t}>*>(inner); }}")
    out.append(f"Content clone(const Content& c) {{ return Content::clone_impl<{t}>(c); }}")
    out.append("utils::Hash128 hash(const Content& c) {")
    out.append("  using utils::hash_value;")
    out.append("  utils::StableHasher h;")
    out.append(f"  [[maybe_unused]] const auto& e = c.elem_data<{t}>();")
    for f in fields:
        if stored_type(f):
            out.append(f"  hash_value(h, e.{member(f['name'])});")
    out.append("  return h.finish128();")
    out.append("}")
    if "debug" in e:
        out.append(f"void debug(const Content& c, std::string& out) {{ {e['debug']}(c, out); }}")
    out.append("[[maybe_unused]] void generic_debug(const Content& c, std::string& out) {")
    out.append(f"  [[maybe_unused]] const auto& e = c.elem_data<{t}>();")
    out.append(f"  out += {c_str(t)};")
    stored = [f for f in fields if stored_type(f)]
    if stored:
        out.append('  out += " { ";')
        for j, f in enumerate(stored):
            sep = ", " if j else ""
            # Debug output names fields as the code does: `column_gutter`, not "column-gutter".
            out.append(f"  out += {c_str(sep + f['name'].replace('-', '_') + ': ')};")
            out.append(f"  gen::debug_value(out, e.{member(f['name'])});")
        out.append('  out += " }";')
    out.append("}")
    if "debug" not in e:
        out.append("void debug(const Content& c, std::string& out) { generic_debug(c, out); }")
    out.append("void children([[maybe_unused]] const Content& c, [[maybe_unused]] void* ctx, [[maybe_unused]] ChildVisitor visit) {")
    for f in stored:
        out.append(f"  gen::visit_children(c.elem_data<{t}>().{member(f['name'])}, ctx, visit);")
    out.append("}")
    stored_internal = [f for _, f in internal_fields(e) if stored_type(f)]
    eq = e.get("eq", "nullptr")
    if stored_internal and "eq" not in e:
        # The table's fields compare the public ones; the engine's own fields count too.
        out.append("bool eq(const Content& a, const Content& b) {")
        out.append(f"  for (const FieldVtable& f : {t}::table().fields) if (!f.eq(a, b)) return false;")
        out.append(f"  [[maybe_unused]] const auto& x = a.elem_data<{t}>();")
        out.append(f"  [[maybe_unused]] const auto& y = b.elem_data<{t}>();")
        out.append("  return " + " && ".join(f"x.{member(f['name'])} == y.{member(f['name'])}" for f in stored_internal) + ";")
        out.append("}")
        eq = "eq"
    out.append("ElementStore& store() { static ElementStore s; return s; }")
    out.append(f"const ContentVtable table = {{")
    out.append(f"  {c_str(name)}, {c_str(e['title'])}, {c_str(e.get('docs', ''))}, {c_str(path)}, {c_str(t)},")
    out.append(f"  std::span<const char* const>(keywords, {len(kws)}),")
    out.append(f"  std::span<const FieldVtable>({'fields' if public else 'static_cast<const FieldVtable*>(nullptr)'}, {len(public)}),")
    out.append("  field_id, construct, set,")
    out.append(f"  {e.get('local_name', 'nullptr')},")
    out.append("  scope, capability, drop, clone, hash, debug,")
    out.append(f"  {eq}, {e.get('repr', 'nullptr')},")
    out.append("  store, children,")
    out.append(f"  std::span<const char* const>(capability_names, {len(caps)}),")
    out.append("};")
    out.append(f"}}  // namespace {t}_gen")
    out.append(f"const ContentVtable& {t}::table() {{ return {t}_gen::table; }}")
    out.append("")
    return out


def gen_function(fn):
    n = member(fn["name"])
    params = fn.get("param", [])
    out = [f"// ---- {fn['name']}", f"namespace {n}_gen {{"]
    for p in params:
        if "default" in p:
            out.append(f"const {p['type']}& default_{member(p['name'])}() {{ static const {p['type']} v = {p['default']}; return v; }}")
    if params:
        out.append("const ParamInfo params[] = {")
        for p in params:
            positional = p.get("positional", False)
            named = p.get("named", not positional)
            vt = f"std::vector<{p['type']}>" if p.get("variadic") else p["type"]
            default = (f"+[]() -> std::optional<Value> {{ return Cast<{p['type']}>::into(default_{member(p['name'])}()); }}"
                       if "default" in p else "nullptr")
            flags = ", ".join("true" if x else "false" for x in (positional, named, p.get("variadic", False), p.get("required", False)))
            out.append(f"  ParamInfo{{{c_str(p['name'])}, {c_str(p.get('docs', ''))}, +[]() {{ return Cast<{vt}>::info(); }}, {default}, {flags}}},")
        out.append("};")
    kws = fn.get("keywords", [])
    out.append("const char* const keywords[] = {" + ", ".join(c_str(k) for k in kws) + ("" if kws else "nullptr") + "};")
    out.append("SourceResult<Value> call([[maybe_unused]] Engine& engine, Args& args) {")
    names = []
    for p in params:
        m = "p_" + member(p["name"])
        names.append(m)
        t = p["type"]
        positional = p.get("positional", False)
        if p.get("variadic"):
            out.append(f"  auto {m}_r = all<{t}>(args); if (!{m}_r) return std::unexpected(std::move({m}_r.error()));")
            out.append(f"  auto {m} = std::move(*{m}_r);")
            continue
        take = f"eat<{t}>(args)" if positional else f"named<{t}>(args, {c_str(p['name'])})"
        out.append(f"  auto {m}_r = {take}; if (!{m}_r) return std::unexpected(std::move({m}_r.error()));")
        if p.get("required"):
            # A required positional parameter given by name is told so, with a hint.
            out.append(f"  if (!*{m}_r) return std::unexpected(Diagnostics({{args.missing_argument({c_str(p['name'])})}}));")
            out.append(f"  {t} {m} = std::move(**{m}_r);")
        elif "default" in p:
            out.append(f"  {t} {m} = *{m}_r ? std::move(**{m}_r) : default_{member(p['name'])}();")
        else:
            out.append(f"  std::optional<{t}> {m} = std::move(*{m}_r);")
    out.append("  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));")
    call_args = ", ".join(["engine"] + [f"std::move({m})" for m in names])
    out.append(f"  auto r = gen::into_result({fn['impl']}({call_args}), args.span());")
    out.append("  if (!r) return std::unexpected(std::move(r.error()));")
    out.append(f"  return Cast<{fn['returns']}>::into(*r);")
    out.append("}")
    out.append(f"}}  // namespace {n}_gen")
    out.append(f"const NativeFuncData {n}_func = {{")
    out.append(f"  {c_str(fn['name'])}, {c_str(fn['title'])}, {c_str(fn.get('docs', ''))},")
    out.append(f"  std::span<const char* const>({n}_gen::keywords, {len(kws)}),")
    out.append(f"  std::span<const ParamInfo>({n + '_gen::params' if params else 'static_cast<const ParamInfo*>(nullptr)'}, {len(params)}),")
    out.append(f"  +[]() {{ return Cast<{fn['returns']}>::info(); }},")
    out.append(f"  {n}_gen::call,")
    if "scope" in fn:
        out.append(f"  &{fn['scope']},")
    out.append("};")
    out.append("")
    return out


def gen_source(path, stem, ns, elements, functions, includes):
    out = [
        "// Generated from the description " + stem + ".toml; do not edit.",
        f'#include "{stem}.hpp"',
        "",
    ]
    for inc in includes:
        out.append(f'#include "{inc}"')
    out += ["", f"namespace {ns} {{", ""]
    for e in elements:
        out += gen_element(path, stem, e)
    for fn in functions:
        out += gen_function(fn)
    out.append(f"}}  // namespace {ns}")
    out.append("")
    return "\n".join(out)


def load(path):
    try:
        with open(path, "rb") as f:
            doc = tomllib.load(f)
    except (OSError, tomllib.TOMLDecodeError) as err:
        raise DescriptionError(f"{path}: {err}") from err
    elements = doc.get("element", [])
    functions = doc.get("function", [])
    names = set()
    for e in elements:
        check_element(path, e)
        # An element bound in another element's scope (`in_scope`) has its own namespace.
        key = (e.get("in_scope", ""), e["name"])
        if key in names:
            fail(path, f"element {e['name']}", "declared twice")
        names.add(key)
    for fn in functions:
        check_function(path, fn)
    return doc.get("header_include", []), doc.get("include", []), elements, functions


def write_if_changed(path, text):
    path = pathlib.Path(path)
    if path.exists() and path.read_text() == text:
        return
    path.write_text(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--registry")
    ap.add_argument("--namespace", default="morvane::library")
    ap.add_argument("--source-root", default="")
    ap.add_argument("descriptions", nargs="+")
    args = ap.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    all_elements, all_functions, stems = [], [], []
    try:
        for d in args.descriptions:
            header_includes, includes, elements, functions = load(d)
            stem = pathlib.Path(d).stem
            shown = d
            if args.source_root and d.startswith(args.source_root):
                shown = d[len(args.source_root):].lstrip("/")
            write_if_changed(out / f"{stem}.hpp", gen_header(stem, args.namespace, elements, functions, header_includes))
            write_if_changed(out / f"{stem}.cpp", gen_source(shown, stem, args.namespace, elements, functions, includes))
            all_elements += elements
            all_functions += functions
            stems.append(stem)
    except DescriptionError as err:
        print(f"element generator: {err}", file=sys.stderr)
        return 1
    if args.registry:
        lines = ["// Generated: every element and native function of the library; do not edit."]
        lines += [f'#include "{s}.hpp"' for s in stems]
        lines += ["", f"namespace {args.namespace} {{", ""]
        lines.append("std::span<const ContentVtable* const> registered_elements() {")
        lines.append("  static const ContentVtable* const tables[] = {" +
                     ", ".join(f"&{e['type']}::table()" for e in all_elements) + ("" if all_elements else "nullptr") + "};")
        lines.append(f"  return std::span<const ContentVtable* const>(tables, {len(all_elements)});")
        lines.append("}")
        lines.append("std::span<const NativeFuncData* const> registered_functions() {")
        lines.append("  static const NativeFuncData* const records[] = {" +
                     ", ".join(f"&{member(fn['name'])}_func" for fn in all_functions) + ("" if all_functions else "nullptr") + "};")
        lines.append(f"  return std::span<const NativeFuncData* const>(records, {len(all_functions)});")
        lines.append("}")
        lines.append(f"}}  // namespace {args.namespace}")
        lines.append("")
        write_if_changed(args.registry, "\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
