#pragma once
// What fills or strokes a drawn thing: a solid colour, a gradient or a tiling. Scripts
// pass one of those three values; the casts below turn them into a paint and back, and
// the generic optional and automatic wrappers list none and auto after them.

#include <string>
#include <type_traits>
#include <variant>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/visualize/color_funcs.hpp"
#include "morvane/library/visualize/placement.hpp"

namespace morvane::library {

struct Paint {
  std::variant<Color, Gradient, Tiling> v;  // Solid, Gradient, Tiling, in this order

  static Paint solid(Color c) { return Paint{std::move(c)}; }
  bool is_solid() const { return v.index() == 0; }
  friend bool operator==(const Paint& a, const Paint& b);
  // For style properties that hold paints, with any hasher of the value items.
  template <class H>
  void hash(H& h) const;
  std::string debug() const;
};

void hash_paint(DynHasher& h, const Paint& p);

template <class H>
void Paint::hash(H& h) const {
  if constexpr (std::is_base_of_v<DynHasher, H>) {
    hash_paint(h, *this);
  } else {
    ErasedHasher<H> erased(h);
    hash_paint(erased, *this);
  }
}

std::string paint_repr(const Paint& p);

template <>
struct Cast<Paint> {
  static Value into(const Paint& p) {
    return std::visit([](const auto& x) { return Value(x); }, p.v);
  }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Color || v.kind() == Value::Kind::Gradient ||
           v.kind() == Value::Kind::Tiling;
  }
  static HintedStrResult<Paint> from(const Value& v) {
    if (const Color* c = v.get_if<Color>()) return Paint{*c};
    if (const Gradient* g = v.get_if<Gradient>()) return Paint{*g};
    if (const Tiling* t = v.get_if<Tiling>()) return Paint{*t};
    return std::unexpected(info().error(v));
  }
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Color) + CastInfo::of(Value::Kind::Gradient) +
           CastInfo::of(Value::Kind::Tiling);
  }
};

// Auto for a colour; a gradient's or tiling's own placement otherwise.
Smart<RelativeTo> paint_relative(const Paint& p);
// What is drawn on behalf of text (glyphs, rules, radicals) lays gradients and tilings
// over the text's container, so one fill spans the whole text.
Paint paint_as_decoration(const Paint& p);
// Text refuses a fill laid over itself: each glyph would get its own gradient.
SourceResult<void> check_text_fill(const Paint& fill, Span span);

struct SpannedPaint {
  Paint paint;
  Span span;
};

// The "fill" arguments: each named one is cast as it is taken, the first failure ends
// the reading, the last one wins; absent leaves the property unset.
SourceResult<std::optional<std::optional<Paint>>> read_fill(Args& args);
SourceResult<std::optional<Smart<std::optional<Paint>>>> read_smart_fill(Args& args);
// The text fill: the named ones as above, else the first positional colour, gradient or
// tiling, wherever it stands (the others stay for the constructor).
SourceResult<std::optional<SpannedPaint>> read_text_fill(Args& args);

// Box, block and shape fills default to none (unfilled); page and cell fills to auto.
inline std::optional<Paint> default_optional_fill() { return std::nullopt; }
inline Smart<std::optional<Paint>> default_smart_fill() { return Smart<std::optional<Paint>>(); }

namespace smart_detail {
template <>
inline void debug_payload<std::optional<Paint>>(std::string& out, const std::optional<Paint>& v) {
  out += v ? v->debug() : std::string("None");
}
}  // namespace smart_detail

}  // namespace morvane::library
