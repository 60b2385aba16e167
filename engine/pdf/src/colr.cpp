// The COLR paint graph: every read is bounded by the table, a paint that does not fit is
// skipped, and a graph past the depth or paint bound draws nothing at all (it is walked
// once without drawing before it is drawn). Variation deltas are not applied: a glyph
// is drawn with its default values.

#include "colr.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace morvane::pdf::colr {

namespace {

// Draws a colour glyph by walking the paint graph of a font's COLR table, through big-endian reads
// that answer nothing past the table's end. A Walker finds the glyph's root paint and recurses
// through paint, which sends fills to fill_box and wraps children in clips, transforms or groups.
// cur_, out_ and glyphs_ follow the recursion and are put back on the way out, while visited_,
// stops_ and failed_ run on for the whole glyph. draw first runs a Walker without a surface and
// starts a second one that draws when the first answers Drawn, so a graph that breaks a bound
// leaves the surface untouched.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> t) : t_(t) {}
  // Compares by subtraction because at + n could wrap for a huge offset; the first test keeps
  // size() - at from going below zero. With n = 0 it asks whether at is within the table or
  // exactly at its end.
  bool has(std::size_t at, std::size_t n) const { return at <= t_.size() && n <= t_.size() - at; }
  std::optional<std::uint8_t> u8(std::size_t at) const {
    if (!has(at, 1)) return std::nullopt;
    return t_[at];
  }
  std::optional<std::uint16_t> u16(std::size_t at) const {
    if (!has(at, 2)) return std::nullopt;
    return static_cast<std::uint16_t>((t_[at] << 8) | t_[at + 1]);
  }
  std::optional<std::int16_t> i16(std::size_t at) const {
    auto v = u16(at);
    if (!v) return std::nullopt;
    return static_cast<std::int16_t>(*v);
  }
  std::optional<std::uint32_t> u24(std::size_t at) const {
    if (!has(at, 3)) return std::nullopt;
    return (std::uint32_t{t_[at]} << 16) | (std::uint32_t{t_[at + 1]} << 8) | t_[at + 2];
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    if (!has(at, 4)) return std::nullopt;
    // Each byte is widened before its shift: as a plain int, a top byte of 128 or more would be
    // shifted into the sign bit.
    return (std::uint32_t{t_[at]} << 24) | (std::uint32_t{t_[at + 1]} << 16) |
           (std::uint32_t{t_[at + 2]} << 8) | t_[at + 3];
  }
  std::size_t size() const { return t_.size(); }

 private:
  std::span<const std::uint8_t> t_;
};

// Where the version 1 lists start, 0 when absent.
struct Header {
  // Byte offsets from the start of the table. Offsets stored inside a list count from that list's
  // own start, so each lookup adds the list's offset back.
  std::size_t base_glyphs = 0, layers = 0, clips = 0;
};

// Nothing for a version 0 table, or one too short to hold the three offsets. An offset of 0 is
// still a valid header, and the lookup that needs that list tests for it.
std::optional<Header> header(const Reader& r) {
  const auto version = r.u16(0);
  if (!version || *version < 1) return std::nullopt;
  const auto base = r.u32(14), layers = r.u32(18), clips = r.u32(22);
  if (!base || !layers || !clips) return std::nullopt;
  return Header{*base, *layers, *clips};
}

// The glyph's paint in the base glyph list, by binary search of its sorted records.
std::optional<std::size_t> base_paint(const Reader& r, const Header& h, std::uint16_t glyph) {
  if (h.base_glyphs == 0) return std::nullopt;
  const auto count = r.u32(h.base_glyphs);
  if (!count) return std::nullopt;
  // The count comes from the font, so it is capped by how many 6-byte records could fit. The
  // subtraction cannot wrap, since the count just read lies at or after base_glyphs.
  std::size_t lo = 0, hi = std::min<std::size_t>(*count, (r.size() - h.base_glyphs) / 6);
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const std::size_t at = h.base_glyphs + 4 + mid * 6;
    const auto id = r.u16(at);
    if (!id) return std::nullopt;
    if (*id == glyph) {
      const auto offset = r.u32(at + 2);
      // An offset of 0 would point back at the list itself, so it counts as no paint.
      if (!offset || *offset == 0) return std::nullopt;
      return h.base_glyphs + *offset;
    }
    if (*id < glyph)
      lo = mid + 1;
    else
      hi = mid;
  }
  return std::nullopt;
}

// The glyph's clip box in glyph units, by binary search over sorted 7-byte records of first glyph,
// last glyph (inclusive) and a 24-bit offset. With ranges 5 to 9 and 12 to 20, glyph 12 falls in
// the second and glyph 10 finds nothing. A box without width or height also counts as none, so the
// glyph is then left unclipped.
std::optional<pdfw::Rect> clip_box(const Reader& r, const Header& h, std::uint16_t glyph) {
  if (h.clips == 0) return std::nullopt;
  const auto count = r.u32(h.clips + 1);
  if (!count) return std::nullopt;
  std::size_t lo = 0, hi = std::min<std::size_t>(*count, (r.size() - h.clips) / 7);
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const std::size_t at = h.clips + 5 + mid * 7;
    const auto first = r.u16(at), last = r.u16(at + 2);
    if (!first || !last) return std::nullopt;
    if (glyph < *first) {
      hi = mid;
    } else if (glyph > *last) {
      lo = mid + 1;
    } else {
      const auto offset = r.u24(at + 4);
      if (!offset) return std::nullopt;
      const std::size_t box = h.clips + *offset;
      // The box's four numbers start one byte in, after its format byte.
      const auto x0 = r.i16(box + 1), y0 = r.i16(box + 3), x1 = r.i16(box + 5), y1 = r.i16(box + 7);
      if (!x0 || !y0 || !x1 || !y1 || *x1 <= *x0 || *y1 <= *y0) return std::nullopt;
      return pdfw::Rect{static_cast<float>(*x0), static_cast<float>(*y0), static_cast<float>(*x1),
                        static_cast<float>(*y1)};
    }
  }
  return std::nullopt;
}

