#pragma once
// Types: a reference to a static record that holds the type's names and, built once per
// process on first request, its constructor and its scope of methods and constants.

#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

struct NativeFuncData;

struct TypeRecord {
  const char* name;       // what scripts write: "int", "dictionary"
  const char* long_name;  // what messages say: "integer", "dictionary"
  const char* title;
  const char* docs;
  const char* source_path;
  const char* type_name;
  std::span<const char* const> keywords;
  // Null when the type has no constructor (or its constructor is not part of the library
  // yet); otherwise yields the constructor's function record.
  const NativeFuncData* (*constructor)();
  Scope (*scope)();  // null: the empty scope

  // Filled once, on first request, whichever thread asks first.
  mutable std::once_flag constructor_once;
  mutable const NativeFuncData* constructor_value = nullptr;
  mutable std::once_flag scope_once;
  mutable std::optional<Scope> scope_value;
};

// The record of a value variant's type (the dynamic variant has no record of its own:
// its object's type answers).
const TypeRecord& builtin_type(Value::Kind kind);

std::string_view type_long_name(Type t);
std::string_view type_short_name(Type t);
// The record is `auto`'s or `none`'s: "type(auto)"; any other: its short name.
std::string type_repr(Type t);
// The constructor as a function value, or "type {long name} does not have a constructor".
StrResult<Value> type_constructor(Type t);
const Scope& type_scope(Type t);

// The type of a value; for a dynamic value its object's own.
Type type_of(const Value& v);
inline std::string_view type_name_of(const Value& v) { return type_long_name(type_of(v)); }

// The native function `type`.
const NativeFuncData& type_function();

}  // namespace morvane::library
