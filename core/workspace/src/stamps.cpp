#include "quarnel/workspace/stamps.hpp"

#include <sys/stat.h>

namespace quarnel::workspace::listing {

std::optional<FileStamp> FileStamp::of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.modified = FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                            static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  return stamp;
}

std::map<std::filesystem::path, std::optional<FileStamp>> config_stamps(
    const std::filesystem::path& folder) {
  std::map<std::filesystem::path, std::optional<FileStamp>> stamps;
  for (const char* name : {"zensical.toml", "mkdocs.yml", "mkdocs.yaml"}) {
    std::filesystem::path path = folder / name;
    stamps[path] = FileStamp::of(path);
  }
  return stamps;
}

}  // namespace quarnel::workspace::listing
