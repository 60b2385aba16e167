/*
 * Reads the OS/2, post and hhea tables into plain structs of raw font units. Each reader checks
 * the length of the table once, up front, and then dereferences its reads without further tests; a
 * table that is missing or too short gives an empty result, so callers can fall back.
 */
#include "tables.hpp"

namespace morvane::library::text {

std::optional<Os2Table> read_os2(const SfntFace& face) {
  auto bytes = face.table(make_tag('O', 'S', '/', '2'));
  if (!bytes) return std::nullopt;
  const ByteReader r{*bytes};
  auto version = r.u16(0);
  if (!version) return std::nullopt;
  // Minimum length for each version. The last field read ends at byte 72, or at byte 90 from
  // version 2 on, so these limits cover all reads below.
  std::size_t need = 0;
  switch (*version) {
    case 0:
      need = 78;
      break;
    case 1:
      need = 86;
      break;
    case 2:
    case 3:
    case 4:
      need = 96;
      break;
    case 5:
      need = 100;
      break;
    default:
      // A version above 5 counts as no table at all.
      return std::nullopt;
  }
  if (bytes->size() < need) return std::nullopt;
  Os2Table t;
  t.version = *version;
  t.weight_class = *r.u16(4);
  t.width_class = *r.u16(6);
  t.sub_x_size = *r.i16(10);
  t.sub_y_size = *r.i16(12);
  t.sub_x_offset = *r.i16(14);
  t.sub_y_offset = *r.i16(16);
  t.sup_x_size = *r.i16(18);
  t.sup_y_size = *r.i16(20);
  t.sup_x_offset = *r.i16(22);
  t.sup_y_offset = *r.i16(24);
  t.strikeout_size = *r.i16(26);
  t.strikeout_position = *r.i16(28);
  t.fs_selection = *r.u16(62);
  t.typo_ascender = *r.i16(68);
  t.typo_descender = *r.i16(70);
  // Older versions do not have these two fields. They stay unset, and metrics_of then uses the
  // ascender for them.
  if (t.version >= 2) {
    t.x_height = *r.i16(86);
    t.cap_height = *r.i16(88);
  }
  return t;
}

std::optional<PostTable> read_post(const SfntFace& face) {
  auto bytes = face.table(make_tag('p', 'o', 's', 't'));
  if (!bytes || bytes->size() < 32) return std::nullopt;
  const ByteReader r{*bytes};
  // The third value is a flag: any nonzero number at byte 12 means fixed pitch.
  return PostTable{*r.i16(8), *r.i16(10), *r.u32(12) != 0};
}

std::optional<HheaTable> read_hhea(const SfntFace& face) {
  auto bytes = face.table(make_tag('h', 'h', 'e', 'a'));
  if (!bytes || bytes->size() < 36) return std::nullopt;
  const ByteReader r{*bytes};
  return HheaTable{*r.i16(4), *r.i16(6)};
}

}  // namespace morvane::library::text
