/*
 * Turns the raw numbers of a font's tables into em-based text metrics for one instance. The work
 * has two stages: StoredMetrics::read copies the table values and the list of MVAR tags out of the
 * face, and metrics_of combines them with the variation coordinates of a HarfBuzz font. The first
 * stage does not depend on the instance, so its result can serve several fonts of the same face.
 * Each value passes through varied in font units and is divided by the units per em afterwards.
 */
#include "morvane/library/text/metrics.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "tables.hpp"

namespace morvane::library::text {
namespace {

// A stored value with the instance's MVAR delta; the stored one when the sum leaves
// the 16-bit range.
// `font` is null for a font at its default coordinates.
std::int16_t varied(hb_font_t* font, const StoredMetrics& stored, std::int16_t raw,
                    hb_ot_metrics_tag_t tag) {
  // The tag list spares a call into HarfBuzz for values that the font does not vary.
  if (font == nullptr || !stored.varies(tag)) return raw;
  // Rounded to the nearest unit, as a static instance of the same coordinates stores it.
  const float v =
      std::floor(static_cast<float>(raw) + hb_ot_metrics_get_variation(font, tag) + 0.5f);
  // The test must precede the cast, because converting a float outside the target range is
  // undefined. Written as a negation, it also turns away NaN.
  if (!(v >= -32768.0f && v <= 32767.0f)) return raw;
  return static_cast<std::int16_t>(v);
}

hb_ot_metrics_tag_t mtag(char a, char b, char c, char d) {
  return static_cast<hb_ot_metrics_tag_t>(make_tag(a, b, c, d));
}

}  // namespace

StoredMetrics StoredMetrics::read(const SfntFace& face) {
  StoredMetrics s;
  // The face must have a head table that reaches at least byte 20: both reads are dereferenced
  // without a test.
  const ByteReader head{*face.table(make_tag('h', 'e', 'a', 'd'))};
  // HarfBuzz reads an out-of-range units per em as 1000; advances and metrics agree.
  const std::uint16_t stored = *head.u16(18);
  s.units_per_em = stored >= 16 && stored <= 16384 ? stored : 1000;
  s.os2 = read_os2(face);
  s.post = read_post(face);
  s.hhea = read_hhea(face);
  if (const auto mvar = face.table(make_tag('M', 'V', 'A', 'R'))) {
    const ByteReader r{*mvar};
    const auto size = r.u16(6);
    const auto count = r.u16(8);
    // The size is that of one value record, which needs 8 bytes for its tag and two indices. If
    // the header is cut short or the size is smaller, the tags count as unread.
    s.mvar_unread = !size || !count || *size < 8;
    for (std::size_t i = 0; !s.mvar_unread && i < *count; ++i) {
      // Records start at byte 12 and are spaced by the stored size, which may exceed 8. With a
      // size of 8 the third tag is at 12 + 2 * 8 = 28.
      const auto tag = r.u32(12 + i * *size);
      if (!tag) {
        s.mvar_unread = true;
        break;
      }
      s.mvar_tags.push_back(*tag);
    }
    // varies relies on this order for its binary search.
    std::sort(s.mvar_tags.begin(), s.mvar_tags.end());
  }
  return s;
}

// With an unread list the answer is true for every tag, which leaves the decision to HarfBuzz
// instead of dropping a delta.
bool StoredMetrics::varies(std::uint32_t tag) const {
  return mvar_unread || std::binary_search(mvar_tags.begin(), mvar_tags.end(), tag);
}

FontMetrics FontMetrics::from_ttf(const SfntFace& face, hb_font_t* font) {
  return metrics_of(StoredMetrics::read(face), font);
}

FontMetrics metrics_of(const StoredMetrics& stored, hb_font_t* font) {
  FontMetrics m;
  if (font != nullptr) {
    unsigned int coords = 0;
    hb_font_get_var_coords_normalized(font, &coords);
    // A font without coordinates is treated like a null one, so varied returns the stored values
    // unchanged.
    if (coords == 0) font = nullptr;  // no deltas to add
  }
  m.units_per_em = stored.units_per_em;
  const double upem = m.units_per_em;
  const auto em = [&](double units) { return Em(units / upem); };
  const auto& os2 = stored.os2;
  const auto& post = stored.post;

  // The OS/2 typographic values win over hhea. With neither table, both fields keep their initial
  // values.
  if (os2) {
    m.ascender = em(varied(font, stored, os2->typo_ascender, mtag('h', 'a', 's', 'c')));
    m.descender = em(varied(font, stored, os2->typo_descender, mtag('h', 'd', 's', 'c')));
  } else if (const auto& hhea = stored.hhea) {
    m.ascender = em(varied(font, stored, hhea->ascender, mtag('h', 'a', 's', 'c')));
    m.descender = em(varied(font, stored, hhea->descender, mtag('h', 'd', 's', 'c')));
  }
  // Needs m.ascender to be set already, since it stands in for a height that is absent, zero or
  // negative. The sign is tested after the delta is added.
  const auto positive_or_ascender = [&](std::optional<std::int16_t> v, hb_ot_metrics_tag_t tag) {
    if (!v) return m.ascender;
    const std::int16_t value = varied(font, stored, *v, tag);
    return value > 0 ? em(value) : m.ascender;
  };
  m.cap_height =
      positive_or_ascender(os2 ? os2->cap_height : std::nullopt, mtag('c', 'p', 'h', 't'));
  m.x_height = positive_or_ascender(os2 ? os2->x_height : std::nullopt, mtag('x', 'h', 'g', 't'));

  std::optional<Em> strike_pos, strike_size, under_pos, under_size;
  if (os2) {
    strike_pos = em(varied(font, stored, os2->strikeout_position, mtag('s', 't', 'r', 'o')));
    strike_size = em(varied(font, stored, os2->strikeout_size, mtag('s', 't', 'r', 's')));
  }
  if (post) {
    under_pos = em(varied(font, stored, post->underline_position, mtag('u', 'n', 'd', 'o')));
    under_size = em(varied(font, stored, post->underline_thickness, mtag('u', 'n', 'd', 's')));
  }
  // Each line borrows the thickness of the other before it settles for 0.06 em, so a font without
  // OS/2 strikes through with its underline thickness.
  m.strikethrough = {strike_pos.value_or(Em(0.25)),
                     strike_size.value_or(under_size.value_or(Em(0.06)))};
  m.underline = {under_pos.value_or(Em(-0.2)), under_size.value_or(strike_size.value_or(Em(0.06)))};
  // Built from the cap height and underline thickness, so both must be assigned before this line.
  m.overline = {Em(m.cap_height.get() + 0.1), m.underline.thickness};

  if (os2) {
    const auto v = [&](std::int16_t raw, char a, char b, char c, char d) {
      return em(varied(font, stored, raw, mtag(a, b, c, d)));
    };
    // OS/2 stores the subscript offset as positive downwards. It is negated here so that up is
    // positive in both placements: 140 at 1000 units per em becomes -0.14 em.
    m.subscript = ScriptPlacement{v(os2->sub_x_size, 's', 'b', 'x', 's'),
                                  v(os2->sub_y_size, 's', 'b', 'y', 's'),
                                  v(os2->sub_x_offset, 's', 'b', 'x', 'o'),
                                  Em(-v(os2->sub_y_offset, 's', 'b', 'y', 'o').get())};
    m.superscript = ScriptPlacement{
        v(os2->sup_x_size, 's', 'p', 'x', 's'), v(os2->sup_y_size, 's', 'p', 'y', 's'),
        v(os2->sup_x_offset, 's', 'p', 'x', 'o'), v(os2->sup_y_offset, 's', 'p', 'y', 'o')};
  }
  return m;
}

}  // namespace morvane::library::text
