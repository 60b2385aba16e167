#pragma once
// Reading files that documents name, confined to one folder. A path is made canonical
// and must stay inside the folder; the file is then opened one component at a time
// from the folder itself without following links, so a link put in place after the
// check is refused instead of followed out of the folder. Only regular files of at most
// the cap are read.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/syntax/path.hpp"

namespace morvane::devworld {

inline constexpr std::uint64_t kFileCap = std::uint64_t{64} << 20;  // 64 MiB

// An open folder that files are read from. Moving the folder's path elsewhere later does
// not move what is read.
class RootDir {
 public:
  static std::expected<RootDir, library::FileError> open(const std::filesystem::path& path);
  RootDir(RootDir&& other) noexcept;
  RootDir& operator=(RootDir&& other) noexcept;
  RootDir(const RootDir&) = delete;
  RootDir& operator=(const RootDir&) = delete;
  ~RootDir();

  const std::filesystem::path& canonical() const { return canonical_; }
  int fd() const { return fd_; }

 private:
  RootDir(int fd, std::filesystem::path canonical) : fd_(fd), canonical_(std::move(canonical)) {}
  int fd_ = -1;
  std::filesystem::path canonical_;
};

// A path found inside the root: its canonical form and the components below the root.
struct CheckedPath {
  std::filesystem::path canonical;
  std::vector<std::string> components;
};

// What identifies one state of a file: when it changes, it is read again.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Resolves `vpath` below the root, follows the links it meets, and refuses a result
// outside the root.
std::expected<CheckedPath, library::FileError> check_path(const RootDir& root,
                                                          const syntax::VirtualPath& vpath);

// The open file of a checked path, refused unless it is a regular file of at most `cap`
// bytes.
class OpenFile {
 public:
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&&) = delete;
  OpenFile(const OpenFile&) = delete;
  ~OpenFile();
  const FileStamp& stamp() const { return stamp_; }
  // Reads the whole file; refused when it grew past the cap since it was opened.
  std::expected<std::string, library::FileError> read() const;

 private:
  friend std::expected<OpenFile, library::FileError> open_checked(const RootDir&,
                                                                  const CheckedPath&,
                                                                  std::uint64_t);
  OpenFile(int fd, FileStamp stamp, std::uint64_t cap, std::filesystem::path path)
      : fd_(fd), stamp_(stamp), cap_(cap), path_(std::move(path)) {}
  int fd_ = -1;
  FileStamp stamp_;
  std::uint64_t cap_ = 0;
  std::filesystem::path path_;
};

std::expected<OpenFile, library::FileError> open_checked(const RootDir& root,
                                                         const CheckedPath& path,
                                                         std::uint64_t cap = kFileCap);

// check_path, open_checked and read in one.
std::expected<std::string, library::FileError> read_under_root(const RootDir& root,
                                                               const syntax::VirtualPath& vpath,
                                                               std::uint64_t cap = kFileCap);

}  // namespace morvane::devworld