// Signed 2.14 fixed point: 16384 is 1.0 and -8192 is -0.5. The range runs from -2 to just under 2,
// so offsets and alphas can lie outside 0 to 1.
float f2dot14(std::int16_t v) { return static_cast<float>(v) / 16384.0f; }
// Signed 16.16 fixed point: 0x00018000 is 1.5, and 0xFFFF8000 is -0.5 through the cast to a signed
// number.
float fixed(std::uint32_t v) { return static_cast<float>(static_cast<std::int32_t>(v)) / 65536.0f; }

// Inverse of an affine map, worked in double to limit rounding. Nothing when the map flattens the
// plane, as a scale of 0 does; current_box then has no box and the fill is skipped. For scale 2
// and shift (10, 0) the inverse is scale 0.5 and shift (-5, 0): 3 goes to 16 and back to 3.
std::optional<pdfw::Transform> invert(const pdfw::Transform& t) {
  const double det = static_cast<double>(t.sx) * t.sy - static_cast<double>(t.kx) * t.ky;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  const double a = t.sy / det, b = -t.ky / det, c = -t.kx / det, d = t.sx / det;
  const double e = -(a * t.tx + c * t.ty), f = -(b * t.tx + d * t.ty);
  return pdfw::Transform{static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
                         static_cast<float>(d), static_cast<float>(e), static_cast<float>(f)};
}

// Upright box around the mapped rectangle. All four corners are needed because a rotation can make
// any of them the extreme one: (0, 0, 2, 1) turned by 90° becomes (-1, 0, 0, 2).
pdfw::Rect bounds_of(const pdfw::Rect& r, const pdfw::Transform& t) {
  const pdfw::Point corners[4] = {t.apply({r.x0, r.y0}), t.apply({r.x1, r.y0}),
                                  t.apply({r.x0, r.y1}), t.apply({r.x1, r.y1})};
  pdfw::Rect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const auto& p : corners) {
    out.x0 = std::min(out.x0, p.x);
    out.y0 = std::min(out.y0, p.y);
    out.x1 = std::max(out.x1, p.x);
    out.y1 = std::max(out.y1, p.y);
  }
  return out;
}

// Blend mode for a COLR composite mode. Nothing for 0 to 12 and for values past 27, which
// composite handles by drawing order. The codes are not in the PDF's customary order (Multiply is
// 23, after Exclusion), so they cannot be cast.
std::optional<pdfw::BlendMode> blend_of(std::uint8_t mode) {
  using B = pdfw::BlendMode;
  switch (mode) {
    case 13:
      return B::Screen;
    case 14:
      return B::Overlay;
    case 15:
      return B::Darken;
    case 16:
      return B::Lighten;
    case 17:
      return B::ColorDodge;
    case 18:
      return B::ColorBurn;
    case 19:
      return B::HardLight;
    case 20:
      return B::SoftLight;
    case 21:
      return B::Difference;
    case 22:
      return B::Exclusion;
    case 23:
      return B::Multiply;
    case 24:
      return B::Hue;
    case 25:
      return B::Saturation;
    case 26:
      return B::Color;
    case 27:
      return B::Luminosity;
    default:
      return std::nullopt;
  }
}

// A stop as read from the table. Its offset can lie outside 0 to 1 until normalise has run.
struct ColorStop {
  float offset = 0;
  pdfw::Color color{};
  float opacity = 1;
};

enum class Extend : std::uint8_t { Pad, Repeat, Reflect };

// At most this many stops after repeating a colour line: periods past it are padded.
constexpr std::size_t kMaxStops = 4096;
// At most this many stops read and written for one glyph; past it the glyph is blank.
constexpr std::size_t kMaxGlyphStops = 200'000;
// Bounds the repeats of a short line as kMaxStops bounds those of a long one; cover applies the
// tighter of the two.
constexpr int kMaxPeriods = 64;

// One walk over one glyph's graph. With a null surface it is a dry walk that counts paints and
// stops and notes use of the text colour. The counters and failed_ are not reset, so each walk
// needs a new Walker. It keeps a reference to the Source, which must outlive it.
class Walker {
 public:
  Walker(const Source& s, pdfw::Document* doc, pdfw::Surface* out)
      : src_(s), r_(s.table), doc_(doc), out_(out) {}

