#include "quarnel/workspace/stamps.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace quarnel::workspace::listing {
namespace {

// The system's flag for a file whose contents are in the cloud only (bit 30 of the file
// flags). Linux keeps no file flags in its metadata, so no file there is dataless.
bool is_dataless([[maybe_unused]] std::uint32_t flags) {
#if defined(__APPLE__) || defined(__FreeBSD__)
  return (flags & (1u << 30)) != 0;
#else
  return false;
#endif
}

}  // namespace

std::optional<FileStamp> FileStamp::of(const std::filesystem::path& path) {
  // The system would stop reading the name at a NUL byte and inspect another file.
  if (path.native().find('\0') != std::string::npos) return std::nullopt;
  struct stat st {};
  if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.modified = FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                            static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
#if defined(__APPLE__) || defined(__FreeBSD__)
  stamp.dataless = is_dataless(static_cast<std::uint32_t>(st.st_flags));
#endif
  return stamp;
}

FileStamp FileStamp::of(const fsutil::OpenedFile& opened) {
  FileStamp stamp;
  stamp.modified = FileTime{opened.modified_seconds, opened.modified_nanoseconds};
  stamp.size = opened.size;
  stamp.inode = opened.inode;
  stamp.dataless = is_dataless(opened.flags);
  return stamp;
}

ConfigStamps config_stamps(const std::filesystem::path& folder) {
  ConfigStamps stamps;
  for (const char* name : {"zensical.toml", "mkdocs.yml", "mkdocs.yaml"}) {
    std::filesystem::path path = folder / name;
    std::optional<FileStamp> stamp = FileStamp::of(path);
    stamps.insert_or_assign(std::move(path), stamp);
  }
  return stamps;
}

}  // namespace quarnel::workspace::listing
