#pragma once
// What fills or strokes a drawn thing: a solid colour, a gradient or a tiling. Scripts
// pass one of those three values; the casts below turn them into a paint and back, and
// the generic optional and automatic wrappers list none and auto after them.

#include <string>
#include <variant>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/visualize/color_funcs.hpp"

namespace morvane::library {

struct Paint {
  std::variant<Color, Gradient, Tiling> v;  // Solid, Gradient, Tiling, in this order

  static Paint solid(Color c) { return Paint{std::move(c)}; }
  bool is_solid() const { return v.index() == 0; }
  friend bool operator==(const Paint& a, const Paint& b);
};

void hash_paint(DynHasher& h, const Paint& p);
std::string paint_repr(const Paint& p);

template <>
struct Cast<Paint> {
  static Value into(const Paint& p) {
    return std::visit([](const auto& x) { return Value(x); }, p.v);
  }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Color || v.kind() == Value::Kind::Gradient || v.kind() == Value::Kind::Tiling;
  }
  static HintedStrResult<Paint> from(const Value& v) {
    if (const Color* c = v.get_if<Color>()) return Paint{*c};
    if (const Gradient* g = v.get_if<Gradient>()) return Paint{*g};
    if (const Tiling* t = v.get_if<Tiling>()) return Paint{*t};
    return std::unexpected(info().error(v));
  }
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Color) + CastInfo::of(Value::Kind::Gradient) + CastInfo::of(Value::Kind::Tiling);
  }
};

}  // namespace morvane::library
