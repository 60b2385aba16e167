/*
 * Holds one record per kind of value and answers questions about types from it: names,
 * constructor, scope and the type of a given value. A value's kind is the index of its row, so the
 * table and the enumeration must stay in step. Constructors and scopes are stored as functions and
 * run on first request, after which the result is kept in the record. A type without a record is
 * treated as the type of none throughout.
 */
#include "morvane/library/foundations/ty.hpp"

#include <array>

#include "foundations.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/func.hpp"
#include "collection_types.hpp"
#include "content_elements.hpp"
#include "morvane/library/layout/scopes.hpp"
#include "morvane/library/visualize/gradient.hpp"
#include "morvane/library/visualize/named.hpp"
#include "morvane/library/visualize/tiling.hpp"
#include "date_types.hpp"
#include "natives.hpp"
#include "number_types.hpp"
#include "morvane/library/foundations/symbol.hpp"

namespace morvane::library {
namespace {

// The table stores functions that return a record, not the records themselves; these two give
// existing records that form.
const NativeFuncData* type_ctor() { return &type_func; }
const NativeFuncData* label_ctor() { return &label_func; }

constexpr const char* kSource = "engine/library/src/ty.cpp";
constexpr const char* kTilingKeywords[] = {"pattern"};

// Shorthand for a row with no documentation, keywords or scope. The title fills two slots, so a
// type whose two names differ, such as "Arguments" and "Args", is written out in full instead.
#define MORVANE_TYPE(name, long_name, title, ctor)                                     \
  TypeRecord {                                                                         \
    name, long_name, title, "", kSource, title, {}, ctor, nullptr, {}, nullptr, {}, {} \
  }
// Types whose modules give their constructor and scope.
#define MORVANE_TYPE_WITH(name, long_name, title, ctor, scope)                       \
  TypeRecord {                                                                       \
    name, long_name, title, "", kSource, title, {}, ctor, scope, {}, nullptr, {}, {} \
  }

// In the order of the value variants. Constructors of types whose modules are not part of
// the library yet stay empty until those modules register them here.
TypeRecord kTypes[] = {
    MORVANE_TYPE("none", "none", "None", nullptr),
    MORVANE_TYPE("auto", "auto", "Auto", nullptr),
    MORVANE_TYPE("bool", "boolean", "Boolean", nullptr),
    MORVANE_TYPE_WITH("int", "integer", "Integer", &int_constructor, &int_scope),
    MORVANE_TYPE_WITH("float", "float", "Float", &float_constructor, &float_scope),
    TypeRecord{"length",
               "length",
               "Length",
               length_docs(),
               kSource,
               "Length",
               {},
               nullptr,
               &length_scope,
               {},
               nullptr,
               {},
               {}},
    TypeRecord{"angle",
               "angle",
               "Angle",
               angle_docs(),
               kSource,
               "Angle",
               {},
               nullptr,
               &angle_scope,
               {},
               nullptr,
               {},
               {}},
    TypeRecord{"ratio",
               "ratio",
               "Ratio",
               ratio_docs(),
               kSource,
               "Ratio",
               {},
               nullptr,
               nullptr,
               {},
               nullptr,
               {},
               {}},
    TypeRecord{"relative",
               "relative length",
               "Relative Length",
               relative_docs(),
               kSource,
               "Rel",
               {},
               nullptr,
               nullptr,
               {},
               nullptr,
               {},
               {}},
    TypeRecord{"fraction",
               "fraction",
               "Fraction",
               fraction_docs(),
               kSource,
               "Fr",
               {},
               nullptr,
               nullptr,
               {},
               nullptr,
               {},
               {}},
    TypeRecord{"color",
               "color",
               "Color",
               color_docs(),
               kSource,
               "Color",
               {},
               nullptr,
               &color_scope,
               {},
               nullptr,
               {},
               {}},
    TypeRecord{"gradient",
               "gradient",
               "Gradient",
               gradient_docs(),
               kSource,
               "Gradient",
               {},
               nullptr,
               &gradient_scope,
               {},
               nullptr,
               {},
               {}},
    TypeRecord{"tiling",
               "tiling",
               "Tiling",
               "A repeating tiling fill: content laid out once and repeated in a grid of cells.",
               kSource,
               "Tiling",
               std::span<const char* const>(kTilingKeywords),
               &tiling_constructor,
               nullptr,
               {},
               nullptr,
               {},
               {}},
    MORVANE_TYPE("symbol", "symbol", "Symbol", &symbol_constructor),
    MORVANE_TYPE_WITH("version", "version", "Version", &version_constructor, &version_scope),
    MORVANE_TYPE_WITH("str", "string", "String", &str_constructor, &str_scope),
    MORVANE_TYPE_WITH("bytes", "bytes", "Bytes", &bytes_constructor, &bytes_scope),
    MORVANE_TYPE("label", "label", "Label", label_ctor),
    MORVANE_TYPE_WITH("datetime", "datetime", "Datetime", &datetime_constructor, &datetime_scope),
    MORVANE_TYPE("decimal", "decimal", "Decimal", &decimal_constructor),
    MORVANE_TYPE_WITH("duration", "duration", "Duration", &duration_constructor, &duration_scope),
    TypeRecord{"content",
               "content",
               "Content",
               content_docs(),
               kSource,
               "Content",
               {},
               nullptr,
               &content_scope,
               {},
               nullptr,
               {},
               {}},
    MORVANE_TYPE("styles", "styles", "Styles", nullptr),
    MORVANE_TYPE_WITH("array", "array", "Array", &array_constructor, &array_scope),
    MORVANE_TYPE_WITH("dictionary", "dictionary", "Dictionary", &dict_constructor, &dict_scope),
    MORVANE_TYPE_WITH("function", "function", "Function", nullptr, &function_scope),
    TypeRecord{"arguments",
               "arguments",
               "Arguments",
               "",
               kSource,
               "Args",
               {},
               &args_constructor,
               &args_scope,
               {},
               nullptr,
               {},
               {}},
    MORVANE_TYPE("type", "type", "Type", type_ctor),
    MORVANE_TYPE("module", "module", "Module", nullptr),
    // A dynamic value whose table is missing: only a defect can make one.
    MORVANE_TYPE("dynamic", "dynamic value", "Dynamic", nullptr),
};
#undef MORVANE_TYPE
#undef MORVANE_TYPE_WITH
// Catches a row added or dropped without updating the count, but not two rows swapped, which would
// silently give values the wrong type.
static_assert(std::size(kTypes) == 30);

}  // namespace

// The kind is used as an index with no range check: row 0 is "none", row 3 is "int" and row 29,
// the last, is "dynamic".
const TypeRecord& builtin_type(Value::Kind kind) { return kTypes[static_cast<std::size_t>(kind)]; }

std::string_view type_long_name(Type t) { return t.record ? t.record->long_name : "none"; }
std::string_view type_short_name(Type t) { return t.record ? t.record->name : "none"; }

// Auto and none get the wrapped form because their bare names would read as the values rather than
// the types. Records are compared by address, which works because each builtin type has a single
// row.
std::string type_repr(Type t) {
  if (t.record == &builtin_type(Value::Kind::Auto)) return "type(auto)";
  if (t.record == &builtin_type(Value::Kind::None) || t.record == nullptr) return "type(none)";
  return t.record->name;
}

// A type with no constructor function and one whose function returns null end in the same error,
// which uses the long name: for bool it reads "type boolean does not have a constructor".
StrResult<Value> type_constructor(Type t) {
  const TypeRecord* r = t.record ? t.record : &builtin_type(Value::Kind::None);
  // Runs once per record even when several threads ask at the same time. A null result is kept as
  // well, so a missing constructor is not looked up again.
  std::call_once(r->constructor_once,
                 [r] { r->constructor_value = r->constructor ? r->constructor() : nullptr; });
  if (r->constructor_value == nullptr) {
    return std::unexpected(
        SharedString("type " + std::string(r->long_name) + " does not have a constructor"));
  }
  Func f;
  f.set_native(r->constructor_value);
  return Value(std::move(f));
}

// Returns a reference into the record, so the scope is shared by later callers and not rebuilt. A
// type without a scope function gets an empty scope rather than an error.
const Scope& type_scope(Type t) {
  const TypeRecord* r = t.record ? t.record : &builtin_type(Value::Kind::None);
  // A scope function must not ask for the scope of its own type: call_once would be entered again
  // on the same flag and could not finish.
  std::call_once(r->scope_once, [r] { r->scope_value = r->scope ? r->scope() : Scope{}; });
  return *r->scope_value;
}

// A dynamic value names its own type through its operations table. Without that table it falls
// through to the row for its kind, the one called "dynamic".
Type type_of(const Value& v) {
  if (const Dyn* d = v.get_if<Dyn>()) {
    if (d->ops != nullptr) return d->ops->dyn_ty();
  }
  return Type{&builtin_type(v.kind())};
}

const NativeFuncData& type_function() { return type_func; }

Type type_construct(Engine&, Value value) { return type_of(value); }

}  // namespace morvane::library
