/*
 * Turns the presentation attributes of the element being converted into user-unit lengths,
 * opacities, paints, fills and strokes. The lookups work on `chain`, the path of element ids from
 * the root down to the current element, so the results depend on what is pushed there at the time
 * of the call. Text is found by `own` or `prop`, parsed by the value grammars, and scaled by
 * `to_user` with the viewport, the dpi and the font size. `fill` and `stroke` sit on top: each
 * computes an opacity first and lets `paint` multiply a colour's alpha into it.
 */
#include <algorithm>
#include <cmath>

#include "convert.hpp"

namespace morvane::svg::detail {

// The total only grows and `too_large` latches, so after one refusal each later call fails too.
// Reaching exactly `kMaxElements` is still accepted; one more is not.
bool Converter::spend(std::size_t n) {
  if (too_large) return false;
  budget += n;
  if (budget > kMaxElements) too_large = true;
  return !too_large;
}

const std::string* Converter::own(std::string_view name) const { return current().attr(name); }

// Searches from the innermost element outwards. The literal value "inherit" is stepped over even
// when `inherit` is false, so a non-inherited property can still take its parent's value on
// request, but an absent attribute then ends the search.
const std::string* Converter::prop(std::string_view name, bool inherit) const {
  for (std::size_t i = chain.size(); i-- > 0;) {
    const std::string* v = doc.at(chain[i]).attr(name);
    if (v != nullptr && trim(*v) != "inherit") return v;
    if (!inherit && v == nullptr) return nullptr;
  }
  return nullptr;
}

double Converter::font_size() const {
  // From the root down: em and % are relative to the parent's size.
  double size = options.font_size;
  // Sizes compound along the chain: with a default of 16, "2em" on a group and "50%" on its child
  // give 32 and then 16. A value that does not parse, or is negative, leaves the parent's size in
  // force.
  for (std::uint32_t id : chain) {
    const std::string* v = doc.at(id).attr("font-size");
    if (v == nullptr) continue;
    const std::string_view t = trim(*v);
    static constexpr std::pair<std::string_view, double> keywords[] = {
        {"xx-small", 9}, {"x-small", 10}, {"small", 13},   {"medium", 16},
        {"large", 18},   {"x-large", 24}, {"xx-large", 32}};
    bool keyword = false;
    for (const auto& [k, px] : keywords) {
      if (t == k) {
        size = px;
        keyword = true;
      }
    }
    if (t == "larger") size *= 1.2;
    if (t == "smaller") size /= 1.2;
    if (keyword || t == "larger" || t == "smaller") continue;
    auto l = parse_length(t);
    if (!l || l->number < 0) continue;
    switch (l->unit) {
      case LengthUnit::Em:
        size = l->number * size;
        break;
      case LengthUnit::Ex:
        size = l->number * size / 2;
        break;
      case LengthUnit::Percent:
        size = l->number * size / 100;
        break;
      default:
        // Em, ex and percent must be handled above and not reach this call, because `to_user` asks
        // `font_size` for em and ex and would recurse without end.
        size = to_user(*l, Axis::X);
    }
  }
  return size;
}

// Absolute units go through the dpi, at 72 points or 6 picas to the inch: at 96 dpi, 12pt gives
// 16. Each em or ex walks the whole chain again through `font_size`.
double Converter::to_user(Length l, Axis axis) const {
  const double n = l.number;
  switch (l.unit) {
    case LengthUnit::None:
    case LengthUnit::Px:
      return n;
    case LengthUnit::Pt:
      return n * options.dpi / 72;
    case LengthUnit::Pc:
      return n * options.dpi / 6;
    case LengthUnit::Mm:
      return n * options.dpi / 25.4;
    case LengthUnit::Cm:
      return n * options.dpi / 2.54;
    case LengthUnit::In:
      return n * options.dpi;
    case LengthUnit::Em:
      return n * font_size();
    case LengthUnit::Ex:
      return n * font_size() / 2;
    case LengthUnit::Percent:
      switch (axis) {
        case Axis::X:
          return n * vp_w / 100;
        case Axis::Y:
          return n * vp_h / 100;
        case Axis::Diagonal:
          // The root mean square of the two sides, for lengths that belong to neither axis. In a
          // 300 by 400 viewport it is about 353.6, so 10% gives about 35.4.
          return n * std::sqrt((vp_w * vp_w + vp_h * vp_h) / 2) / 100;
      }
  }
  return n;
}

// Reads the element's own attribute only, so geometry is not inherited. The fallback is already in
// user units and also covers text that does not parse.
double Converter::length_attr(std::string_view name, Axis axis, double fallback) const {
  const std::string* v = own(name);
  if (v == nullptr) return fallback;
  auto l = parse_length(*v);
  return l ? to_user(*l, axis) : fallback;
}

double Converter::number_prop(std::string_view name, bool inherit, double fallback) const {
  const std::string* v = prop(name, inherit);
  if (v == nullptr) return fallback;
  auto l = parse_length(*v);
  return l ? to_user(*l, Axis::Diagonal) : fallback;
}

// Absent or unparsable text means fully opaque. Out-of-range values are clamped, so "150%" gives
// 1.
double Converter::opacity_prop(std::string_view name, bool inherit) const {
  const std::string* v = prop(name, inherit);
  if (v == nullptr) return 1;
  auto l = parse_length(*v);
  if (!l) return 1;
  const double o = l->unit == LengthUnit::Percent ? l->number / 100 : l->number;
  return std::clamp(o, 0.0, 1.0);
}

Color Converter::current_color() const {
  const std::string* v = prop("color", true);
  if (v == nullptr) return {};
  auto c = parse_color(*v);
  return c ? c->color : Color{};
}

// `opacity` is both input and output: a fill-opacity of 0.4 with an rgba alpha of 0.5 leaves 0.2.
// It changes only when a colour is parsed here, not for a paint server or currentColor. An empty
// result means nothing is painted.
std::optional<Paint> Converter::paint(std::string_view value, double& opacity) {
  value = trim(value);
  if (value == "none") return std::nullopt;
  if (value == "currentColor") return Paint{current_color()};
  if (value.starts_with("url(")) {
    const auto close = value.find(')');
    const std::string_view fallback =
        close == std::string_view::npos ? std::string_view() : trim(value.substr(close + 1));
    const std::uint32_t id = doc.by_ref(value);
    if (id != kNone) {
      if (auto p = server(id)) return p;
      // A server that paints nothing (no stops) leaves the shape unpainted.
      if (doc.at(id).tag.ends_with("Gradient") || doc.at(id).tag == "pattern") return std::nullopt;
    }
    if (fallback.empty() || fallback == "none") return std::nullopt;
    // The fallback is strictly shorter than the value it came from, so the recursion ends.
    // "url(#gone) red" comes back here as "red".
    return paint(fallback, opacity);
  }
  auto c = parse_color(value);
  if (!c) return std::nullopt;
  opacity *= c->alpha;
  return Paint{c->color};
}

std::optional<Fill> Converter::fill() {
  Fill f;
  f.opacity = opacity_prop("fill-opacity", true);
  const std::string* v = prop("fill", true);
  std::optional<Paint> p;
  if (v == nullptr) {
    p = Paint{Color{}};
  } else {
    p = paint(*v, f.opacity);
    // An invalid colour counts as absent: black.
    if (!p && trim(*v) != "none" && !trim(*v).starts_with("url(")) p = Paint{Color{}};
  }
  if (!p) return std::nullopt;
  f.paint = std::move(*p);
  // Inside a clip path the winding rule comes from its own property, and `in_clip` tells which of
  // the two applies.
  const std::string* rule = prop(in_clip > 0 ? "clip-rule" : "fill-rule", true);
  if (rule != nullptr && trim(*rule) == "evenodd") f.rule = FillRule::EvenOdd;
  return f;
}

std::optional<Stroke> Converter::stroke() {
  const std::string* v = prop("stroke", true);
  if (v == nullptr) return std::nullopt;
  Stroke s;
  // This has to be set before `paint`, which multiplies the colour's alpha into it.
  s.opacity = opacity_prop("stroke-opacity", true);
  auto p = paint(*v, s.opacity);
  if (!p) return std::nullopt;
  s.paint = std::move(*p);
  s.width = number_prop("stroke-width", true, 1);
  if (s.width <= 0) return std::nullopt;
  if (const auto* cap = prop("stroke-linecap", true)) {
    const auto t = trim(*cap);
    s.cap = t == "round" ? LineCap::Round : t == "square" ? LineCap::Square : LineCap::Butt;
  }
  if (const auto* join = prop("stroke-linejoin", true)) {
    const auto t = trim(*join);
    s.join = t == "round"        ? LineJoin::Round
             : t == "bevel"      ? LineJoin::Bevel
             : t == "miter-clip" ? LineJoin::MiterClip
             : t == "arcs"       ? LineJoin::Arcs
                                 : LineJoin::Miter;
  }
  s.miter_limit = std::max(1.0, number_prop("stroke-miterlimit", true, 4));
  if (const auto* dash = prop("stroke-dasharray", true); dash != nullptr && trim(*dash) != "none") {
    double sum = 0;
    bool ok = true;
    for (const auto& l : parse_length_list(*dash)) {
      const double d = to_user(l, Axis::Diagonal);
      if (d < 0) ok = false;
      sum += d;
      s.dashes.push_back(d);
    }
    // One negative entry discards the whole pattern, and so does a sum of zero; both leave a solid
    // line.
    if (!ok || sum <= 0) s.dashes.clear();
    // An odd list is repeated so that dashes and gaps pair up: 5 3 2 becomes 5 3 2 5 3 2. The copy
    // is needed because a vector must not insert a range of its own elements.
    if (s.dashes.size() % 2 == 1) {
      const auto copy = s.dashes;
      s.dashes.insert(s.dashes.end(), copy.begin(), copy.end());
    }
  }
  s.dash_offset = number_prop("stroke-dashoffset", true, 0);
  return s;
}

}  // namespace morvane::svg::detail
