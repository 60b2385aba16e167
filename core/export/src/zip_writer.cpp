/*
 * Builds a ZIP archive in memory, entry by entry. Each add appends a local header, the name and
 * the payload to data_, and a matching directory record to central_; finish joins the two and
 * closes them with the end record. The format's 16- and 32-bit fields are used throughout, so add
 * checks the limits before it writes. An add refused for its name, its size or a compression error
 * sets failed_, and from then on both calls return errors.
 */
#include "quarnel/export/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace quarnel::exports::zip {

namespace {

// Year since 1980 in the top seven bits, then month << 5, then day: 0 + 32 + 1 = 0x21. A fixed
// stamp keeps the clock out of the bytes.
constexpr std::uint16_t kDosDate = 0x0021;  // 1980-01-01
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kUtf8Name = 0x0800;
// The high byte names the host system, which tells readers to take the upper half of the external
// attributes as a Unix mode.
constexpr std::uint16_t kMadeByUnix = 3 << 8;

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// zlib takes a 32-bit length, so longer input is fed in pieces with the running value carried
// over. Empty input gives 0.
std::uint32_t crc_of(std::string_view bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n));
    bytes.remove_prefix(n);
  }
  return static_cast<std::uint32_t>(crc);
}

// Window bits of -15 ask for a bare deflate stream; a zlib header and checksum around it would
// make the entry unreadable, since ZIP keeps its own CRC.
std::expected<std::string, ZipError> deflate_raw(std::string_view bytes) {
  z_stream s{};
  if (::deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::unexpected(ZipError{"the deflate stream could not be started"});
  std::string out;
  constexpr std::size_t kChunk = 1 << 20;
  out.reserve(std::min<std::size_t>(bytes.size() / 2 + 64, 64u << 20));
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    const std::size_t in = std::min(bytes.size(), kChunk);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s.avail_in = static_cast<uInt>(in);
    // Only the last piece finishes the stream: 2.5 MiB goes in as 1, 1 and 0.5 MiB. Empty input
    // finishes at once and still yields a valid stream.
    const int flush = in == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      const std::size_t old = out.size();
      out.resize(old + kChunk);
      s.next_out = reinterpret_cast<Bytef*>(out.data() + old);
      s.avail_out = static_cast<uInt>(kChunk);
      rc = ::deflate(&s, flush);
      out.resize(old + kChunk - s.avail_out);
      if (rc == Z_STREAM_ERROR) {
        ::deflateEnd(&s);
        return std::unexpected(ZipError{"the deflate stream failed"});
      }
    } while (s.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    bytes.remove_prefix(in - s.avail_in);
  }
  ::deflateEnd(&s);
  return out;
}

}  // namespace

std::expected<void, ZipError> Writer::add(std::string_view name, std::string_view bytes,
                                          Method method, std::uint32_t external_attributes) {
  if (failed_ || finished_)
    return std::unexpected(ZipError{"the archive can take no more entries"});
  auto fail = [&](std::string message) -> std::expected<void, ZipError> {
    failed_ = true;
    return std::unexpected(ZipError{std::move(message)});
  };
  if (name.empty() || name.size() > 0xFFFF || name.find('\0') != std::string_view::npos)
    return fail("an archive entry has an unusable name");
  if (entries_ >= kMaxEntries) return fail("an archive holds at most 65,535 entries");
  std::string packed;
  std::string_view payload = bytes;
  if (method == Method::Deflated) {
    auto deflated = deflate_raw(bytes);
    if (!deflated) return fail(deflated.error().message);
    packed = std::move(*deflated);
    payload = packed;
  }
  // The entry's local header will start here, so this is taken before anything is appended.
  const std::uint64_t offset = data_.size();
  // Size of the whole archive if it were finished after this entry. A first entry "a" storing 5
  // bytes gives 30 + 1 + 5 + 0 + 46 + 1 + 22 = 105. Passing this check is what lets finish narrow
  // its offsets to 32 bits.
  const std::uint64_t after =
      offset + 30 + name.size() + payload.size() + central_.size() + 46 + name.size() + 22;
  if (bytes.size() >= kMaxArchiveBytes || after >= kMaxArchiveBytes)
    return fail("an archive holds at most 4 GiB");

  // Taken over the original bytes, not the packed ones, because readers check it after unpacking.
  const std::uint32_t crc = crc_of(bytes);
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::uint16_t flags = ascii ? 0 : kUtf8Name;
  const std::uint16_t needed = method == Method::Deflated ? 20 : 10;
  const std::uint16_t code = method == Method::Deflated ? 8 : 0;
  const auto csize = static_cast<std::uint32_t>(payload.size());
  const auto usize = static_cast<std::uint32_t>(bytes.size());

  put32(data_, 0x04034b50);
  put16(data_, needed);
  put16(data_, flags);
  put16(data_, code);
  put16(data_, kDosTime);
  put16(data_, kDosDate);
  put32(data_, crc);
  put32(data_, csize);
  put32(data_, usize);
  put16(data_, static_cast<std::uint16_t>(name.size()));
  put16(data_, 0);
  data_.append(name);
  data_.append(payload);

  put32(central_, 0x02014b50);
  put16(central_, kMadeByUnix | 20);
  put16(central_, needed);
  put16(central_, flags);
  put16(central_, code);
  put16(central_, kDosTime);
  put16(central_, kDosDate);
  put32(central_, crc);
  put32(central_, csize);
  put32(central_, usize);
  put16(central_, static_cast<std::uint16_t>(name.size()));
  put16(central_, 0);  // extra
  put16(central_, 0);  // comment
  put16(central_, 0);  // disk
  put16(central_, 0);  // internal attributes
  put32(central_, external_attributes);
  put32(central_, static_cast<std::uint32_t>(offset));
  central_.append(name);
  ++entries_;
  return {};
}

std::expected<std::string, ZipError> Writer::finish() {
  if (failed_ || finished_)
    return std::unexpected(ZipError{"the archive can take no more entries"});
  finished_ = true;
  // Both sizes must be read before data_ is moved from and central_ cleared.
  const auto directory_offset = static_cast<std::uint32_t>(data_.size());
  const auto directory_size = static_cast<std::uint32_t>(central_.size());
  std::string out = std::move(data_);
  out.reserve(out.size() + central_.size() + 22);
  out.append(central_);
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(entries_));
  put16(out, static_cast<std::uint16_t>(entries_));
  put32(out, directory_size);
  put32(out, directory_offset);
  put16(out, 0);
  central_.clear();
  return out;
}

}  // namespace quarnel::exports::zip
