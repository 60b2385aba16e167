#pragma once
// One face of an OpenType file read straight from its bytes: the table directory, and
// the big-endian fields of a table, every read checked against the table's length.
// The records HarfBuzz does not hand out (all name records, raw OS/2, every cmap
// subtable, fvar as stored) are read from here.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace morvane::library::text {

constexpr std::uint32_t make_tag(char a, char b, char c, char d) {
  return (std::uint32_t{static_cast<std::uint8_t>(a)} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(b)} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(c)} << 8) |
         std::uint32_t{static_cast<std::uint8_t>(d)};
}

// Bounds-checked big-endian reads; a read past the end gives nothing.
struct ByteReader {
  std::string_view data;

  std::optional<std::uint8_t> u8(std::size_t at) const {
    if (at >= data.size()) return std::nullopt;
    return static_cast<std::uint8_t>(data[at]);
  }
  std::optional<std::uint16_t> u16(std::size_t at) const {
    if (at > data.size() || data.size() - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>((byte(at) << 8) | byte(at + 1));
  }
  std::optional<std::int16_t> i16(std::size_t at) const {
    auto v = u16(at);
    if (!v) return std::nullopt;
    return static_cast<std::int16_t>(*v);
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    if (at > data.size() || data.size() - at < 4) return std::nullopt;
    return (std::uint32_t{byte(at)} << 24) | (std::uint32_t{byte(at + 1)} << 16) |
           (std::uint32_t{byte(at + 2)} << 8) | std::uint32_t{byte(at + 3)};
  }
  // The bytes [at, at + len), or nothing when they do not all lie inside.
  std::optional<std::string_view> slice(std::size_t at, std::size_t len) const {
    if (at > data.size() || data.size() - at < len) return std::nullopt;
    return data.substr(at, len);
  }

 private:
  std::uint32_t byte(std::size_t at) const { return static_cast<std::uint8_t>(data[at]); }
};

// The number of faces a file holds: a collection's announced count, else 1.
std::uint32_t face_count(std::string_view data);

class SfntFace {
 public:
  // Nothing when the bytes are no OpenType face at `index` (unknown version, a
  // directory or table past the end, no head table, an index outside a collection).
  static std::optional<SfntFace> parse(std::string_view data, std::uint32_t index);

  // The table's bytes, or nothing when the face has no such table.
  std::optional<std::string_view> table(std::uint32_t tag) const;
  std::string_view data() const { return data_; }

 private:
  struct Entry {
    std::uint32_t tag;
    std::string_view bytes;
  };
  std::string_view data_;
  std::vector<Entry> tables_;
};

}  // namespace morvane::library::text
