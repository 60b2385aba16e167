#pragma once
// The static record of a native function: its names, parameters, return type and the
// wrapper that takes typed arguments out of a call and calls the implementation.

#include <optional>
#include <mutex>
#include <span>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

struct ParamInfo {
  const char* name;
  const char* docs;
  CastInfo (*input)();
  std::optional<Value> (*default_value)();  // null: no default
  bool positional;
  bool named;
  bool variadic;
  bool required;
};

struct NativeFuncData {
  const char* name;
  const char* title;
  const char* docs;
  std::span<const char* const> keywords;
  std::span<const ParamInfo> params;
  CastInfo (*returns)();
  // Takes the parameters out of the arguments, fails on any left over, then calls.
  SourceResult<Value> (*call)(Engine&, Args&);
  // Builds the function's own scope (null: empty), once, on first request.
  Scope (*scope_entry)() = nullptr;
  mutable std::once_flag scope_once{};
  mutable std::optional<Scope> scope_value{};

  const Scope& scope() const {
    std::call_once(scope_once, [this] { scope_value = scope_entry ? scope_entry() : Scope{}; });
    return *scope_value;
  }
};

// The library's native functions, in the order of their descriptions.
std::span<const NativeFuncData* const> registered_functions();

}  // namespace morvane::library
