// Growing glyphs to a requested size: the font's size variants, else an assembly of its
// parts with the overlaps spread out.

#include <algorithm>
#include <cmath>
#include <functional>

#include "fragment.hpp"
#include "math_table.hpp"

namespace morvane::layout::math {

namespace {

using Kind = StretchDecision::Kind;

// Where fonts with broken constructions are reported: the project has no public page
// to name, so the hint names the tracker.
constexpr std::string_view kIssueHint = "please file an issue at the Quarnel Studio issue tracker";
// An assembly that never reaches its target (no extender) stops growing here.
constexpr std::size_t kMaxRepeats = 1024;
// More glyphs than this in one assembly come only from hostile part lists.
constexpr std::size_t kMaxGlyphs = std::size_t{1} << 20;

// Sizes come from font data and user lengths; an infinite or NaN result collapses to zero here
// instead of spreading through the layout.
Abs finite(double v) { return std::isfinite(v) ? Abs::raw(v) : Abs::zero(); }
// Only NaN is caught, as from 0/0. A nonzero value over zero stays infinite, and the callers that
// need a length pass it on to finite.
double ratio(double a, double b) {
  const double v = a / b;
  return std::isnan(v) ? 0.0 : v;
}

// What one axis asks for. `target` and `shortfall` are filled for Stretch and TooSmall, and stay
// at their defaults for Nothing.
struct Verdict {
  enum class V : std::uint8_t { Nothing, Stretch, TooSmall } v = V::Nothing;
  Abs target, shortfall;
};

// The current size along the axis, less the italics correction a glyph's advance carries.
Abs current(const GlyphFragment& g, Axis axis) {
  if (axis == Axis::Y) return g.height();
  return g.extended ? g.width() : g.width() - g.italics;
}

// Judges one axis. With a construction in the font the answer is Stretch even if the glyph is
// already large enough; carry_out makes that comparison later. Without one, the answer can only be
// TooSmall or Nothing.
Verdict verdict(const GlyphFragment& g, const Stretch& stretch, Axis axis, bool constructed) {
  const auto info = Stretch::resolve(stretch, axis);
  if (!info) return {};
  const double s = g.item.size.to_raw();
  Abs b;
  // The relative part of the target is taken from, in order: an explicit base, the font's minimum
  // height for large operators in display size, or the glyph's own extent.
  if (info->base) {
    b = *info->base;
  } else if (axis == Axis::Y && g.cls == MathClass::Large && g.math_size == MathSize::Display) {
    b = finite(g.item.font.math().display_operator_min_height.get() * s);
  } else {
    b = axis == Axis::X ? g.width() : g.height();
  }
  const Abs t = finite(info->target.abs.to_raw() + info->target.rel.v * b.to_raw());
  const Abs f = finite(info->shortfall.get() * (info->em_size ? info->em_size->to_raw() : s));
  if (constructed) return {Verdict::V::Stretch, t, f};
  Abs c = current(g, axis);
  // The ink of a glyph can reach further than its layout size, so the larger of the two counts
  // before the glyph is called too small.
  if (!g.item.glyphs.empty())
    if (const auto box = g.item.font.glyph_bbox(g.item.glyphs.front().id)) {
      const double upem = g.item.font.metrics().units_per_em;
      const double extent = axis == Axis::X ? box->x_max - box->x_min : box->y_max - box->y_min;
      c = std::max(c, finite(ratio(extent, upem) * s));
    }
  // The shortfall is forgiven: with target 20 and shortfall 1, a glyph of 18 is too small, while
  // one of 19.5 passes.
  if ((t - f).to_raw() > c.to_raw()) return {Verdict::V::TooSmall, t, f};
  return {};
}

// The parts in order, extenders `r` times each: how far they reach with the largest
// overlaps, and how much the overlaps may shrink to the minimum. Computed per part, not
// per glyph, so that long sequences cost no more than their parts.
struct Pass {
  double full = 0, growable = 0;
  bool thin = false;  // some overlap is under the minimum
  // Counts repeated extenders too, so assemble can check it against kMaxGlyphs before building any
  // sequence.
  std::size_t glyphs = 0;
};

// With parts cap, extender, cap, each 10 long with connectors of 2, a minimum overlap `m` of 1 and
// `r` = 2, there are 4 glyphs and 3 joints: `full` = 40 - 6 = 34 and `growable` = 3.
Pass measure(const std::vector<GlyphPart>& parts, std::size_t r, double m,
             const std::function<double(double)>& len) {
  Pass out;
  const GlyphPart* prev = nullptr;
  const auto overlap = [&](const GlyphPart& a, const GlyphPart& b, double times) {
    const double o = len(std::min(a.end_connector, b.start_connector));
    out.full -= o * times;
    out.growable += std::max(o - m, 0.0) * times;
    out.thin = out.thin || o < m;
  };
  for (const GlyphPart& p : parts) {
    const std::size_t c = p.extender ? r : 1;
    // At `r` = 0 extenders vanish, and `prev` stays on the last part actually placed, so the joint
    // is measured between true neighbours.
    if (c == 0) continue;
    if (prev != nullptr) overlap(*prev, p, 1);
    out.full += len(p.full_advance) * static_cast<double>(c);
    // Copies of one extender also join each other: `c` copies make `c - 1` inner joints.
    if (c > 1) overlap(p, p, static_cast<double>(c - 1));
    out.glyphs += c;
    prev = &p;
  }
  return out;
}

// Replaces the glyphs of `g` with the shortest repetition of the parts that reaches `target`, or
// with the last one tried if a limit stops the search. Needs at least one glyph in `g`, whose
// range and span pass to every part.
void assemble(GlyphFragment& g, const GlyphAssembly& assembly, Axis axis, Abs target,
              std::vector<library::SourceDiagnostic>& warnings) {
  const auto& font = g.item.font;
  const double s = g.item.size.to_raw();
  const double upem = font.metrics().units_per_em;
  const std::function<double(double)> len = [&](double units) {
    return finite(ratio(units, upem) * s).to_raw();
  };
  const double m = len(min_connector_overlap(font));
  // A copy, because the glyph list it comes from is replaced further down.
  const library::text::Glyph first = g.item.glyphs.front();
  const bool extends = std::any_of(assembly.parts.begin(), assembly.parts.end(),
                                   [](const GlyphPart& p) { return p.extender; });

  Pass pass;
  bool thin = false;
  double fraction = 0;
  std::size_t r = 0;
  // Continuing the example in measure with target 36: `r` = 1 reaches at most 28, while `r` = 2
  // spans 34 to 37, so the loop stops there with `fraction` = 2/3. Leaving by `break` keeps `r` at
  // the count that `pass` describes.
  for (;; ++r) {
    pass = measure(assembly.parts, r, m, len);
    thin = thin || pass.thin;
    fraction = 0;
    if (pass.full < target.to_raw()) {
      // With nothing to grow, the division is avoided; the fraction is then multiplied by zero, so
      // it adds no length.
      fraction = pass.growable == 0
                     ? 1.0
                     : std::min(ratio(target.to_raw() - pass.full, pass.growable), 1.0);
      pass.full += fraction * pass.growable;
    }
    // Without extenders every pass is the same; a hostile part list stops short of
    // glyph runs no page could hold.
    if (target.to_raw() <= pass.full || r >= kMaxRepeats || !extends ||
        measure(assembly.parts, r + 1, m, len).glyphs > kMaxGlyphs)
      break;
  }
  if (thin)
    warnings.push_back(
        library::SourceDiagnostic::warning(
            first.span.first, "glyph has assembly parts with overlap less than minConnectorOverlap")
            .with_hints({"its rendering may appear broken - this is probably a font bug",
                         library::SharedString(kIssueHint)}));

  // Expands the parts with the same `r` the chosen pass was measured with; another count would no
  // longer match `pass.full`.
  std::vector<const GlyphPart*> seq;
  seq.reserve(pass.glyphs);
  for (const GlyphPart& p : assembly.parts)
    for (std::size_t k = 0, c = p.extender ? r : 1; k < c; ++k) seq.push_back(&p);
  std::vector<library::text::Glyph> glyphs;
  glyphs.reserve(seq.size());
  double widest = 0, ascent = 0, descent = 0;
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const GlyphPart& p = *seq[i];
    double advance = len(p.full_advance);
    if (i + 1 < seq.size()) {
      const double o = len(std::min(p.end_connector, seq[i + 1]->start_connector));
      // Each joint gives back the same fraction of its spare overlap. With 10 long parts, `o` = 2,
      // `m` = 1 and `fraction` = 2/3, the advance is 8.67; three of these and a last full 10 make
      // 36.
      advance = advance - o + fraction * (o - m);
    }
    const double em = ratio(advance, s);
    library::text::Glyph out;
    out.id = p.glyph;
    out.range = first.range;
    out.span = first.span;
    const auto box = font.glyph_bbox(p.glyph);
    if (axis == Axis::Y) {
      out.y_advance = library::Em(em);
      // Lifts the part so that its lowest ink sits at its origin, since the vertical advances
      // stack the parts from there.
      out.y_offset = library::Em(box ? ratio(-box->y_min, upem) : 0.0);
      widest = std::max(widest, font.x_advance(p.glyph).value_or(library::Em()).get());
    } else {
      out.x_advance = library::Em(em);
      if (box) {
        ascent = std::max(ascent, ratio(box->y_max, upem));
        // Starting from zero, a part that floats above the baseline cannot make the descent
        // negative.
        descent = std::max(descent, ratio(-box->y_min, upem));
      }
    }
    glyphs.push_back(out);
  }
  const double full = pass.full;
  g.item.glyphs = std::move(glyphs);
  if (axis == Axis::Y) {
    // The old baseline belongs to the replaced glyph; carry_out centres the result on the math
    // axis after this returns.
    g.baseline.reset();
    g.size = Size{finite(widest * s), Abs::raw(full)};
  } else {
    g.baseline = finite(ascent * s);
    g.size = Size{Abs::raw(full), finite((ascent + descent) * s)};
    const Abs half = finite(full / 2);
    g.accent = {half, half};
  }
  g.italics = finite(ratio(assembly.italics, upem) * s);
  // From now on `current` takes the full width, without subtracting the italics correction.
  g.extended = true;
}

}  // namespace

