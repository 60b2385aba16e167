#pragma once
// What the file system says about a file without reading it, to notice changes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/paths.hpp"

namespace quarnel::site {

struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  friend bool operator==(const FileTime&, const FileTime&) = default;
};

struct FileStamp {
  std::optional<FileTime> modified;
  std::uint64_t size = 0;
  std::uint64_t inode = 0;  // a file replaced under the same name gets a new one
  bool dataless = false;    // contents not on the device (a cloud file); never set on Linux

  // The stamp of the path itself (a link is stamped as the link); none when it cannot
  // be inspected.
  static std::optional<FileStamp> of(const std::filesystem::path& path);
  // The stamp of a file a read opened without following a link: the same as `of` its path.
  static FileStamp of(const util::fsutil::OpenedFile& opened);
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Stamps of documents and of site configuration files (absent: the file did not exist),
// keyed in the workspace's path order.
using Stamps = std::map<std::filesystem::path, FileStamp, util::paths::Less>;
using ConfigStamps = std::map<std::filesystem::path, std::optional<FileStamp>, util::paths::Less>;

// The three site configuration files a folder may hold, absent where missing.
ConfigStamps config_stamps(const std::filesystem::path& folder);

}  // namespace quarnel::site
