#pragma once
// The vertical metrics of a font instance and the constants of its MATH table, in em,
// made once per instance.

#include <cstdint>
#include <optional>

#include "morvane/library/layout/abs.hpp"
#include "morvane/library/text/sfnt.hpp"

struct hb_font_t;

namespace morvane::library::text {

struct DecorationMetrics {
  Em position;  // upward from the baseline
  Em thickness;
  friend bool operator==(const DecorationMetrics&, const DecorationMetrics&) = default;
};

struct ScriptPlacement {
  Em width, height, horizontal_offset;
  Em vertical_offset;  // baseline shift, upward
  friend bool operator==(const ScriptPlacement&, const ScriptPlacement&) = default;
};

struct MathConstants {
  Em space_width;
  std::int16_t script_percent_scale_down = 0, script_script_percent_scale_down = 0;
  Em display_operator_min_height;
  Em axis_height, accent_base_height, flattened_accent_base_height;
  Em subscript_shift_down, subscript_top_max, subscript_baseline_drop_min;
  Em superscript_shift_up, superscript_shift_up_cramped, superscript_bottom_min,
      superscript_baseline_drop_max;
  Em sub_superscript_gap_min, superscript_bottom_max_with_subscript, space_after_script;
  Em upper_limit_gap_min, upper_limit_baseline_rise_min, lower_limit_gap_min,
      lower_limit_baseline_drop_min;
  Em stack_top_shift_up, stack_top_display_style_shift_up, stack_bottom_shift_down,
      stack_bottom_display_style_shift_down, stack_gap_min, stack_display_style_gap_min;
  Em fraction_numerator_shift_up, fraction_numerator_display_style_shift_up,
      fraction_denominator_shift_down, fraction_denominator_display_style_shift_down,
      fraction_numerator_gap_min, fraction_num_display_style_gap_min, fraction_rule_thickness,
      fraction_denominator_gap_min, fraction_denom_display_style_gap_min;
  Em skewed_fraction_horizontal_gap, skewed_fraction_vertical_gap;
  Em overbar_vertical_gap, overbar_rule_thickness, overbar_extra_ascender;
  Em underbar_vertical_gap, underbar_rule_thickness, underbar_extra_descender;
  Em radical_vertical_gap, radical_display_style_vertical_gap, radical_rule_thickness,
      radical_extra_ascender, radical_kern_before_degree, radical_kern_after_degree;
  double radical_degree_bottom_raise_percent = 0;  // a ratio: 60% is 0.6
  friend bool operator==(const MathConstants&, const MathConstants&) = default;
};

struct FontMetrics {
  double units_per_em = 1000;
  Em ascender, cap_height, x_height, descender;
  DecorationMetrics strikethrough, underline, overline;
  std::optional<ScriptPlacement> subscript, superscript;

  // `font` is the instance's HarfBuzz font, which supplies the MVAR deltas of its
  // coordinates; without one the stored values are used.
  static FontMetrics from_ttf(const SfntFace& face, hb_font_t* font);
  friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

// Font instances compute these once, on first request, by one caller while concurrent
// ones wait.
MathConstants compute_math_constants(const SfntFace& face, hb_font_t* font,
                                     const FontMetrics& metrics);
// How many times math constants were computed in this process; for tests of the once-cell.
std::size_t math_constants_computed();

}  // namespace morvane::library::text
