/*
 * Looks up a string in a font's name table and returns it as UTF-8. find_name walks the records in
 * table order and gives back the first one with the wanted ID that it can decode, whatever its
 * language. Two encodings are handled, big-endian UTF-16 and Mac OS Roman, each by its own
 * decoder; records in other encodings are passed over.
 */
#include "morvane/library/text/info.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library::text {
namespace {

// Bytes 0x80 to 0xFF of Mac OS Roman, in the revision that has the euro sign at 0xDB.
constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Fails on an unpaired surrogate instead of replacing it, which lets find_name try a later record.
// Empty input gives an empty string, not a failure.
std::optional<std::string> decode_utf16be(std::string_view b) {
  std::string out;
  out.reserve(b.size());
  // Reads the bytes at i and i + 1, so i must stay below n. The unsigned casts keep bytes from
  // 0x80 up from being sign-extended.
  const auto unit = [&](std::size_t i) {
    return static_cast<char32_t>((static_cast<std::uint8_t>(b[i]) << 8) |
                                 static_cast<std::uint8_t>(b[i + 1]));
  };
  const std::size_t n = b.size() / 2 * 2;  // a dangling odd byte is no code unit
  for (std::size_t i = 0; i < n; i += 2) {
    char32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 2 >= n) return std::nullopt;
      const char32_t lo = unit(i + 2);
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      // Each surrogate carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    }
    utils::append_utf8(out, c);
  }
  return out;
}

// Cannot fail, as every byte has a character: those below 0x80 are ASCII and the rest index the
// table, so 0xDB reads entry 0x5B, the euro sign.
std::string decode_mac_roman(std::string_view b) {
  std::string out;
  out.reserve(b.size());
  for (char ch : b) {
    const auto byte = static_cast<std::uint8_t>(ch);
    utils::append_utf8(out, byte < 0x80 ? char32_t{byte} : char32_t{kMacRoman[byte - 0x80]});
  }
  return out;
}

}  // namespace

std::optional<std::string> find_name(const SfntFace& face, std::uint16_t name_id) {
  auto bytes = face.table(make_tag('n', 'a', 'm', 'e'));
  if (!bytes) return std::nullopt;
  const ByteReader r{*bytes};
  auto count = r.u16(2), storage = r.u16(4);
  if (!count || !storage) return std::nullopt;
  for (std::size_t i = 0; i < *count; ++i) {
    auto rec = r.slice(6 + i * 12, 12);
    // Records are 12 bytes each after a 6-byte header. Once one lies outside the table, all later
    // ones do too, so the search ends.
    if (!rec) break;
    const ByteReader e{*rec};
    if (*e.u16(6) != name_id) continue;
    const std::uint16_t platform = *e.u16(0), encoding = *e.u16(2);
    // String offsets count from the storage area, not from the table start. A string outside the
    // table costs only its own record.
    auto text = r.slice(std::size_t{*storage} + *e.u16(10), *e.u16(8));
    if (!text) continue;
    // Platform 0 is Unicode and platform 3 is Windows, whose encodings 0 and 1 also hold 16-bit
    // units. A failed decode falls through to the next record.
    if (platform == 0 || (platform == 3 && encoding <= 1)) {
      if (auto s = decode_utf16be(*text)) return s;
    }
    if (platform == 1 && encoding == 0) return decode_mac_roman(*text);
  }
  return std::nullopt;
}

}  // namespace morvane::library::text
