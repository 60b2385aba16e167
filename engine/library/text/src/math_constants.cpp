/*
 * Produces the math layout constants of a font as em values. compute_math_constants takes them
 * from the constants part of the MATH table where constants_subtable finds one, walking kRecords
 * to copy each value into its field; otherwise fallback estimates them from the text metrics. The
 * two sources are not mixed: a usable but short subtable yields zeros for what it lacks, not
 * estimates. The space width comes from the HarfBuzz font on both paths. The only shared state is
 * a counter of computations.
 */
#include <hb.h>

#include <atomic>

#include "morvane/library/text/info.hpp"
#include "morvane/library/text/metrics.hpp"

namespace morvane::library::text {
namespace {

std::atomic<std::size_t> g_computed{0};

using Field = Em MathConstants::*;

// The MathValueRecords read, by their offset in the MathConstants subtable.
struct Record {
  // Byte position of a four-byte record, counted from the start of the subtable and not of the
  // MATH table. The value is the signed 16-bit number in its first two bytes; the device table
  // offset in the other two is not used.
  std::uint16_t offset;
  Field field;
};
// Offsets grow by 4, the size of a record. The step from 100 to 120 passes over four records that
// are not read. The entries before 12 and the percentage at 212 are plain 16-bit numbers, so
// compute_math_constants reads them itself.
constexpr Record kRecords[] = {
    {12, &MathConstants::axis_height},
    {16, &MathConstants::accent_base_height},
    {20, &MathConstants::flattened_accent_base_height},
    {24, &MathConstants::subscript_shift_down},
    {28, &MathConstants::subscript_top_max},
    {32, &MathConstants::subscript_baseline_drop_min},
    {36, &MathConstants::superscript_shift_up},
    {40, &MathConstants::superscript_shift_up_cramped},
    {44, &MathConstants::superscript_bottom_min},
    {48, &MathConstants::superscript_baseline_drop_max},
    {52, &MathConstants::sub_superscript_gap_min},
    {56, &MathConstants::superscript_bottom_max_with_subscript},
    {60, &MathConstants::space_after_script},
    {64, &MathConstants::upper_limit_gap_min},
    {68, &MathConstants::upper_limit_baseline_rise_min},
    {72, &MathConstants::lower_limit_gap_min},
    {76, &MathConstants::lower_limit_baseline_drop_min},
    {80, &MathConstants::stack_top_shift_up},
    {84, &MathConstants::stack_top_display_style_shift_up},
    {88, &MathConstants::stack_bottom_shift_down},
    {92, &MathConstants::stack_bottom_display_style_shift_down},
    {96, &MathConstants::stack_gap_min},
    {100, &MathConstants::stack_display_style_gap_min},
    {120, &MathConstants::fraction_numerator_shift_up},
    {124, &MathConstants::fraction_numerator_display_style_shift_up},
    {128, &MathConstants::fraction_denominator_shift_down},
    {132, &MathConstants::fraction_denominator_display_style_shift_down},
    {136, &MathConstants::fraction_numerator_gap_min},
    {140, &MathConstants::fraction_num_display_style_gap_min},
    {144, &MathConstants::fraction_rule_thickness},
    {148, &MathConstants::fraction_denominator_gap_min},
    {152, &MathConstants::fraction_denom_display_style_gap_min},
    {156, &MathConstants::skewed_fraction_horizontal_gap},
    {160, &MathConstants::skewed_fraction_vertical_gap},
    {164, &MathConstants::overbar_vertical_gap},
    {168, &MathConstants::overbar_rule_thickness},
    {172, &MathConstants::overbar_extra_ascender},
    {176, &MathConstants::underbar_vertical_gap},
    {180, &MathConstants::underbar_rule_thickness},
    {184, &MathConstants::underbar_extra_descender},
    {188, &MathConstants::radical_vertical_gap},
    {192, &MathConstants::radical_display_style_vertical_gap},
    {196, &MathConstants::radical_rule_thickness},
    {200, &MathConstants::radical_extra_ascender},
    {204, &MathConstants::radical_kern_before_degree},
    {208, &MathConstants::radical_kern_after_degree},
};

// The values of a font without MATH constants, drawn from its text metrics.
MathConstants fallback(const FontMetrics& m) {
  // All three are already in ems, so the results below need no division by the units per em.
  const double x = m.x_height.get(), cap = m.cap_height.get(), rule = m.underline.thickness.get();
  // Fields not assigned below, such as display_operator_min_height, keep what MathConstants starts
  // them with.
  MathConstants c;
  c.script_percent_scale_down = 70;
  c.script_script_percent_scale_down = 50;
  c.axis_height = Em(0.5 * x);
  c.accent_base_height = Em(x);
  c.flattened_accent_base_height = Em(cap);
  c.subscript_shift_down = m.subscript ? m.subscript->vertical_offset : Em(-0.2);
  c.subscript_top_max = Em(0.8 * x);
  c.superscript_shift_up = m.superscript ? m.superscript->vertical_offset : Em(0.5);
  c.superscript_bottom_min = Em(0.25 * x);
  // The gaps scale with the underline thickness. With a rule of 0.05 em this one is 0.2 em, the
  // stack gap 0.15 em and its display style form 0.35 em.
  c.sub_superscript_gap_min = Em(4 * rule);
  c.superscript_bottom_max_with_subscript = Em(0.8 * x);
  c.space_after_script = Em(1.0 / 24);
  c.stack_gap_min = Em(3 * rule);
  c.stack_display_style_gap_min = Em(7 * rule);
  c.fraction_numerator_gap_min = Em(rule);
  c.fraction_num_display_style_gap_min = Em(3 * rule);
  c.fraction_rule_thickness = Em(rule);
  c.fraction_denominator_gap_min = Em(rule);
  c.fraction_denom_display_style_gap_min = Em(3 * rule);
  c.skewed_fraction_horizontal_gap = Em(0.5);
  c.overbar_vertical_gap = Em(3 * rule);
  c.overbar_rule_thickness = Em(rule);
  c.overbar_extra_ascender = Em(rule);
  c.underbar_vertical_gap = Em(3 * rule);
  c.underbar_rule_thickness = Em(rule);
  c.underbar_extra_descender = Em(rule);
  c.radical_vertical_gap = Em(1.25 * rule);
  // With an x-height of 0.4 em and a rule of 0.05 em this gives 0.15 em, against 0.0625 em outside
  // display style.
  c.radical_display_style_vertical_gap = Em(0.25 * x + rule);
  c.radical_rule_thickness = Em(rule);
  c.radical_extra_ascender = Em(rule);
  c.radical_kern_before_degree = Em(5.0 / 18);
  // Negative, so what follows moves back over the degree: together with the 5/18 em before it, the
  // net shift is -5/18 em.
  c.radical_kern_after_degree = Em(-10.0 / 18);
  // A fraction in spite of the name, matching the table path, which divides the stored percentage
  // by 100.
  c.radical_degree_bottom_raise_percent = 0.6;
  return c;
}

// The MathConstants subtable runs from its offset to the end of the MATH table.
std::optional<std::string_view> constants_subtable(const SfntFace& face) {
  auto math = face.table(make_tag('M', 'A', 'T', 'H'));
  if (!math) return std::nullopt;
  const ByteReader r{*math};
  const auto version = r.u32(0);
  const auto offset = r.u16(4);
  // The major version sits in the upper 16 bits, so 0x00010000 passes, and so does any minor
  // version of 1. An offset of zero means that the table has no constants.
  if (!version || (*version >> 16) != 1 || !offset || *offset == 0 || *offset > math->size())
    return std::nullopt;
  return math->substr(*offset);
}

}  // namespace

// The font may be null, in which case only the space width is affected. The metrics supply the
// units per em on both paths and the estimates on the fallback path.
MathConstants compute_math_constants(const SfntFace& face, hb_font_t* font,
                                     const FontMetrics& metrics) {
  // Relaxed order is enough, as the counter guards no other data. It counts fallback results too.
  g_computed.fetch_add(1, std::memory_order_relaxed);
  const double upem = metrics.units_per_em;
  // Used when there is no font or the font has no glyph for U+0020.
  Em space(5.0 / 18);
  hb_codepoint_t glyph = 0;
  if (font != nullptr && hb_font_get_nominal_glyph(font, 0x20, &glyph)) {
    // The advance comes in the scale of the HarfBuzz font, so this is an em value only while that
    // scale equals the units per em.
    space = Em(hb_font_get_glyph_h_advance(font, glyph) / upem);
  }

  auto sub = constants_subtable(face);
  if (!sub) {
    MathConstants c = fallback(metrics);
    c.space_width = space;
    return c;
  }
  const ByteReader r{*sub};
  MathConstants c;
  c.space_width = space;
  c.script_percent_scale_down = r.i16(0).value_or(0);
  c.script_script_percent_scale_down = r.i16(2).value_or(0);
  // For the font with this PostScript name (name ID 6) the height is taken from the 16-bit field
  // at offset 4 instead of 6. A font without a readable name compares unequal and uses 6.
  const bool cambria = find_name(face, 6) == "CambriaMath";
  c.display_operator_min_height = Em(r.u16(cambria ? 4 : 6).value_or(0) / upem);
  for (const auto& rec : kRecords) {
    // A record counts only when all four of its bytes lie inside the subtable.
    const bool fits = r.slice(rec.offset, 4).has_value();
    // The bounds check must come first, since the read is dereferenced. A stored 250 at 1000 units
    // per em becomes 0.25 em; a record cut off by the end of the table becomes 0.
    c.*rec.field = Em(fits ? *r.i16(rec.offset) / upem : 0);
  }
  // A percentage, so it is not divided by the units per em: 60 becomes 0.6.
  c.radical_degree_bottom_raise_percent = r.i16(212).value_or(0) / 100.0;
  return c;
}

std::size_t math_constants_computed() { return g_computed.load(std::memory_order_relaxed); }

}  // namespace morvane::library::text
