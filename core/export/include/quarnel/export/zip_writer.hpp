#pragma once
// A ZIP archive written into memory, entry by entry, in the order given: the packages the
// exports write (EPUB, Word) need an exact layout that general archivers do not promise.
// Every entry has no extra field and no data descriptor, carries the fixed stamp
// 1980-01-01 00:00:00, and is either stored or deflated at zlib's default level.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quarnel::exports::zip {

enum class Method : std::uint8_t { Stored, Deflated };

// Unix mode bits as they go into an entry's external attributes (the mode in the upper 16).
inline constexpr std::uint32_t kRegular0644 = 0100644u << 16;
inline constexpr std::uint32_t kRegular0755 = 0100755u << 16;

// Archives are kept below the limits of the plain format (no Zip64).
inline constexpr std::size_t kMaxEntries = 65535;
inline constexpr std::uint64_t kMaxArchiveBytes = 0xFFFFFFFFull;

struct ZipError {
  std::string message;
  friend bool operator==(const ZipError&, const ZipError&) = default;
};

class Writer {
 public:
  Writer() = default;

  // Appends one entry. Names are not empty, at most 65,535 bytes and hold no NUL. After a
  // failure the writer refuses every further call, so no half-written archive escapes.
  std::expected<void, ZipError> add(std::string_view name, std::string_view bytes, Method method,
                                    std::uint32_t external_attributes = kRegular0644);

  // The central directory and end record appended; the whole archive.
  std::expected<std::string, ZipError> finish();

 private:
  std::string data_;
  std::string central_;
  std::size_t entries_ = 0;
  bool failed_ = false;
  bool finished_ = false;
};

}  // namespace quarnel::exports::zip
