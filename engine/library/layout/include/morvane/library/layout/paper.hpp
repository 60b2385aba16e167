#pragma once
// The named paper sizes a page accepts for its width and height, in millimetres as
// written. Names match byte for byte: case, spaces and the Unicode form all count.

#include <span>
#include <string_view>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/layout/abs.hpp"

namespace morvane::library {

struct Paper {
  std::string_view name;
  double width_mm = 0;
  double height_mm = 0;

  Abs width() const { return Abs::mm(width_mm); }
  Abs height() const { return Abs::mm(height_mm); }
  // The entry of that name, without allocating; nothing for any other text.
  static const Paper* lookup(std::string_view name);
  // Every entry, in the order the documentation and the cast error list them.
  static std::span<const Paper> all();
  // The page's default paper.
  static const Paper& a4() { return *lookup("a4"); }
  friend bool operator==(const Paper& a, const Paper& b) { return a.name == b.name; }
};

template <>
struct Cast<Paper> {
  static Value into(const Paper& p);
  static bool castable(const Value& v);
  static HintedStrResult<Paper> from(const Value& v);
  static CastInfo info();
};

}  // namespace morvane::library
