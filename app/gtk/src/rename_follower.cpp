#include "quarnel/app/rename_follower.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

namespace quarnel::app::gtk {

std::optional<FileIdentity> FileIdentity::of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<std::string> renamed_within_folder(const std::string& old_path,
                                                 const FileIdentity& identity) {
  struct stat st {};
  if (::lstat(old_path.c_str(), &st) == 0) return std::nullopt;  // the old name is still there
  const auto slash = old_path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string folder = slash == 0 ? "/" : old_path.substr(0, slash);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return std::nullopt;
  // Every entry is inspected: the inode a folder listing reports is not the file's on every
  // file system (overlays), so only the file's own attributes decide.
  while (const dirent* entry = ::readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const std::string candidate = (folder == "/" ? std::string() : folder) + "/" + entry->d_name;
    struct stat cs {};
    if (::lstat(candidate.c_str(), &cs) != 0 || !S_ISREG(cs.st_mode)) continue;
    if (static_cast<std::uint64_t>(cs.st_dev) == identity.device &&
        static_cast<std::uint64_t>(cs.st_ino) == identity.inode)
      return candidate;
  }
  return std::nullopt;
}

}  // namespace quarnel::app::gtk
