/*
 * Reads accent attachments, connector overlaps and glyph constructions directly from the bytes of
 * a font's MATH table. Each query starts at the table header, follows 16-bit offsets through
 * `Reader`, and finds its glyph with `coverage_index`. Reads are bounds-checked, so absent or
 * truncated data ends in an empty result, a zero or a shortened list. Values are returned in font
 * units, unscaled.
 */
#include "math_table.hpp"

#include "morvane/library/text/sfnt.hpp"

namespace morvane::layout::math {

namespace {

// A view of the table's bytes; it owns nothing, so the font must outlive it.
struct Reader {
  std::string_view data;
  bool ok(std::size_t at, std::size_t len) const {
    // Subtracts rather than adds, so that a huge `at` or `len` cannot wrap round and pass.
    return at <= data.size() && len <= data.size() - at;
  }
  std::optional<std::uint16_t> u16(std::size_t at) const {
    if (!ok(at, 2)) return std::nullopt;
    // Font data is big-endian: the bytes 0x01 0x2C give 300. The casts stop bytes above 0x7F from
    // being sign-extended.
    return static_cast<std::uint16_t>((static_cast<unsigned char>(data[at]) << 8) |
                                      static_cast<unsigned char>(data[at + 1]));
  }
  // A sub-table at a 16-bit offset from `base`; zero offsets are absent tables.
  std::optional<std::size_t> sub(std::size_t base, std::size_t at) const {
    const auto off = u16(at);
    // This checks only that the start lies within the data; reads from the sub-table are checked
    // on their own.
    if (!off || *off == 0 || !ok(base + *off, 0)) return std::nullopt;
    return base + *off;
  }
};

std::optional<Reader> math_table(const library::text::FontInstance& font) {
  const auto table = font.font().face().table(library::text::make_tag('M', 'A', 'T', 'H'));
  if (!table) return std::nullopt;
  return Reader{*table};
}

// The glyph's index in a coverage table.
std::optional<std::size_t> coverage_index(const Reader& r, std::size_t at, std::uint16_t glyph) {
  // Both formats are sorted by glyph, which the binary searches rely on. Format 1 lists single
  // glyphs; format 2 lists ranges, where a range 40 to 49 starting at index 5 puts glyph 43 at 8.
  // An unknown format counts as not covered.
  const auto format = r.u16(at);
  const auto count = r.u16(at + 2);
  if (!format || !count) return std::nullopt;
  std::size_t lo = 0, hi = *count;
  if (*format == 1) {
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      const auto g = r.u16(at + 4 + mid * 2);
      if (!g) return std::nullopt;
      if (*g == glyph) return mid;
      if (*g < glyph)
        lo = mid + 1;
      else
        hi = mid;
    }
  } else if (*format == 2) {
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      const std::size_t rec = at + 4 + mid * 6;
      const auto start = r.u16(rec), end = r.u16(rec + 2), index = r.u16(rec + 4);
      if (!start || !end || !index) return std::nullopt;
      if (glyph < *start)
        hi = mid;
      else if (glyph > *end)
        lo = mid + 1;
      else
        return static_cast<std::size_t>(*index) + (glyph - *start);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int16_t> top_accent_attachment(const library::text::FontInstance& font,
                                                  std::uint16_t glyph) {
  const auto r = math_table(font);
  if (!r) return std::nullopt;
  const auto info = r->sub(0, 6);
  if (!info) return std::nullopt;
  const auto accents = r->sub(*info, *info + 2);
  if (!accents) return std::nullopt;
  const auto cov = r->sub(*accents, *accents);
  const auto count = r->u16(*accents + 2);
  if (!cov || !count) return std::nullopt;
  const auto index = coverage_index(*r, *cov, glyph);
  // The coverage table and the record count are separate data, so an index beyond the records is
  // refused.
  if (!index || *index >= *count) return std::nullopt;
  // Records are four bytes, a value and then a device table offset, which is not read.
  const auto value = r->u16(*accents + 4 + *index * 4);
  if (!value) return std::nullopt;
  // The value is signed, so an attachment point may lie left of the origin.
  return static_cast<std::int16_t>(*value);
}

// Zero stands both for a stored zero and for a font without this data.
std::uint16_t min_connector_overlap(const library::text::FontInstance& font) {
  const auto r = math_table(font);
  if (!r) return 0;
  const auto variants = r->sub(0, 8);
  if (!variants) return 0;
  return r->u16(*variants).value_or(0);
}

std::optional<GlyphConstruction> construction(const library::text::FontInstance& font,
                                              std::uint16_t glyph, bool horizontal) {
  const auto r = math_table(font);
  if (!r) return std::nullopt;
  const auto variants = r->sub(0, 8);
  if (!variants) return std::nullopt;
  const std::size_t v = *variants;
  const auto cov = r->sub(v, v + (horizontal ? 4 : 2));
  const auto vert_count = r->u16(v + 6);
  const auto horiz_count = r->u16(v + 8);
  if (!cov || !vert_count || !horiz_count) return std::nullopt;
  const auto index = coverage_index(*r, *cov, glyph);
  const std::size_t count = horizontal ? *horiz_count : *vert_count;
  if (!index || *index >= count) return std::nullopt;
  // Vertical and horizontal offsets share one array, vertical ones first. With three vertical
  // entries, horizontal index 1 lies at v + 10 + 6 + 2.
  const std::size_t slot = v + 10 + (horizontal ? *vert_count : 0) * 2 + *index * 2;
  const auto at = r->sub(v, slot);
  if (!at) return std::nullopt;
  const auto variant_count = r->u16(*at + 2);
  if (!variant_count) return std::nullopt;
  GlyphConstruction out;
  for (std::size_t i = 0; i < *variant_count; ++i) {
    const auto id = r->u16(*at + 4 + i * 4), adv = r->u16(*at + 6 + i * 4);
    if (!id || !adv) break;  // a list cut short ends where it stops parsing
    out.variants.push_back(GlyphVariant{*id, *adv});
  }
  // The assembly is optional; without one the result still carries the variants read so far.
  if (const auto asm_at = r->sub(*at, *at)) {
    const auto italics = r->u16(*asm_at);
    const auto parts = r->u16(*asm_at + 4);
    if (italics && parts) {
      GlyphAssembly assembly;
      assembly.italics = static_cast<std::int16_t>(*italics);
      for (std::size_t i = 0; i < *parts; ++i) {
        const std::size_t p = *asm_at + 6 + i * 10;
        const auto id = r->u16(p), s = r->u16(p + 2), e = r->u16(p + 4), full = r->u16(p + 6),
                   flags = r->u16(p + 8);
        if (!id || !s || !e || !full || !flags) break;
        // The lowest flag bit marks an extender, a part that may be repeated or left out.
        assembly.parts.push_back(GlyphPart{*id, *s, *e, *full, (*flags & 1) != 0});
      }
      out.assembly = std::move(assembly);
    }
  }
  return out;
}

}  // namespace morvane::layout::math
