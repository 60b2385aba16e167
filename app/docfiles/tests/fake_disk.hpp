#pragma once
// Files as a test scripts them: bytes and stamps kept apart so that a stamp can change
// without a write, with counts of every read and stamp taken.

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "quarnel/app/file_stamp.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::app::docfiles::testing {

struct FakeDisk {
  struct File {
    std::string bytes;
    files::FileStamp stamp;
  };
  std::map<std::string, File> files;
  int reads = 0;
  int stamps = 0;
  std::uint64_t next_inode = 100;

  // Writes in place: same inode, a new time, the size of the bytes.
  void write(const std::string& path, std::string bytes) {
    auto [it, fresh] = files.try_emplace(path);
    if (fresh) it->second.stamp.inode = next_inode++;
    it->second.stamp.size = static_cast<std::int64_t>(bytes.size());
    it->second.stamp.modified += std::chrono::seconds(1);
    it->second.bytes = std::move(bytes);
  }
  // A stamp that says `size` bytes without holding them.
  void resize(const std::string& path, std::int64_t size) {
    files[path].stamp.size = size;
    files[path].stamp.modified += std::chrono::milliseconds(1);
  }
  void remove(const std::string& path) { files.erase(path); }

  std::optional<files::FileStamp> stamp(const std::string& path) {
    ++stamps;
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second.stamp;
  }
  std::expected<std::string, util::IoError> read(const std::string& path) {
    ++reads;
    auto it = files.find(path);
    if (it == files.end())
      return std::unexpected(
          util::IoError{util::IoErrorKind::NotFound, 2, "No such file or directory"});
    return it->second.bytes;
  }
};

}  // namespace quarnel::app::docfiles::testing
