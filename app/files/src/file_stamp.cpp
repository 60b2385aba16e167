/*
 * Reads a file's size, modification time and inode into a stamp that can be compared later, and
 * converts a stat time to nanoseconds.
 */
#include "quarnel/app/file_stamp.hpp"

#include <sys/stat.h>

namespace quarnel::app::files {

std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> modification_time(
    const struct stat& st) {
  // With 64-bit nanoseconds this is 9,223,372,036 seconds. The bound itself is refused, because
  // adding tv_nsec there could overflow.
  constexpr auto kMost = std::chrono::nanoseconds::max().count() / 1'000'000'000;
  if (st.st_mtim.tv_sec >= kMost || st.st_mtim.tv_sec <= -kMost) return std::nullopt;
  return std::chrono::sys_time<std::chrono::nanoseconds>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

std::optional<FileStamp> FileStamp::of(const std::string& path) {
  struct stat st {};
  // lstat does not follow a final symlink, so a link is stamped as itself, not as its target.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
  FileStamp s;
  s.size = static_cast<std::int64_t>(st.st_size);
  s.modified = std::chrono::sys_time<std::chrono::nanoseconds>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  return s;
}

}  // namespace quarnel::app::files
