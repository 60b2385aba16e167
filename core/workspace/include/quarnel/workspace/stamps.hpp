#pragma once
// What the file system says about a file without reading it, to notice changes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

namespace quarnel::workspace::listing {

struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  friend bool operator==(const FileTime&, const FileTime&) = default;
};

struct FileStamp {
  std::optional<FileTime> modified;
  std::uint64_t size = 0;
  std::uint64_t inode = 0;
  bool dataless = false;  // contents not on the device; no such flag on Linux

  // The stamp of the path itself (a link is stamped as the link); none when it cannot
  // be inspected.
  static std::optional<FileStamp> of(const std::filesystem::path& path);
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The three site configuration files a folder may hold, absent where missing.
std::map<std::filesystem::path, std::optional<FileStamp>> config_stamps(
    const std::filesystem::path& folder);

}  // namespace quarnel::workspace::listing
