#pragma once
// The text of a raw element: one string from a script, or the lines of a backtick run,
// each with the span it came from, so that highlighted pieces point back into the source.

#include <string>
#include <variant>
#include <vector>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/foundations/hash.hpp"

namespace morvane::library {

struct RawLineText {
  Str text;
  Span span;
};

struct RawContent {
  std::variant<Str, std::vector<RawLineText>> v;

  static RawContent lines(std::vector<RawLineText> lines) { return RawContent{std::move(lines)}; }
  // The whole text; lines are joined with line feeds, none after the last.
  Str get() const;
  // Spans take no part: equal texts are equal contents, whichever form holds them.
  friend bool operator==(const RawContent& a, const RawContent& b);
};

template <>
struct Cast<RawContent> {
  static Value into(const RawContent& c) { return Cast<Str>::into(c.get()); }
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedStrResult<RawContent> from(const Value& v) {
    auto s = Cast<Str>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return RawContent{std::move(*s)};
  }
  static CastInfo info() { return Cast<Str>::info(); }
};

// Equal contents hash equally, so the hash reads the joined text.
inline void hash_value(utils::StableHasher& h, const RawContent& c) {
  h.write_str(c.get().text.view());
}
inline void debug_value(std::string& out, const RawContent& c) { gen::debug_value(out, c.get()); }
namespace gen {
using morvane::library::debug_value;
}  // namespace gen

}  // namespace morvane::library
