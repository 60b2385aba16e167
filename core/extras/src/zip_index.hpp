#pragma once
// A read-only ZIP reader over bytes held in memory: the central directory is read once into a
// sorted index; each read inflates one entry on its own stream, so concurrent readers need no
// lock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::extras::detail {

class ZipIndex {
 public:
  // None when the bytes are not a ZIP archive this reader understands (no ZIP64, one disk).
  static std::optional<ZipIndex> open(std::span<const unsigned char> bytes);

  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // The entry's bytes, checked against its CRC; none when it is missing, encrypted, of an
  // unknown method, damaged, or larger than `limit`.
  std::optional<std::string> read(std::string_view name, std::size_t limit) const;
  std::size_t size() const { return entries_.size(); }
  // The entry names in byte order.
  std::vector<std::string_view> names() const {
    std::vector<std::string_view> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.name);
    return out;
  }

 private:
  struct Entry {
    std::string_view name;
    std::uint32_t crc;
    std::uint32_t compressed;
    std::uint32_t uncompressed;
    std::uint32_t local_offset;
    std::uint16_t method;
  };
  const Entry* find(std::string_view name) const;

  std::span<const unsigned char> bytes_;
  std::vector<Entry> entries_;
};

}  // namespace quarnel::extras::detail
