/*
 * Extracts the CID of each glyph from a CFF font program. A bounds-checked byte reader feeds an
 * INDEX parser, which steps over the names, finds the first top DICT and later counts the glyphs
 * in CharStrings. A scan of that DICT gives the offsets of the charset and of CharStrings, and the
 * charset is then expanded until there is one CID per glyph. A failed read of any INDEX or charset
 * entry gives up the whole result, so no partial list is returned.
 */
#include "cff.hpp"

#include <optional>
#include <utility>

namespace morvane::pdfw::detail {

namespace {

struct Bytes {
  std::span<const std::uint8_t> d;
  // Big-endian, for `n` up to 4. The size test subtracts instead of adding, so a huge `at` cannot
  // wrap round and pass.
  std::optional<std::uint32_t> read(std::size_t at, std::size_t n) const {
    if (at > d.size() || n > d.size() - at) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | d[at + i];
    return v;
  }
};

// An INDEX at `at`: its elements as [start, end) and where it ends.
struct Index {
  std::vector<std::pair<std::size_t, std::size_t>> items;
  std::size_t end = 0;
};

std::optional<Index> read_index(const Bytes& b, std::size_t at) {
  const auto count = b.read(at, 2);
  if (!count) return std::nullopt;
  Index out;
  // An empty INDEX is its two count bytes alone, with no offset size after them.
  if (*count == 0) {
    out.end = at + 2;
    return out;
  }
  const auto off_size = b.read(at + 2, 1);
  if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
  const std::size_t offsets = at + 3;
  // With `at` 0, two elements and one-byte offsets, `data` is 3 + 3 - 1 = 5, so the first element,
  // at offset 1, starts at byte 6.
  const std::size_t data = offsets + (*count + 1) * *off_size - 1;  // offsets count from 1
  std::optional<std::uint32_t> prev = b.read(offsets, *off_size);
  for (std::uint32_t i = 1; i <= *count; ++i) {
    const auto next = b.read(offsets + i * *off_size, *off_size);
    if (!prev || !next || *next < *prev || data + *next > b.d.size()) return std::nullopt;
    out.items.emplace_back(data + *prev, data + *next);
    prev = next;
  }
  out.end = out.items.back().second;
  return out;
}

}  // namespace

std::vector<std::uint16_t> cff_cids(std::span<const std::uint8_t> cff) {
  const Bytes b{cff};
  const auto header_size = b.read(2, 1);
  if (!header_size) return {};
  const auto names = read_index(b, *header_size);
  if (!names) return {};
  const auto tops = read_index(b, names->end);
  if (!tops || tops->items.empty()) return {};
  // The top DICT: operands, then an operator; only ROS, charset and CharStrings matter.
  bool ros = false;
  std::optional<std::int64_t> charset, char_strings;
  // Operands come before their operator, so the latest number is the one that charset or
  // CharStrings takes.
  std::int64_t last = 0;
  for (std::size_t i = tops->items[0].first; i < tops->items[0].second;) {
    const std::uint8_t b0 = cff[i];
    if (b0 == 12) {
      if (i + 1 < tops->items[0].second && cff[i + 1] == 30) ros = true;
      i += 2;
    } else if (b0 <= 21) {
      if (b0 == 15) charset = last;
      if (b0 == 17) char_strings = last;
      ++i;
    } else if (b0 == 28) {
      // The cast restores the sign: bytes FF FE give -2, not 65534.
      last = static_cast<std::int16_t>(b.read(i + 1, 2).value_or(0));
      i += 3;
    } else if (b0 == 29) {
      last = static_cast<std::int32_t>(b.read(i + 1, 4).value_or(0));
      i += 5;
    } else if (b0 == 30) {
      // A real: nibbles up to the end mark.
      ++i;
      while (i < tops->items[0].second && (cff[i] & 0x0F) != 0x0F && (cff[i] >> 4) != 0x0F) ++i;
      ++i;
      last = 0;
    } else if (b0 >= 32 && b0 <= 246) {
      last = b0 - 139;
      ++i;
    } else if (b0 >= 247 && b0 <= 250) {
      // 247 followed by 0 gives 108; 250 followed by 255 gives 768 + 255 + 108 = 1131.
      last = (b0 - 247) * 256 + b.read(i + 1, 1).value_or(0) + 108;
      i += 2;
    } else if (b0 >= 251 && b0 <= 254) {
      last = -(b0 - 251) * 256 - static_cast<std::int64_t>(b.read(i + 1, 1).value_or(0)) - 108;
      i += 2;
    } else {
      ++i;
    }
  }
  // Charset values 0 to 2 name predefined charsets and are not offsets.
  if (!ros || !charset || !char_strings || *charset <= 2 || *char_strings <= 0) return {};
  const auto glyphs = read_index(b, static_cast<std::size_t>(*char_strings));
  if (!glyphs || glyphs->items.empty() || glyphs->items.size() > 0xFFFF) return {};
  const std::size_t n = glyphs->items.size();
  // Glyph 0 is CID 0 and is not stored in the charset.
  std::vector<std::uint16_t> cids{0};
  std::size_t at = static_cast<std::size_t>(*charset);
  const auto format = b.read(at++, 1);
  if (!format) return {};
  while (cids.size() < n) {
    if (*format == 0) {
      const auto cid = b.read(at, 2);
      if (!cid) return {};
      cids.push_back(static_cast<std::uint16_t>(*cid));
      at += 2;
    } else if (*format == 1 || *format == 2) {
      const auto first = b.read(at, 2);
      const auto left = b.read(at + 2, *format == 1 ? 1 : 2);
      if (!first || !left) return {};
      at += *format == 1 ? 3 : 4;
      // First 10 with 2 left gives CIDs 10, 11 and 12; a range running past the last glyph is cut
      // at `n`.
      for (std::uint32_t k = 0; k <= *left && cids.size() < n; ++k)
        cids.push_back(static_cast<std::uint16_t>(*first + k));
    } else {
      return {};
    }
  }
  return cids;
}

}  // namespace morvane::pdfw::detail
