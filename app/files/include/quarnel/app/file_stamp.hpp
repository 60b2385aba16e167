#pragma once
// The identity of one version of a file: size, modification time and inode, read without
// following a final symbolic link. Any difference counts as a change, including a file
// replaced by another of the same size and time (a new inode).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct stat;

namespace quarnel::app::files {

// A file's modification time as its attributes give it: nothing past what nanoseconds since
// 1970 count (the year 2262), either way, as the standard library's own reading has it.
std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> modification_time(
    const struct stat& st);

struct FileStamp {
  std::int64_t size = 0;
  std::chrono::sys_time<std::chrono::nanoseconds> modified{};
  std::uint64_t inode = 0;  // 0 when the file system reports none

  // Nothing when the attributes cannot be read: how owners see a missing file.
  static std::optional<FileStamp> of(const std::string& path);

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}  // namespace quarnel::app::files
