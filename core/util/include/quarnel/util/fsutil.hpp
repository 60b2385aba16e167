#pragma once
// Atomic replacement of files and size-bounded reads.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/util/io_error.hpp"

namespace quarnel::util::fsutil {

// Read limits per kind of file, in bytes.
inline constexpr std::uint64_t kThemeLimit = 64 * 1024;
inline constexpr std::uint64_t kSmallFileLimit = 256 * 1024;  // manifests, .gitignore, site configs
inline constexpr std::uint64_t kProjectFileLimit = 1024 * 1024;
inline constexpr std::uint64_t kSidecarLimit = 8 * 1024 * 1024;
inline constexpr std::uint64_t kEmbeddedFileLimit = 10 * 1024 * 1024;
inline constexpr std::uint64_t kDocumentLimit = 20 * 1024 * 1024;
inline constexpr std::uint64_t kHistoryLimit = 64 * 1024 * 1024;

// Checked after the temporary file is complete, just before the rename; false keeps the target.
using WriteCondition = std::function<std::expected<bool, IoError>()>;

// Replaces `path` with exactly `bytes`; readers see the old or the new file, never a mix.
// Refuses to write through a symbolic link.
std::expected<void, IoError> atomic_write(const std::filesystem::path& path,
                                          std::string_view bytes);

// As atomic_write, but only renames when `condition` answers true; answers whether it wrote.
std::expected<bool, IoError> atomic_write_if(const std::filesystem::path& path,
                                             std::string_view bytes,
                                             const WriteCondition& condition);

// The bytes of a regular file of at most `limit` bytes.
std::expected<std::string, IoError> read_limited(const std::filesystem::path& path,
                                                 std::uint64_t limit);

// Whether a read follows a symbolic link at the path itself.
enum class Links : bool { Follow, Refuse };

// read_limited; with Links::Refuse a link at the path fails (ELOOP) instead of being read,
// for callers that saw a regular file there and must not be led elsewhere by a swap.
std::expected<std::string, IoError> read_limited(const std::filesystem::path& path,
                                                 std::uint64_t limit, Links links);

// What the file system said of the file a read opened: one inspection serves the caller
// that needs both the bytes and the metadata.
struct OpenedFile {
  std::int64_t modified_seconds = 0;
  std::uint32_t modified_nanoseconds = 0;
  std::uint64_t size = 0;
  std::uint64_t inode = 0;
  std::uint32_t flags = 0;  // the file flags where the system keeps them, else 0
  bool regular = false;
};

// What the file system says of the path itself, a link as the link; none when it cannot
// be inspected.
std::optional<OpenedFile> inspect(const std::filesystem::path& path);

// inspect for the entry `name` of an open folder: the system looks the one name up instead
// of walking a whole path, which is most of the cost when a folder's entries are inspected
// one after another.
std::optional<OpenedFile> inspect_at(int folder_fd, const char* name);

// read_limited, also telling what was opened whenever the file could be opened and
// inspected, even when the read then failed.
std::expected<std::string, IoError> read_limited(const std::filesystem::path& path,
                                                 std::uint64_t limit, Links links,
                                                 std::optional<OpenedFile>& opened);

// read_limited, decoded as UTF-8 with each invalid sequence replaced by U+FFFD.
std::expected<std::string, IoError> read_limited_to_string(const std::filesystem::path& path,
                                                           std::uint64_t limit);

// The first `count` bytes of a file of at most `limit` bytes, refused as read_limited
// refuses (by the size the file states when opened), and whether they are all of it. The
// rest is not read.
struct FileStart {
  std::string bytes;
  bool whole = false;
};
std::expected<FileStart, IoError> read_start(const std::filesystem::path& path, std::uint64_t limit,
                                             std::size_t count);

// A document's text, at most kDocumentLimit bytes.
std::expected<std::string, IoError> read_document(const std::filesystem::path& path);

// The error refusing a file over `limit`: "larger than 20 MB", "larger than 256 KB".
IoError too_large(std::uint64_t limit);

namespace detail {

// atomic_write_if with the sub-second nanoseconds of the temporary names given, so that a
// test can put files in the way of the names a write will try.
std::expected<bool, IoError> atomic_write_if_at(const std::filesystem::path& path,
                                                std::string_view bytes,
                                                const WriteCondition& condition,
                                                std::uint64_t nanos);

// The counter value the next temporary name will take.
std::uint64_t peek_temp_counter();

}  // namespace detail

}  // namespace quarnel::util::fsutil