// Picks at most one axis to stretch and changes nothing itself; carry_out acts on the result. A
// Stretch on one axis outranks TooSmall on the other, and the axis and lengths in a Both or
// TooSmall decision are only fillers.
StretchDecision decide(const GlyphFragment& g, const Stretch& stretch) {
  if (g.item.glyphs.empty()) return {};
  const std::uint16_t id = g.item.glyphs.front().id;
  const bool horizontal = construction(g.item.font, id, true).has_value();
  const bool vertical = construction(g.item.font, id, false).has_value();
  const Verdict x = verdict(g, stretch, Axis::X, horizontal);
  const Verdict y = verdict(g, stretch, Axis::Y, vertical);
  const bool sx = x.v == Verdict::V::Stretch, sy = y.v == Verdict::V::Stretch;
  if (sx && sy) return {Kind::Both, Axis::Y, Abs::zero(), Abs::zero()};
  if (sx) return {Kind::Stretch, Axis::X, x.target, x.shortfall};
  if (sy) return {Kind::Stretch, Axis::Y, y.target, y.shortfall};
  if (x.v == Verdict::V::TooSmall || y.v == Verdict::V::TooSmall)
    return {Kind::TooSmall, Axis::Y, Abs::zero(), Abs::zero()};
  return {};
}

