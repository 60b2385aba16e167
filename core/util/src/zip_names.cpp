/*
 * Reads the entry names of a zip archive straight from its bytes. central_directory_names accepts
 * regular files only, lets find_directory locate the directory through the end records, and then
 * walks its headers one after another. The reads go through read_at with explicit offsets. A
 * failed read or a wrong signature ends the whole call with nullopt, so a partial list is never
 * returned.
 */
#include "zip_names.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::util::unzip {
namespace {

// Little-endian fields of the records (APPNOTE.TXT 4.3.12, 4.3.14 to 4.3.16).
std::uint64_t field(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  // Goes from the last byte down: the bytes 34 12 give first 0x12 and then 0x1234. The caller
  // makes sure that at + width lies inside bytes.
  for (std::size_t k = width; k-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
  return v;
}

bool read_at(int fd, std::uint64_t offset, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended early, which is a failure too: callers get the full size or
    // nothing.
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

constexpr std::string_view kEnd("PK\x05\x06", 4);
constexpr std::string_view kEnd64Locator("PK\x06\x07", 4);
constexpr std::string_view kEnd64("PK\x06\x06", 4);
constexpr std::string_view kCentral("PK\x01\x02", 4);
constexpr std::size_t kEndSize = 22, kLocatorSize = 20, kEnd64Size = 56, kCentralSize = 46;

struct Directory {
  std::uint64_t entries = 0, offset = 0;
};

std::optional<Directory> find_directory(int fd, std::uint64_t file_size) {
  // The end record is the last thing in the file but for a comment of at most 65,535 bytes.
  const std::uint64_t tail = std::min<std::uint64_t>(file_size, kEndSize + 65535);
  std::string bytes;
  if (tail < kEndSize || !read_at(fd, file_size - tail, tail, bytes)) return std::nullopt;
  // Searches backwards from the last place where a whole record still fits, so that the fields
  // read below stay inside bytes.
  const std::size_t end = bytes.rfind(kEnd, bytes.size() - kEndSize);
  if (end == std::string::npos) return std::nullopt;
  Directory d{field(bytes, end + 10, 2), field(bytes, end + 16, 4)};
  // A field with all bits set means that the real value is in the zip64 end record, whose locator
  // stands directly before this record.
  if (d.entries != 0xFFFF && d.offset != 0xFFFFFFFF) return d;

  const std::uint64_t end_at = file_size - tail + end;
  std::string locator, end64;
  if (end_at < kLocatorSize || !read_at(fd, end_at - kLocatorSize, kLocatorSize, locator) ||
      !locator.starts_with(kEnd64Locator))
    return std::nullopt;
  if (!read_at(fd, field(locator, 8, 8), kEnd64Size, end64) || !end64.starts_with(kEnd64))
    return std::nullopt;
  return Directory{field(end64, 32, 8), field(end64, 48, 8)};
}

}  // namespace

std::optional<std::vector<std::string>> central_directory_names(int fd, std::uint64_t most) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  const auto dir = find_directory(fd, file_size);
  // Checked before the reserve, so that a count stated by the file cannot claim memory for more
  // than `most` names.
  if (!dir || dir->entries > most) return std::nullopt;

  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(dir->entries));
  std::uint64_t at = dir->offset;
  std::string header;
  for (std::uint64_t k = 0; k < dir->entries; ++k) {
    if (at > file_size || !read_at(fd, at, kCentralSize, header) || !header.starts_with(kCentral))
      return std::nullopt;
    const std::size_t name_size = field(header, 28, 2);
    const std::uint64_t extra = field(header, 30, 2), comment = field(header, 32, 2);
    std::string& name = names.emplace_back();
    if (!read_at(fd, at + kCentralSize, name_size, name)) return std::nullopt;
    // The name, extra field and comment follow the 46 fixed bytes: a 5-byte name with neither of
    // the others moves on by 51.
    at += kCentralSize + name_size + extra + comment;
  }
  return names;
}

}  // namespace quarnel::util::unzip
