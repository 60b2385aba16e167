/*
 * Sorts CJK punctuation by where its ink sits in the full-width cell and works out how far a glyph
 * may stretch or shrink when a line is justified. The three alignment tests share one style,
 * chosen from language and region, and base_adjustability turns their answer into blank space that
 * can be given up. Spaces and the ends of other clusters draw on the justification limits instead.
 * The quote tests read the stretch already recorded on the glyph, so that field has to agree with
 * its advance.
 */
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>

#include "morvane/layout/par.hpp"

namespace morvane::layout::par::shaping {

namespace {

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Every mark of the tables below lies at or above U+2018, but for the middle dot.
bool below_tables(char32_t c) { return c < 0x2018 && c != 0xB7; }

bool any_of(char32_t c, std::initializer_list<char32_t> set) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

// Commas, stops, colons and semicolons, full width and ideographic.
bool is_stop(char32_t c) {
  return any_of(c, {0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0x3001, 0x3002});
}

}  // namespace

// Curly quotes serve Latin and CJK text alike, so they count only when advance plus recorded
// stretch is exactly 1 em. A quote already narrowed to 0.5 with 0.5 of stretch still passes; a
// Latin one of 0.4 with none does not.
bool is_cjk_left_aligned_punctuation(char32_t c, CjkPunctStyle style, Em w, Em stretch_right) {
  if (below_tables(c)) return false;
  if ((c == 0x2019 || c == 0x201D) && w.get() + stretch_right.get() == 1.0) return true;
  if ((style == CjkPunctStyle::Default || style == CjkPunctStyle::Japanese) && is_stop(c))
    return true;
  if (style == CjkPunctStyle::Default && (c == 0xFF01 || c == 0xFF1F)) return true;
  return any_of(c, {0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0xFF09, 0xFF3D, 0xFF5D});
}

bool is_cjk_right_aligned_punctuation(char32_t c, Em w, Em stretch_left) {
  if (below_tables(c)) return false;
  if ((c == 0x2018 || c == 0x201C) && w.get() + stretch_left.get() == 1.0) return true;
  return any_of(c, {0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3016, 0xFF08, 0xFF3B, 0xFF5B});
}

bool is_cjk_center_aligned_punctuation(char32_t c, CjkPunctStyle style) {
  if (below_tables(c)) return false;
  // The left-aligned test turns stops down under this style, so a stop is matched here and gives
  // up space on both sides.
  if (style == CjkPunctStyle::TaiwanHongKong && is_stop(c)) return true;
  return c == 0x30FB || c == 0x00B7;
}

// The default style has the widest left-aligned set and takes in the stops that another style
// centres, so the answer does not depend on region.
bool ShapedGlyph::is_cjk_punctuation() const {
  return is_cjk_left_aligned_punctuation(c, CjkPunctStyle::Default, x_advance,
                                         adjustability.stretch_right) ||
         is_cjk_right_aligned_punctuation(c, x_advance, adjustability.stretch_left) ||
         is_cjk_center_aligned_punctuation(c, CjkPunctStyle::Default);
}

// U+30FC, the prolonged sound mark, has the script Common in Unicode, so the script tests alone
// would miss it.
bool ShapedGlyph::is_cjk_script() const {
  return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
         c == 0x30FC;
}

CjkPunctStyle cjk_punctuation_style(library::text::Lang lang,
                                    std::optional<library::text::Region> region) {
  if (lang.as_str() == "ja") return CjkPunctStyle::Japanese;
  if (lang.as_str() == "zh" && region &&
      (region->as_str() == "TW" || region->as_str() == "HK"))
    return CjkPunctStyle::TaiwanHongKong;
  return CjkPunctStyle::Default;
}

Adjustability base_adjustability(const ShapedGlyph& g, CjkPunctStyle style,
                                 const library::JustificationLimits& limits, bool last_in_cluster,
                                 Abs size) {
  const double w = g.x_advance.get();
  // Turns a length into ems of the given size: 1pt at 10pt is 0.1. A size of zero yields 0 instead
  // of infinity or NaN.
  const auto em_of = [&](Abs a) { return finite(a.to_raw() / size.to_raw()); };
  // Unset limits: spacing from 2/3 to 150 %, no tracking.
  double min_r = 2.0 / 3.0, min_a = 0, min_e = 0, max_r = 1.5, max_a = 0, max_e = 0;
  if (limits.spacing) {
    min_r = limits.spacing->min.rel.v;
    min_a = limits.spacing->min.abs.abs;
    min_e = limits.spacing->min.abs.em;
    max_r = limits.spacing->max.rel.v;
    max_a = limits.spacing->max.abs.abs;
    max_e = limits.spacing->max.abs.em;
  }
  double t_min_a = 0, t_min_e = 0, t_max_a = 0, t_max_e = 0;
  if (limits.tracking) {
    t_min_a = limits.tracking->min.abs;
    t_min_e = limits.tracking->min.em;
    t_max_a = limits.tracking->max.abs;
    t_max_e = limits.tracking->max.em;
  }
  Adjustability a;
  if (g.is_space()) {
    a.stretch_right = Em(std::max(
        0.0, finite((max_r - 1) * w + (max_e + t_max_e) + em_of(Abs::raw(max_a + t_max_a)))));
    // At most three quarters of a space may go. With unset limits a space of 0.24 em stretches by
    // 0.12 and shrinks by 0.08, well under the cap of 0.18.
    a.shrink_right = Em(std::min(
        0.75 * w, finite((1 - min_r) * w - (min_e + t_min_e) - em_of(Abs::raw(min_a + t_min_a)))));
  } else if (is_cjk_left_aligned_punctuation(g.c, style, g.x_advance, g.adjustability.stretch_right)) {
    a.shrink_right = Em(0.5 * w);
  } else if (is_cjk_right_aligned_punctuation(g.c, g.x_advance, g.adjustability.stretch_left)) {
    a.shrink_left = Em(0.5 * w);
  } else if (is_cjk_center_aligned_punctuation(g.c, style)) {
    a.shrink_left = a.shrink_right = Em(0.25 * w);
  } else if (last_in_cluster) {
    // Tracking goes after the last glyph of a cluster, so its glyphs are not pulled apart. A
    // minimum of -0.02 em becomes 0.02 of shrink.
    a.stretch_right = Em(std::max(0.0, finite(t_max_e + em_of(Abs::raw(t_max_a)))));
    a.shrink_right = Em(std::min(0.75 * w, finite(-t_min_e - em_of(Abs::raw(t_min_a)))));
  }
  return a;
}

}  // namespace morvane::layout::par::shaping
