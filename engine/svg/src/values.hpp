#pragma once
// The value grammars of attributes: numbers, lengths, colours, lists, transforms and
// path data. Every parser refuses NaN and infinities, so such an attribute counts as
// invalid and its default holds.

#include <optional>
#include <string_view>
#include <vector>

#include "morvane/svg/tree.hpp"

namespace morvane::svg::detail {

// Reads a number at `s`, advancing past it; none (and `s` unchanged) if there is none.
std::optional<double> read_number(std::string_view& s);
void skip_ws(std::string_view& s);
void skip_ws_comma(std::string_view& s);
std::string_view trim(std::string_view s);

enum class LengthUnit : std::uint8_t { None, Px, Pt, Pc, Mm, Cm, In, Em, Ex, Percent };
struct Length {
  double number = 0;
  LengthUnit unit = LengthUnit::None;
};
std::optional<Length> read_length(std::string_view& s);
std::optional<Length> parse_length(std::string_view s);  // the whole text
std::vector<Length> parse_length_list(std::string_view s);
std::vector<double> parse_number_list(std::string_view s);  // stops at the first bad item

struct Rgba {
  Color color;
  double alpha = 1;
};
// Keywords, #rgb, #rrggbb (and with alpha), rgb(), rgba(), hsl(), hsla(); not currentColor.
std::optional<Rgba> parse_color(std::string_view s);

std::optional<Transform> parse_transform(std::string_view s);

// Arcs become cubics; quadratics are raised to cubics. A bad command ends the data
// there, keeping what was read (as browsers draw the part before an error).
PathData parse_path(std::string_view s);

// Appends an elliptical arc from `from` to `to` as cubics.
void arc_to(PathData& out, Point from, double rx, double ry, double angle, bool large, bool sweep,
            Point to);

std::optional<AspectRatio> parse_aspect(std::string_view s);
// The transform that fits `view` into a viewport of `w` by `h` at (x, y).
Transform view_box_transform(const Rect& view, AspectRatio aspect, double x, double y, double w,
                             double h);

}  // namespace morvane::svg::detail
