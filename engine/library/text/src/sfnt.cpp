/*
 * Finds the tables of a font face in raw file bytes, for single fonts and for collections.
 * face_count tells how many faces the data announces, SfntFace::parse checks one face's table
 * directory and keeps its usable tables, and table looks them up by tag.
 */
#include "morvane/library/text/sfnt.hpp"

namespace morvane::library::text {
namespace {

constexpr std::uint32_t kCollection = make_tag('t', 't', 'c', 'f');

bool known_version(std::uint32_t v) {
  return v == 0x00010000 || v == make_tag('O', 'T', 'T', 'O') ||
         v == make_tag('t', 'r', 'u', 'e') || v == make_tag('t', 'y', 'p', '1');
}

}  // namespace

std::uint32_t face_count(std::string_view data) {
  const ByteReader r{data};
  // The size test comes first so that both reads succeed. The count is returned as the header
  // states it, so parse may still refuse an index below it.
  if (data.size() < 12 || *r.u32(0) != kCollection) return 1;
  return *r.u32(8);
}

std::optional<SfntFace> SfntFace::parse(std::string_view data, std::uint32_t index) {
  const ByteReader r{data};
  auto first = r.u32(0);
  if (!first) return std::nullopt;
  std::size_t start = 0;
  if (*first == kCollection) {
    auto count = r.u32(8);
    if (!count || index >= *count) return std::nullopt;
    // Face offsets take 4 bytes each from byte 12, so face 2 is read at byte 20.
    auto offset = r.u32(12 + std::size_t{index} * 4);
    if (!offset) return std::nullopt;
    start = *offset;
  } else if (index != 0) {
    return std::nullopt;
  }
  auto version = r.u32(start);
  auto num_tables = r.u16(start + 4);
  if (!version || !num_tables || !known_version(*version)) return std::nullopt;
  // Checking the whole directory here, 16 bytes per record, lets the loop below dereference its
  // reads directly.
  if (!r.slice(start + 12, std::size_t{*num_tables} * 16)) return std::nullopt;

  SfntFace face;
  face.data_ = data;
  face.tables_.reserve(*num_tables);
  for (std::size_t i = 0; i < *num_tables; ++i) {
    const std::size_t rec = start + 12 + i * 16;
    // A table that does not lie inside the file counts as absent, as if never listed.
    auto bytes = r.slice(*r.u32(rec + 8), *r.u32(rec + 12));
    if (bytes) face.tables_.push_back({*r.u32(rec), *bytes});
  }
  auto head = face.table(make_tag('h', 'e', 'a', 'd'));
  if (!head || head->size() < 54) return std::nullopt;
  return face;
}

std::optional<std::string_view> SfntFace::table(std::uint32_t tag) const {
  // The first match wins if a tag is listed twice.
  for (const auto& e : tables_) {
    if (e.tag == tag) return e.bytes;
  }
  return std::nullopt;
}

}  // namespace morvane::library::text
