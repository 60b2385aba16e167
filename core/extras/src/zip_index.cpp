/*
 * Parses a ZIP central directory into an index sorted by name and extracts single entries with
 * zlib. ZipIndex::open finds the end record from the back, checks that the directory lies before
 * it and walks the directory's records; read looks an entry up by binary search and goes to its
 * local header. The index and its entry names are views into the caller's bytes, which must
 * outlive it.
 */
#include "zip_index.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace quarnel::extras::detail {
namespace {

// Little-endian and without a bounds check: the caller must know that at + 1 is in range. The
// bytes 34 12 in hex give 0x1234.
std::uint32_t u16(std::span<const unsigned char> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}
std::uint32_t u32(std::span<const unsigned char> b, std::size_t at) {
  return u16(b, at) | u16(b, at + 2) << 16;
}

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

}  // namespace

std::optional<ZipIndex> ZipIndex::open(std::span<const unsigned char> bytes) {
  if (bytes.size() < kEndSize) return std::nullopt;
  // The end record sits in the last 22 bytes plus at most a 65,535-byte comment.
  std::size_t lowest = bytes.size() > kEndSize + 0xffff ? bytes.size() - kEndSize - 0xffff : 0;
  std::optional<std::size_t> end;
  // The test comes before the decrement, so a 22-byte file starts at 1 and still tries offset 0.
  for (std::size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
    // The comment length must lead exactly to the last byte, so a signature that merely occurs
    // inside the comment does not match by itself.
    if (u32(bytes, at) == kEndSignature && at + kEndSize + u16(bytes, at + 20) == bytes.size()) {
      end = at;
      break;
    }
  }
  if (!end) return std::nullopt;
  std::size_t count = u16(bytes, *end + 10);
  std::size_t dir_size = u32(bytes, *end + 12);
  std::size_t dir_offset = u32(bytes, *end + 16);
  if (u16(bytes, *end + 4) != 0 || u16(bytes, *end + 6) != 0 || dir_offset > *end ||
      dir_size > *end - dir_offset)
    return std::nullopt;

  ZipIndex index;
  index.bytes_ = bytes;
  // The count is the archive's own claim: 65,535 entries claimed in a 92-byte directory reserve
  // room for 2.
  index.entries_.reserve(std::min(count, dir_size / kCentralSize));
  std::size_t at = dir_offset;
  const std::size_t dir_end = dir_offset + dir_size;
  for (std::size_t i = 0; i < count; ++i) {
    if (dir_end - at < kCentralSize || u32(bytes, at) != kCentralSignature) return std::nullopt;
    std::size_t name_length = u16(bytes, at + 28);
    std::size_t skip = name_length + u16(bytes, at + 30) + u16(bytes, at + 32);
    if (dir_end - at - kCentralSize < skip) return std::nullopt;
    Entry e{
        .name = {reinterpret_cast<const char*>(bytes.data() + at + kCentralSize), name_length},
        .crc = u32(bytes, at + 16),
        .compressed = u32(bytes, at + 20),
        .uncompressed = u32(bytes, at + 24),
        .local_offset = u32(bytes, at + 42),
        .method = static_cast<std::uint16_t>(u16(bytes, at + 10)),
    };
    bool encrypted = (u16(bytes, at + 8) & 1) != 0;
    bool directory = e.name.ends_with('/');
    if (!encrypted && !directory) index.entries_.push_back(e);
    at += kCentralSize + skip;
  }
  // Stability keeps equal names in directory order, so the one kept below is the first listed. The
  // binary search in find needs this order.
  std::ranges::stable_sort(index.entries_, {}, &Entry::name);
  // A name listed twice is ambiguous; keep the first.
  auto dup = std::ranges::unique(index.entries_, {}, &Entry::name);
  index.entries_.erase(dup.begin(), dup.end());
  return index;
}

const ZipIndex::Entry* ZipIndex::find(std::string_view name) const {
  auto it = std::ranges::lower_bound(entries_, name, {}, &Entry::name);
  return it != entries_.end() && it->name == name ? &*it : nullptr;
}

std::optional<std::string> ZipIndex::read(std::string_view name, std::size_t limit) const {
  const Entry* e = find(name);
  // The declared size is tested before the output buffer is allocated, so the limit also bounds
  // that allocation.
  if (!e || e->uncompressed > limit) return std::nullopt;
  std::size_t at = e->local_offset;
  if (at > bytes_.size() || bytes_.size() - at < kLocalSize || u32(bytes_, at) != kLocalSignature)
    return std::nullopt;
  // The local header has its own name and extra lengths, which may differ from the central
  // directory's, so the data offset must come from here.
  std::size_t data = at + kLocalSize + u16(bytes_, at + 26) + u16(bytes_, at + 28);
  if (data > bytes_.size() || bytes_.size() - data < e->compressed) return std::nullopt;
  std::span<const unsigned char> in = bytes_.subspan(data, e->compressed);

  std::string out(e->uncompressed, '\0');
  if (e->method == kStored) {
    // With unequal sizes the copy would overrun the output or leave zeros at its tail.
    if (e->compressed != e->uncompressed) return std::nullopt;
    std::copy(in.begin(), in.end(), out.begin());
  } else if (e->method == kDeflated) {
    z_stream z{};
    // Negative window bits select raw deflate, as ZIP data carries no zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // One call is enough because the whole input and output space are supplied. A stream longer
    // than declared does not reach Z_STREAM_END, and a shorter one fails the total_out test.
    int status = inflate(&z, Z_FINISH);
    bool whole = status == Z_STREAM_END && z.total_out == out.size();
    inflateEnd(&z);
    if (!whole) return std::nullopt;
  } else {
    return std::nullopt;
  }
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
  if (crc != e->crc) return std::nullopt;
  return out;
}

}  // namespace quarnel::extras::detail
