#pragma once
// The named-symbol vocabulary: constant tables of modules whose entries are single
// symbols, symbols with variants told apart by modifiers, or nested modules. The
// content is generated from data/vocabulary.txt; the tables live for the whole run and
// may be read from any thread.

#include <cstdint>
#include <span>
#include <string_view>

#include "morvane/symbols/modifier_set.hpp"

namespace morvane::symbols {

// One variant: its modifiers joined by ".", its value (one grapheme cluster) and the
// warning given when modifiers select it (null: none).
struct Variant {
  std::string_view modifiers;
  std::string_view value;
  const char* deprecation = nullptr;

  ModifierSet modifier_set() const { return ModifierSet(modifiers); }
};

struct Module;

struct Entry {
  enum class Kind : std::uint8_t { Single, Variants, Module };
  std::string_view name;
  Kind kind = Kind::Single;
  std::string_view single;            // Kind::Single
  std::span<const Variant> variants;  // Kind::Variants
  const Module* module = nullptr;     // Kind::Module
  const char* deprecation = nullptr;  // the warning of the entry as a whole (null: none)
};

// Entries sorted byte-wise by name, names unique.
struct Module {
  std::span<const Entry> entries;

  // The entry called `name`, or null.
  const Entry* find(std::string_view name) const;
};

// The root table: "emoji" and "sym", in that order.
const Module& root();
const Module& sym();
const Module& emoji();

}  // namespace morvane::symbols
