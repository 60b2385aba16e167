/*
 * Lets a paint, which holds a color, a gradient or a tiling, be compared, hashed, printed,
 * adjusted and read from arguments as one value. Most functions find the alternative held and pass
 * the work to the matching color, gradient or tiling function, with tiling or color as the case
 * left over. The relative setting exists for gradients and tilings alone, so a plain color passes
 * through those functions unchanged. The readers at the end take a fill out of the arguments.
 */
#include "morvane/library/visualize/paint.hpp"

#include "color_args.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/visualize/gradient.hpp"
#include "morvane/library/visualize/tiling.hpp"

namespace morvane::library {

bool operator==(const Paint& a, const Paint& b) {
  // Once the indices match, the std::get calls on b below cannot throw, since b holds the same
  // alternative as a.
  if (a.v.index() != b.v.index()) return false;
  if (const Color* x = std::get_if<Color>(&a.v)) return color_eq(*x, std::get<Color>(b.v));
  if (const Gradient* g = std::get_if<Gradient>(&a.v))
    return gradient_eq(*g, std::get<Gradient>(b.v));
  return tiling_eq(std::get<Tiling>(a.v), std::get<Tiling>(b.v));
}

// Contents, not handles: equal paints made separately hash alike.
void hash_paint(DynHasher& h, const Paint& p) {
  // The index goes in first, so the kind of paint is part of the hash, just as operator== compares
  // it first.
  h.write_u64(p.v.index());
  if (const Color* c = std::get_if<Color>(&p.v)) {
    hash_color(h, *c);
  } else if (const Gradient* g = std::get_if<Gradient>(&p.v)) {
    hash_gradient(h, *g);
  } else {
    hash_tiling(h, std::get<Tiling>(p.v));
  }
}

std::string Paint::debug() const { return paint_repr(*this); }

std::string paint_repr(const Paint& p) { return repr(Cast<Paint>::into(p)); }

Smart<RelativeTo> paint_relative(const Paint& p) {
  if (const Gradient* g = std::get_if<Gradient>(&p.v)) return gradient_relative(*g);
  if (const Tiling* t = std::get_if<Tiling>(&p.v)) return tiling_relative(*t);
  return Smart<RelativeTo>();
}

// The parent setting replaces whatever the gradient or tiling had, an explicit self included.
Paint paint_as_decoration(const Paint& p) {
  const auto parent = Smart<RelativeTo>::custom(RelativeTo::Parent);
  if (const Gradient* g = std::get_if<Gradient>(&p.v))
    return Paint{gradient_with_relative(*g, parent)};
  if (const Tiling* t = std::get_if<Tiling>(&p.v)) return Paint{tiling_with_relative(*t, parent)};
  return p;
}

SourceResult<void> check_text_fill(const Paint& fill, Span span) {
  const Smart<RelativeTo> r = paint_relative(fill);
  // Only an explicit self is refused; an automatic setting passes, and so does a plain color,
  // which has no setting.
  if (r.is_custom() && r.custom_value() == RelativeTo::Self) {
    SourceDiagnostic d = SourceDiagnostic::error(
        span, SharedString("gradients and tilings on text must be relative to the parent"));
    d.hint(SharedString("make sure to set `relative: auto` on your text fill"));
    return std::unexpected(Diagnostics({std::move(d)}));
  }
  return {};
}

SourceResult<std::optional<std::optional<Paint>>> read_fill(Args& args) {
  return color_args::named_each<std::optional<Paint>>(args, "fill");
}

SourceResult<std::optional<Smart<std::optional<Paint>>>> read_smart_fill(Args& args) {
  return color_args::named_each<Smart<std::optional<Paint>>>(args, "fill");
}

SourceResult<std::optional<SpannedPaint>> read_text_fill(Args& args) {
  std::optional<SpannedPaint> out;
  const auto& items = args.items();
  bool named = false;
  // This scan only reads, so make_mut is reached only when there is a named fill to remove.
  for (const auto& a : items) named = named || (a.name && a.name->view() == "fill");
  if (named) {
    auto& list = args.items_mut().make_mut();
    // Each named fill is removed and cast, and the last one wins: red then blue gives blue, yet a
    // bad earlier one still fails the call. The index stays put after an erase because the next
    // argument has moved into that slot.
    for (std::size_t i = 0; i < list.size();) {
      if (!list[i].name || list[i].name->view() != "fill") {
        ++i;
        continue;
      }
      Arg arg = std::move(list[i]);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      auto p = Cast<Paint>::from(arg.value);
      if (!p) return std::unexpected(args_detail::cast_failure(arg, std::move(p.error())));
      out = SpannedPaint{std::move(*p), arg.value_span};
    }
    // A named fill ends the search here, so a paint given by position is left in the arguments.
    return out;
  }
  if (auto arg = color_args::take_first_where(
          args, [](const Value& v) { return Cast<Paint>::castable(v); })) {
    auto p = Cast<Paint>::from(arg->value);
    if (!p) return std::unexpected(args_detail::cast_failure(*arg, std::move(p.error())));
    out = SpannedPaint{std::move(*p), arg->value_span};
  }
  return out;
}

}  // namespace morvane::library