  Outcome run(std::uint16_t glyph) {
    const auto h = header(r_);
    if (!h) return Outcome::Absent;
    h_ = *h;
    const auto root = base_paint(r_, h_, glyph);
    if (!root) return Outcome::Absent;
    // The box that fills must cover falls back to the source's box when the font gives none,
    // whereas a clip is pushed below just for a box of the font's own.
    box_ = clip_box(r_, h_, glyph).value_or(src_.box);
    // The root goes on the stack too, so that a graph leading back to its own glyph is caught.
    glyphs_.push_back(glyph);
    const auto clip = clip_box(r_, h_, glyph);
    if (clip) clip_rect(*clip);
    paint(*root, 1);
    if (clip) out_pop_clip();
    return failed_ ? Outcome::Blank : Outcome::Drawn;
  }
  bool foreground() const { return foreground_; }
  std::size_t visited() const { return visited_; }

 private:
  const Source& src_;
  Reader r_;
  pdfw::Document* doc_;
  pdfw::Surface* out_;
  Header h_;
  pdfw::Rect box_{};
  // Maps the current space onto the glyph's.
  pdfw::Transform cur_{};
  // The colour glyphs now being drawn, outermost first: a stack for finding cycles, not a list of
  // every glyph seen.
  std::vector<std::uint16_t> glyphs_;
  std::size_t visited_ = 0;
  // Colour stops read and written: a graph may point many paints at one long line.
  std::size_t stops_ = 0;
  bool failed_ = false, foreground_ = false;

  bool drawing() const { return out_ != nullptr; }

  void clip_rect(const pdfw::Rect& r) {
    if (!drawing()) return;
    pdfw::Path p;
    // When the rectangle is refused, a lone point becomes the clip path: the push must still
    // happen because the caller pops regardless.
    if (!p.rect(r)) p.move_to({r.x0, r.y0});
    out_->push_clip(p, pdfw::FillRule::NonZero);
  }
  void out_pop_clip() {
    if (drawing()) out_->pop_clip();
  }

  // The colour of a palette entry, its alpha scaled by `alpha`; the text's colour for
  // 0xFFFF, and for an index past the palette, which a renderer cannot draw otherwise.
  std::pair<pdfw::Color, float> color(std::uint16_t index, float alpha) {
    // A 2.14 alpha reaches almost 2 and can be negative, so it is clamped. It then multiplies the
    // palette's own alpha: 0.5 with a palette byte of 128 gives about 0.25.
    alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 1.0f;
    if (index == 0xFFFF || index >= src_.palette.size()) {
      foreground_ = true;
      return {src_.foreground, alpha};
    }
    const auto& c = src_.palette[index];
    return {pdfw::Color::rgb(c[0], c[1], c[2]), alpha * static_cast<float>(c[3]) / 255.0f};
  }

  // The box every fill must cover, in the current space.
  std::optional<pdfw::Rect> current_box() const {
    // cur_ maps the current space to the glyph's, so its inverse brings the glyph's box to where
    // the next path is written.
    const auto inverse = invert(cur_);
    if (!inverse) return std::nullopt;
    return bounds_of(box_, *inverse);
  }

  // Covers the whole box with the paint; the visible shape comes from the clips already pushed.
  // Stops are counted before the drawing test, so the dry walk reaches the same total as the
  // drawing one.
  void fill_box(const pdfw::Paint& paint, float opacity) {
    if (paint.gradient) {
      stops_ += paint.gradient->stops.size();
      if (stops_ > kMaxGlyphStops) failed_ = true;
    }
    if (failed_ || !drawing()) return;
    const auto b = current_box();
    if (!b) return;
    pdfw::Path p;
    if (!p.rect(*b)) return;
    // Stops that fade are drawn through a mask, whose pattern readers place by the space
    // of the stream drawing it: inside a form that space is the glyph's wherever it is.
    const bool fades =
        paint.gradient && std::ranges::any_of(paint.gradient->stops,
                                              [](const pdfw::Stop& s) { return s.opacity < 1; });
    if (fades) {
      pdfw::Surface inner = doc_->start_group({*b, false, false});
      inner.set_fill(pdfw::Fill{paint, opacity, pdfw::FillRule::NonZero});
      inner.draw_path(p);
      out_->draw_group(doc_->end_group(std::move(inner)));
      return;
    }
    out_->set_fill(pdfw::Fill{paint, opacity, pdfw::FillRule::NonZero});
    out_->draw_path(p);
  }