// Applies what `decide` returned for this glyph. TooSmall leaves the glyph untouched without a
// warning, and Both leaves it untouched with one.
void carry_out(GlyphFragment& g, const StretchDecision& d, Span span,
               std::vector<library::SourceDiagnostic>& warnings) {
  if (d.kind == Kind::None || d.kind == Kind::TooSmall) return;
  if (d.kind == Kind::Both) {
    warnings.push_back(
        library::SourceDiagnostic::warning(span,
                                           "glyph has both vertical and horizontal constructions")
            .with_hints({"this is probably a font bug", library::SharedString(kIssueHint)}));
    return;
  }
  const Abs c = current(g, d.axis);
  // The glyph and its variants only have to reach the target less the shortfall, whereas an
  // assembly is aimed at the full target.
  const Abs need = d.target - d.shortfall;
  if (need.to_raw() > c.to_raw() && !g.item.glyphs.empty()) {
    const auto& font = g.item.font;
    if (const auto cons = construction(font, g.item.glyphs.front().id, d.axis == Axis::X)) {
      const double s = g.item.size.to_raw();
      const double upem = font.metrics().units_per_em;
      std::optional<std::uint16_t> id;
      double size = c.to_raw();
      // Takes the first variant that is large enough, or ends on the last one listed. For a need
      // of 30, variants of 12, 18 and 36 give 36, while 12, 18 and 24 leave 24.
      for (const GlyphVariant& v : cons->variants) {
        id = v.glyph;
        size = finite(ratio(v.advance, upem) * s).to_raw();
        if (size >= need.to_raw()) break;
      }
      // A variant that falls short is still used if the font has no assembly. With neither
      // variants nor an assembly, `id` is empty and the glyph stays as it was.
      if (!cons->assembly || size >= need.to_raw()) {
        if (id) {
          library::text::Glyph out;
          out.id = *id;
          out.x_advance = font.x_advance(*id).value_or(library::Em());
          out.y_advance = font.y_advance(*id).value_or(library::Em());
          out.range = g.item.glyphs.front().range;
          out.span = g.item.glyphs.front().span;
          g.item.glyphs.assign(1, out);
          g.update_glyph();
        }
      } else {
        assemble(g, *cons->assembly, d.axis, d.target, warnings);
      }
    }
  }
  // Also reached when the glyph was already large enough, so a vertical stretch centres the glyph
  // whether or not it grew.
  if (d.axis == Axis::Y) g.center_on_axis();
}

}  // namespace morvane::layout::math
