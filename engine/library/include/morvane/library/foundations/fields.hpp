#pragma once
// Reading `value.name`: symbol modifiers, version components, dictionary keys, element
// fields, scope members, named arguments, and the few built-in fields of lengths.

#include <string_view>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

// The entry point; deprecated scope members are reported through `sink`.
StrResult<Value> field(const Value& v, std::string_view name, WarningSink& sink);

namespace fields {
StrResult<Value> field(const Value& v, std::string_view name);
SharedString missing_field(std::string_view type, std::string_view name);
SharedString no_fields(std::string_view type);
}  // namespace fields

}  // namespace morvane::library