  // Reads a colour line and sorts it by offset. The result is empty when the line cannot be read,
  // holds no stop or breaks the stop bound; callers then draw nothing. An extend byte other than 1
  // or 2 is taken as Pad.
  std::vector<ColorStop> color_line(std::size_t at, bool var, Extend& extend) {
    std::vector<ColorStop> stops;
    const auto e = r_.u8(at);
    const auto n = r_.u16(at + 1);
    if (!e || !n) return stops;
    extend = *e == 1 ? Extend::Repeat : *e == 2 ? Extend::Reflect : Extend::Pad;
    // A stop is 2 bytes each of offset, palette index and alpha; the variable form has 4 more,
    // which are stepped over.
    const std::size_t size = var ? 10 : 6;
    const std::size_t fit = r_.has(at + 3, 0) ? (r_.size() - at - 3) / size : 0;
    // Limits the count to whole records inside the table, which is why the reads in the loop are
    // used without a test.
    const std::size_t count = std::min<std::size_t>(*n, fit);
    stops_ += count;
    if (stops_ > kMaxGlyphStops) {
      failed_ = true;
      return stops;
    }
    stops.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t s = at + 3 + i * size;
      const auto [c, a] = color(*r_.u16(s + 2), f2dot14(*r_.i16(s + 4)));
      stops.push_back({f2dot14(*r_.i16(s)), c, a});
    }
    // Stability matters: two stops at one offset make a hard colour edge, and swapping them would
    // swap its sides.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const ColorStop& a, const ColorStop& b) { return a.offset < b.offset; });
    return stops;
  }

  // Stops over [0, 1] for the periods k0 ≤ k < k1 of the line.
  static std::vector<pdfw::Stop> periods(const std::vector<ColorStop>& stops, Extend extend, int k0,
                                         int k1) {
    std::vector<pdfw::Stop> out;
    const float span = static_cast<float>(k1 - k0);
    for (int k = k0; k < k1; ++k) {
      // The test is against 0 because -1 % 2 is -1. Reflecting stops at 0 and 0.25 over periods 0
      // and 1 gives 0, 0.125, 0.875 and 1: the odd period runs backwards, so the list stays
      // ascending.
      const bool reversed = extend == Extend::Reflect && (k % 2 != 0);
      for (std::size_t i = 0; i < stops.size(); ++i) {
        const auto& s = reversed ? stops[stops.size() - 1 - i] : stops[i];
        const float t = reversed ? 1.0f - s.offset : s.offset;
        out.push_back(
            {s.color, std::clamp((static_cast<float>(k - k0) + t) / span, 0.0f, 1.0f), s.opacity});
      }
    }
    return out;
  }

  // The periods a repeating line needs to cover [t0, t1], bounded.
  static std::pair<int, int> cover(float t0, float t1, std::size_t stops) {
    // The limit falls as the line grows: 2 stops allow 64 periods, 100 stops allow 40, and at
    // least one is allowed.
    const int limit = static_cast<int>(std::min<std::size_t>(
        kMaxPeriods, std::max<std::size_t>(1, kMaxStops / std::max<std::size_t>(1, stops))));
    const float lo = std::isfinite(t0) ? std::floor(t0) : 0.0f;
    const float hi = std::isfinite(t1) ? std::ceil(t1) : 1.0f;
    // Period 0, the line as written, stays inside the range since k0 ≤ 0 and k1 ≥ 1.
    int k0 = static_cast<int>(std::clamp(lo, -static_cast<float>(limit), 0.0f));
    int k1 = static_cast<int>(std::clamp(hi, 1.0f, static_cast<float>(limit)));
    // Gives up periods from the side that reaches further out. With a limit of 40, a wish for -30
    // to 50 ends as -20 to 20.
    while (k1 - k0 > limit) {
      if (-k0 > k1 - 1)
        ++k0;
      else
        --k1;
    }
    return {k0, k1};
  }

  // Moves the stops' offsets onto [0, 1]: answers the old offsets of 0 and 1.
  static std::pair<float, float> normalise(std::vector<ColorStop>& stops) {
    // Needs a sorted, non-empty list. Offsets -0.5, 0 and 1.5 become 0, 0.25 and 1, and the answer
    // (-0.5, 1.5) lets the caller move the gradient's geometry to match. When the ends are equal
    // the offsets all become 0 and callers fall back to solid_of.
    const float a = stops.front().offset, b = stops.back().offset;
    for (auto& s : stops) s.offset = b > a ? (s.offset - a) / (b - a) : 0.0f;
    return {a, b};
  }

  // A line with no extent is drawn in its last stop's colour.
  void solid_of(const std::vector<ColorStop>& stops) {
    const auto& s = stops.back();
    fill_box(pdfw::Paint::solid(s.color), s.opacity);
  }

  void linear(std::size_t at, bool var) {
    const auto line = r_.u24(at + 1);
    const auto x0 = r_.i16(at + 4), y0 = r_.i16(at + 6), x1 = r_.i16(at + 8), y1 = r_.i16(at + 10),
               x2 = r_.i16(at + 12), y2 = r_.i16(at + 14);
    if (!line || !x0 || !y0 || !x1 || !y1 || !x2 || !y2) return;
    Extend extend = Extend::Pad;
    auto stops = color_line(at + *line, var, extend);
    if (stops.empty()) return;
    const pdfw::Point p0{static_cast<float>(*x0), static_cast<float>(*y0)};
    pdfw::Point p1{static_cast<float>(*x1), static_cast<float>(*y1)};
    // The colour runs along p0p1 and stays the same along p0p2: p1 moved onto the
    // normal of p0p2.
    const float nx = -(static_cast<float>(*y2) - p0.y), ny = static_cast<float>(*x2) - p0.x;
    const float nn = nx * nx + ny * ny;
    if (nn > 0) {
      // Projects p1 on that normal. With p0 (0, 0), p1 (10, 10) and p2 (0, 5) the normal is (-5,
      // 0) and k is -2, so p1 becomes (10, 0). If p2 equals p0 there is no normal and p1 stays; if
      // p0, p1 and p2 lie on one line, p1 lands on p0 and the fill is solid.
      const float k = ((p1.x - p0.x) * nx + (p1.y - p0.y) * ny) / nn;
      p1 = {p0.x + k * nx, p0.y + k * ny};
    }
    const float dx = p1.x - p0.x, dy = p1.y - p0.y;
    if (stops.size() == 1 || (dx == 0 && dy == 0)) return solid_of(stops);
    const auto [a, b] = normalise(stops);
    if (!(b > a)) return solid_of(stops);
    // Moves the ends to where the first and last stops lie, to agree with the normalised offsets:
    // an axis from 0 to 10 with stops from -0.5 to 1.5 becomes -5 to 15.
    pdfw::Point s{p0.x + a * dx, p0.y + a * dy}, e{p0.x + b * dx, p0.y + b * dy};
    std::vector<pdfw::Stop> list;
    if (extend == Extend::Pad) {
      list = periods(stops, extend, 0, 1);
    } else {
      const auto box = current_box();
      if (!box) return;
      const float ex = e.x - s.x, ey = e.y - s.y, ee = ex * ex + ey * ey;
      float t0 = 0, t1 = 1;
      for (const pdfw::Point c : {pdfw::Point{box->x0, box->y0}, pdfw::Point{box->x1, box->y0},
                                  pdfw::Point{box->x0, box->y1}, pdfw::Point{box->x1, box->y1}}) {
        // The corner's place along the axis, counted in periods: 0 at s and 1 at e. The extremes
        // over the four corners tell how far the line must repeat.
        const float t = ((c.x - s.x) * ex + (c.y - s.y) * ey) / ee;
        t0 = std::min(t0, t);
        t1 = std::max(t1, t);
      }
      const auto [k0, k1] = cover(t0, t1, stops.size());
      list = periods(stops, extend, k0, k1);
      // The list now spans k0 to k1, so the axis is stretched by the same periods: 0 to 10 with
      // periods -1 to 3 becomes -10 to 30. Both new ends are worked out from the old s, hence the
      // temporary.
      const pdfw::Point s2{s.x + static_cast<float>(k0) * ex, s.y + static_cast<float>(k0) * ey};
      e = {s.x + static_cast<float>(k1) * ex, s.y + static_cast<float>(k1) * ey};
      s = s2;
    }
    pdfw::Gradient g;
    g.kind = pdfw::Gradient::Kind::Linear;
    g.start = s;
    g.end = e;
    g.stops = std::move(list);
    fill_box(pdfw::Paint::of(std::move(g)), 1);
  }

  // Builds a gradient between two circles. As in linear, the circles are moved to the first and
  // last stops before the colours are laid over 0 to 1.
  void radial(std::size_t at, bool var) {
    const auto line = r_.u24(at + 1);
    const auto x0 = r_.i16(at + 4), y0 = r_.i16(at + 6), x1 = r_.i16(at + 10), y1 = r_.i16(at + 12);
    const auto r0 = r_.u16(at + 8), r1 = r_.u16(at + 14);
    if (!line || !x0 || !y0 || !r0 || !x1 || !y1 || !r1) return;
    Extend extend = Extend::Pad;
    auto stops = color_line(at + *line, var, extend);
    if (stops.empty()) return;
    if (stops.size() == 1) return solid_of(stops);
    const auto [a, b] = normalise(stops);
    if (!(b > a)) return solid_of(stops);
    const float cx0 = *x0, cy0 = *y0, rr0 = *r0, cx1 = *x1, cy1 = *y1, rr1 = *r1;
    auto at_t = [&](float t) {
      // Offsets outside 0 to 1 extrapolate the circles, and a radius cannot go below 0: radii 10
      // and 30 at t = -1 would give -10.
      return std::tuple{cx0 + t * (cx1 - cx0), cy0 + t * (cy1 - cy0),
                        std::max(0.0f, rr0 + t * (rr1 - rr0))};
    };
    auto [sx, sy, sr] = at_t(a);
    auto [ex, ey, er] = at_t(b);
    std::vector<pdfw::Stop> list = periods(stops, Extend::Pad, 0, 1);
    if (extend != Extend::Pad && er > sr) {
      // Outwards only: circles grow until one holds the whole box.
      const auto box = current_box();
      if (!box) return;
      // Asking for the most periods from 0 on makes cover answer just its limit for this many
      // stops.
      const auto [k0, limit] = cover(0, static_cast<float>(kMaxPeriods), stops.size());
      (void)k0;
      int n = 1;
      // Looks for the first period whose circle holds all four corners. With radii 0 and 10 about
      // one centre and the farthest corner 35 away, n is 4. When no circle holds the box, n ends
      // at the limit and the colour is padded beyond.
      for (; n < limit; ++n) {
        const float t = static_cast<float>(n);
        const float cx = sx + t * (ex - sx), cy = sy + t * (ey - sy), rad = sr + t * (er - sr);
        bool holds = true;
        for (const pdfw::Point c : {pdfw::Point{box->x0, box->y0}, pdfw::Point{box->x1, box->y0},
                                    pdfw::Point{box->x0, box->y1}, pdfw::Point{box->x1, box->y1}})
          holds = holds && std::hypot(c.x - cx, c.y - cy) <= rad;
        if (holds) break;
      }
      list = periods(stops, extend, 0, n);
      const float t = static_cast<float>(n);
      // Moves the outer circle to period n, where the repeated list's offset 1 lies.
      std::tie(ex, ey, er) = std::tuple{sx + t * (ex - sx), sy + t * (ey - sy), sr + t * (er - sr)};
    }
    pdfw::Gradient g;
    g.kind = pdfw::Gradient::Kind::Radial;
    g.focal = {sx, sy};
    g.focal_radius = sr;
    g.end = {ex, ey};
    g.radius = er;
    g.stops = std::move(list);
    fill_box(pdfw::Paint::of(std::move(g)), 1);
  }

  void sweep(std::size_t at, bool var) {
    const auto line = r_.u24(at + 1);
    const auto cx = r_.i16(at + 4), cy = r_.i16(at + 6), a0 = r_.i16(at + 8), a1 = r_.i16(at + 10);
    if (!line || !cx || !cy || !a0 || !a1) return;
    Extend extend = Extend::Pad;
    auto stops = color_line(at + *line, var, extend);
    if (stops.empty()) return;
    if (stops.size() == 1) return solid_of(stops);
    // Half turns counterclockwise, biased by one: 0 is -180°.
    float start = (f2dot14(*a0) + 1.0f) * 180.0f, end = (f2dot14(*a1) + 1.0f) * 180.0f;
    const auto [a, b] = normalise(stops);
    if (!(b > a)) return solid_of(stops);
    const float s = start + a * (end - start), e = start + b * (end - start);
    start = s;
    end = e;
    if (end < start) {
      // Clockwise: the same colours counterclockwise from the other end.
      std::swap(start, end);
      // Reversing and mirroring go together: the offset 0.25 becomes 0.75, and the list stays
      // ascending as the gradient needs. An arc from 270° to 90° is thus written from 90° to 270°.
      std::reverse(stops.begin(), stops.end());
      for (auto& st : stops) st.offset = 1.0f - st.offset;
    }
    if (!(end > start)) return solid_of(stops);
    std::vector<pdfw::Stop> list;
    // An arc of a full turn or more leaves no angle to repeat into, so it is laid out once.
    if (extend == Extend::Pad || end - start >= 360.0f) {
      list = periods(stops, Extend::Pad, 0, 1);
    } else {
      const auto [k0, k1] = cover(0, std::ceil(360.0f / (end - start)), stops.size());
      (void)k0;
      list = periods(stops, extend, 0, k1);
      end = start + static_cast<float>(k1) * (end - start);
    }
    pdfw::Gradient g;
    g.kind = pdfw::Gradient::Kind::Sweep;
    g.start = {static_cast<float>(*cx), static_cast<float>(*cy)};
    g.start_angle = start;
    g.end_angle = std::min(end, start + 360.0f);
    g.stops = std::move(list);
    fill_box(pdfw::Paint::of(std::move(g)), 1);
  }

  // Paints a child in a transformed space, keeping cur_ and the surface's own transform in step;
  // if they parted, current_box would give the wrong box. t acts first: a scale of 2 inside a
  // shift of 10 takes 1 to 2, then to 12.
  void transformed(std::size_t child, const pdfw::Transform& t, int depth) {
    const pdfw::Transform saved = cur_;
    cur_ = t.then(cur_);
    if (drawing()) out_->push_transform(t);
    paint(child, depth + 1);
    if (drawing()) out_->pop_transform();
    cur_ = saved;
  }

  // Moves the centre to the origin, applies t and moves back. A scale of 2 about (10, 0) takes x =
  // 15 to 5, 10 and then 20.
  static pdfw::Transform around(const pdfw::Transform& t, float cx, float cy) {
    return pdfw::Transform::translate(-cx, -cy).then(t).then(pdfw::Transform::translate(cx, cy));
  }

  // Draws paint `at` into a group of its own on the current surface: `blend` mixes it.
  void grouped(std::size_t at, int depth, std::optional<pdfw::BlendMode> blend, bool isolated) {
    if (!drawing()) return paint(at, depth);
    const auto b = current_box();
    if (!b) return;
    pdfw::Surface inner = doc_->start_group({*b, isolated, false});
    pdfw::Surface* outer = out_;
    // Whatever the child paints goes to the group's surface until out_ is put back. That must
    // happen before the group is drawn, or it would be drawn into itself.
    out_ = &inner;
    paint(at, depth);
    out_ = outer;
    const pdfw::Group g = doc_->end_group(std::move(inner));
    out_->draw_group(g, 1, blend.value_or(pdfw::BlendMode::Normal));
  }

  void composite(std::size_t source, std::uint8_t mode, std::size_t backdrop, int depth) {
    // Source over is associative: the pair drawn in turn is the pair mixed on its own and
    // then drawn over what lies below. Only a blend needs a group, for its backdrop.
    const auto blend = blend_of(mode);
    // The dry walk takes this branch for blends too, and the default case visits both children.
    if (!drawing() || !blend) {
      const bool walk = !drawing();
      switch (mode) {
        case 0:  // clear
          // Clear draws nothing, yet the dry walk still visits both children, as it visits the
          // dropped side of the next two modes. Its counts are therefore never below those of the
          // drawing walk.
          if (walk) {
            paint(source, depth);
            paint(backdrop, depth);
          }
          return;
        case 1:  // source
          if (walk) paint(backdrop, depth);
          return paint(source, depth);
        case 2:  // destination
          if (walk) paint(source, depth);
          return paint(backdrop, depth);
        case 4:  // destination over
          paint(source, depth);
          return paint(backdrop, depth);
        default:
          // Source over, and the other Porter-Duff modes drawn as it.
          paint(backdrop, depth);
          return paint(source, depth);
      }
    }
    const auto b = current_box();
    if (!b) return;
    // An isolated group, so that the source blends with its backdrop and not with what is already
    // on the page. The backdrop goes in first because the source is mixed onto it.
    pdfw::Surface both = doc_->start_group({*b, true, false});
    pdfw::Surface* outer = out_;
    out_ = &both;
    paint(backdrop, depth);
    grouped(source, depth, blend, false);
    out_ = outer;
    const pdfw::Group g = doc_->end_group(std::move(both));
    out_->draw_group(g, 1, pdfw::BlendMode::Normal);
  }

  // Fills a glyph's outline by clipping to it and painting the child. An empty outline returns
  // before the push, so there is nothing to pop. The dry walk asks for no outline and visits the
  // child anyway.
  void glyph_paint(std::size_t child, std::uint16_t glyph, int depth) {
    if (drawing()) {
      const pdfw::Path outline = src_.outline ? src_.outline(glyph) : pdfw::Path{};
      if (outline.empty()) return;
      out_->push_clip(outline, pdfw::FillRule::NonZero);
    }
    paint(child, depth + 1);
    if (drawing()) out_->pop_clip();
  }

  void paint(std::size_t at, int depth) {
    if (failed_) return;
    // The root has depth 1, and a paint at exactly kMaxDepth is still allowed. failed_ is never
    // cleared, so the rest of the walk unwinds at the test above, with its clips and transforms
    // still popped.
    if (depth > kMaxDepth || ++visited_ > kMaxPaints) {
      failed_ = true;
      return;
    }
    const auto format = r_.u8(at);
    if (!format) return;
    // A child's 24-bit offset counts from this paint's start, and 0 means none. Being unsigned and
    // not 0 it leads forward, so a cycle has to pass through a layer list or another colour glyph.
    auto child = [&](std::size_t field) -> std::optional<std::size_t> {
      const auto o = r_.u24(at + field);
      if (!o || *o == 0) return std::nullopt;
      return at + *o;
    };
    switch (*format) {
      case 1: {  // layers
        const auto n = r_.u8(at + 1);
        const auto first = r_.u32(at + 2);
        if (!n || !first || h_.layers == 0) return;
        const auto count = r_.u32(h_.layers);
        if (!count) return;
        for (std::uint32_t i = 0; i < *n && !failed_; ++i) {
          // Summed in 64 bits, since a first index near the 32-bit maximum would wrap round to the
          // list's early entries.
          const std::uint64_t index = std::uint64_t{*first} + i;
          // Later indices are past the end as well, so the loop stops; a null entry below is just
          // skipped. Layers are painted in index order, each over the ones before.
          if (index >= *count) break;
          const auto o = r_.u32(h_.layers + 4 + static_cast<std::size_t>(index) * 4);
          if (!o || *o == 0) continue;
          paint(h_.layers + *o, depth + 1);
        }
        return;
      }
      case 2:
      // Here and in the pairs below, the odd format is the variable twin: its fixed fields sit at
      // the same places and its variation index is not read.
      case 3: {  // solid
        const auto index = r_.u16(at + 1);
        const auto alpha = r_.i16(at + 3);
        if (!index || !alpha) return;
        const auto [c, a] = color(*index, f2dot14(*alpha));
        fill_box(pdfw::Paint::solid(c), a);
        return;
      }
      case 4:
      case 5:
        return linear(at, *format == 5);
      case 6:
      case 7:
        return radial(at, *format == 7);
      case 8:
      case 9:
        return sweep(at, *format == 9);
      case 10: {  // glyph
        const auto c = child(1);
        const auto glyph = r_.u16(at + 4);
        if (!c || !glyph) return;
        return glyph_paint(*c, *glyph, depth);
      }
      case 11: {  // another colour glyph
        const auto glyph = r_.u16(at + 1);
        if (!glyph) return;
        // A glyph already on the stack is a cycle and makes the whole glyph blank: A using B using
        // A fails. A using B twice side by side is fine, because B is popped in between.
        if (std::find(glyphs_.begin(), glyphs_.end(), *glyph) != glyphs_.end()) {
          failed_ = true;
          return;
        }
        const auto root = base_paint(r_, h_, *glyph);
        if (!root) return;
        glyphs_.push_back(*glyph);
        const auto clip = clip_box(r_, h_, *glyph);
        if (clip) clip_rect(*clip);
        paint(*root, depth + 1);
        if (clip) out_pop_clip();
        glyphs_.pop_back();
        return;
      }
      case 12:
      case 13: {  // affine
        const auto c = child(1);
        const auto t = r_.u24(at + 4);
        if (!c || !t) return;
        // The matrix is stored apart from the paint, at its own offset, as six 4-byte numbers by
        // columns: xx, yx, xy, yy and then the shift. That is the order in which Transform takes
        // them.
        const std::size_t m = at + *t;
        const auto xx = r_.u32(m), yx = r_.u32(m + 4), xy = r_.u32(m + 8), yy = r_.u32(m + 12),
                   dx = r_.u32(m + 16), dy = r_.u32(m + 20);
        if (!xx || !yx || !xy || !yy || !dx || !dy) return;
        return transformed(
            *c, {fixed(*xx), fixed(*yx), fixed(*xy), fixed(*yy), fixed(*dx), fixed(*dy)}, depth);
      }
      case 14:
      case 15: {  // translate
        const auto c = child(1);
        const auto dx = r_.i16(at + 4), dy = r_.i16(at + 6);
        if (!c || !dx || !dy) return;
        return transformed(*c, pdfw::Transform::translate(*dx, *dy), depth);
      }
      case 16:
      case 17:
      case 18:
      case 19: {  // scale, around the origin or a centre
        const auto c = child(1);
        const auto sx = r_.i16(at + 4), sy = r_.i16(at + 6);
        if (!c || !sx || !sy) return;
        auto t = pdfw::Transform::scale(f2dot14(*sx), f2dot14(*sy));
        // Formats 18 and 19 add a centre after the two scales.
        if (*format >= 18) {
          const auto cx = r_.i16(at + 8), cy = r_.i16(at + 10);
          if (!cx || !cy) return;
          t = around(t, *cx, *cy);
        }
        return transformed(*c, t, depth);
      }
      case 20:
      case 21:
      case 22:
      case 23: {  // uniform scale
        const auto c = child(1);
        const auto s = r_.i16(at + 4);
        if (!c || !s) return;
        auto t = pdfw::Transform::scale(f2dot14(*s), f2dot14(*s));
        // With a single scale value the centre starts two bytes earlier than in the formats above.
        if (*format >= 22) {
          const auto cx = r_.i16(at + 6), cy = r_.i16(at + 8);
          if (!cx || !cy) return;
          t = around(t, *cx, *cy);
        }
        return transformed(*c, t, depth);
      }
      case 24:
      case 25:
      case 26:
      case 27: {  // rotate, counterclockwise in half turns
        const auto c = child(1);
        const auto angle = r_.i16(at + 4);
        if (!c || !angle) return;
        // A value of 1.0 is half a turn, so a stored 8192 is 0.5, or 90°, and takes (1, 0) to (0,
        // 1).
        const double a = static_cast<double>(f2dot14(*angle)) * std::numbers::pi;
        const auto cs = static_cast<float>(std::cos(a)), sn = static_cast<float>(std::sin(a));
        pdfw::Transform t{cs, sn, -sn, cs, 0, 0};
        if (*format >= 26) {
          const auto cx = r_.i16(at + 6), cy = r_.i16(at + 8);
          if (!cx || !cy) return;
          t = around(t, *cx, *cy);
        }
        return transformed(*c, t, depth);
      }
      case 28:
      case 29:
      case 30:
      case 31: {  // skew, in half turns
        const auto c = child(1);
        const auto ax = r_.i16(at + 4), ay = r_.i16(at + 6);
        if (!c || !ax || !ay) return;
        const double x = static_cast<double>(f2dot14(*ax)) * std::numbers::pi;
        const double y = static_cast<double>(f2dot14(*ay)) * std::numbers::pi;
        // Angles count counterclockwise, so a positive x angle leans upright lines to the left,
        // hence the minus. A stored 4096 is 45°: as the x angle it takes (0, 10) to (-10, 10), as
        // the y angle (10, 0) to (10, 10).
        pdfw::Transform t{
            1, static_cast<float>(std::tan(y)), static_cast<float>(-std::tan(x)), 1, 0, 0};
        if (*format >= 30) {
          const auto cx = r_.i16(at + 8), cy = r_.i16(at + 10);
          if (!cx || !cy) return;
          t = around(t, *cx, *cy);
        }
        return transformed(*c, t, depth);
      }
      case 32: {  // composite
        const auto source = child(1);
        const auto mode = r_.u8(at + 4);
        const auto backdrop = child(5);
        if (!source || !mode || !backdrop) return;
        // The depth is raised here, once for both children; composite and grouped pass it on
        // unchanged.
        return composite(*source, *mode, *backdrop, depth + 1);
      }
      default:
        return;
    }
  }
};

}  // namespace

// Tells whether the glyph has a root paint, without walking it: a glyph that answers true can
// still turn out blank.
bool has_paint(std::span<const std::uint8_t> table, std::uint16_t glyph) {
  const Reader r(table);
  const auto h = header(r);
  return h && base_paint(r, *h, glyph).has_value();
}

// The dry walk: no document or surface is needed and no outline is fetched. foreground also counts
// text-colour paints that drawing would leave out, such as those below a clear.
Check check(const Source& source, std::uint16_t glyph) {
  Walker w(source, nullptr, nullptr);
  Check out;
  out.outcome = w.run(glyph);
  out.foreground = w.foreground();
  out.paints = w.visited();
  return out;
}

Outcome draw(const Source& source, std::uint16_t glyph, pdfw::Document& document,
             pdfw::Surface& surface) {
  // Walking first keeps a graph that fails halfway from leaving part of a glyph on the surface.
  // The drawing walk visits no paint that this one has not counted, so it stays within the same
  // bounds.
  const Check walked = check(source, glyph);
  if (walked.outcome != Outcome::Drawn) return walked.outcome;
  Walker w(source, &document, &surface);
  return w.run(glyph);
}

}  // namespace morvane::pdf::colr
