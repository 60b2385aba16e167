#pragma once
// The one ordered list of what the library binds. Documents see their names in this
// order, and listings and documentation follow it, so every module adds its definitions
// here at their place instead of binding them elsewhere.

#include <optional>
#include <span>

#include "morvane/library/library.hpp"

namespace morvane::library::order {

struct Needs {
  const Dict& inputs;
  const Module& math;
  const Features& features;
};

struct Entry;
// The bound value; none when the module that defines it leaves it out.
using Provide = std::optional<Value> (*)(const Entry&, const Needs&);

struct Entry {
  const char* name;
  // Null: the module that defines it is not part of the engine yet. The name keeps its
  // place so the order cannot drift when it arrives.
  Provide provide;
  // Bound only when the library is built with this feature.
  std::optional<Feature> feature = std::nullopt;
  // Instead of one value: binds a whole table here, each name with the group's
  // category (the symbol vocabulary's entries in the math scope).
  void (*expand)(Scope&) = nullptr;
};

// A run of entries bound with one category current (none: without category).
struct Group {
  std::optional<Category> category;
  std::span<const Entry> entries;
};

std::span<const Group> global_groups();
std::span<const Group> math_groups();
// The pdf module's definitions, without category.
std::span<const Entry> pdf_entries();

}  // namespace morvane::library::order
