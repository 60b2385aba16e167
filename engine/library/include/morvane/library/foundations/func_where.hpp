#pragma once
// What `where` on an element function yields: the element and the field values asked
// for, in the order written (field 255 is the label). The selector module matches it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "morvane/library/foundations/bounds.hpp"

namespace morvane::library {

struct ElementWhere {
  const ContentVtable* element = nullptr;
  std::vector<std::pair<std::uint8_t, Value>> fields;

  void debug(std::string& out) const;
  std::string repr() const;
  friend bool operator==(const ElementWhere& a, const ElementWhere& b);
  void hash(DynHasher& h) const;
  static const TypeRecord& type_record();
};

}  // namespace morvane::library
