/*
 * Opens and reads files below a folder that is held by descriptor. check_path turns a virtual path
 * into component names, open_checked walks those names from the root's descriptor, and
 * OpenFile::read takes the bytes from the descriptor that walk produced. The full canonical path
 * serves for checking and for errors, not for opening the file. Each descriptor has one owner, and
 * -1 marks an owner that holds none, so moves reset their source.
 */
#include "morvane/devworld/root_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace morvane::devworld {

using library::FileError;

namespace {

FileError access_denied() { return FileError{FileError::AccessDenied{}}; }
FileError not_regular() {
  return FileError{FileError::Other{library::SharedString("not a regular file")}};
}
// A cap of whole mebibytes is shown as such, 64 << 20 as "64 MiB"; any other is shown in bytes,
// 1500 as "1500 bytes".
FileError too_large(std::uint64_t cap) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  const std::string limit =
      cap % kMiB == 0 ? std::to_string(cap / kMiB) + " MiB" : std::to_string(cap) + " bytes";
  return FileError{FileError::Other{library::SharedString("file is larger than " + limit)}};
}

// Both codes are needed: for a symbolic link under O_NOFOLLOW, Linux reports ENOTDIR when
// O_DIRECTORY is also set and ELOOP when it is not.
FileError from_errno(int error, const std::filesystem::path& path) {
  // A link met on the way, or a directory turned into something else, was put there
  // after the check: whatever it leads to, it is not read.
  if (error == ELOOP || error == ENOTDIR) return access_denied();
  return FileError::from_io(std::error_code(error, std::generic_category()), path);
}

std::int64_t nanos(const struct timespec& t) {
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The change time is kept beside the modification time because a program can set the latter back,
// and a rewrite of equal size would then look unchanged.
FileStamp stamp_of(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_size), nanos(st.st_mtim),
                   nanos(st.st_ctim)};
}

// Used twice by open_checked, on the name and again on the opened file. A size equal to the cap
// passes.
std::expected<void, FileError> accept(const struct stat& st, std::uint64_t cap) {
  if (S_ISLNK(st.st_mode)) return std::unexpected(access_denied());
  if (S_ISDIR(st.st_mode)) return std::unexpected(FileError{FileError::IsDirectory{}});
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular());
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > cap)
    return std::unexpected(too_large(cap));
  return {};
}

// Sole owner of a descriptor, so the early returns in open_checked close what they opened.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands ownership to the caller; the destructor then has nothing to close.
  int release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

}  // namespace

// The path must exist, since canonical fails otherwise, and O_DIRECTORY refuses anything but a
// folder.
std::expected<RootDir, FileError> RootDir::open(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::unexpected(FileError::from_io(ec, path));
  const int fd = ::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(
        FileError::from_io(std::error_code(errno, std::generic_category()), canonical));
  return RootDir(fd, std::move(canonical));
}

RootDir::RootDir(RootDir&& other) noexcept
    : fd_(other.fd_), canonical_(std::move(other.canonical_)) {
  other.fd_ = -1;
}

RootDir& RootDir::operator=(RootDir&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    canonical_ = std::move(other.canonical_);
  }
  return *this;
}

RootDir::~RootDir() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<CheckedPath, FileError> check_path(const RootDir& root,
                                                 const syntax::VirtualPath& vpath) {
  auto realized = vpath.realize(root.canonical());
  if (!realized) return std::unexpected(FileError{FileError::InvalidPath{realized.error()}});
  std::error_code ec;
  auto canonical = std::filesystem::canonical(*realized, ec);
  if (ec) return std::unexpected(FileError::from_io(ec, *realized));
  // Component-wise, so "/root-other" is not inside "/root".
  auto c = canonical.begin();
  for (auto r = root.canonical().begin(); r != root.canonical().end(); ++r, ++c) {
    // The end test comes first: a result shorter than the root, "/a" against "/a/b", is refused
    // before `c` is dereferenced.
    if (c == canonical.end() || *c != *r) return std::unexpected(access_denied());
  }
  CheckedPath out{canonical, {}};
  // What remains lies below the root: "/srv/doc/img/a.png" under "/srv/doc" leaves "img" and
  // "a.png". The root itself leaves nothing, which open_checked reports as a directory.
  for (; c != canonical.end(); ++c) {
    if (!c->empty()) out.components.push_back(c->string());
  }
  return out;
}

std::expected<OpenFile, FileError> open_checked(const RootDir& root, const CheckedPath& path,
                                                std::uint64_t cap) {
  if (path.components.empty()) return std::unexpected(FileError{FileError::IsDirectory{}});
  Fd dir;
  // Borrowed from the root and never put in `dir`, so it is not closed here.
  int at = root.fd();
  // Stops before the last component, which is opened as a file, not as a folder.
  for (std::size_t i = 0; i + 1 < path.components.size(); ++i) {
    const int next =
        ::openat(at, path.components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return std::unexpected(from_errno(errno, path.canonical));
    // The parent may be closed only now, after openat has used it; `at` must then move on to the
    // new descriptor.
    dir.reset(next);
    at = next;
  }
  const char* name = path.components.back().c_str();
  // Looked at before opening, so no device or pipe is ever opened.
  struct stat st {};
  if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(from_errno(errno, path.canonical));
  if (auto ok = accept(st, cap); !ok) return std::unexpected(ok.error());
  // Non-blocking: should a pipe take the file's place now, opening it does not wait for
  // a writer; the check of the open file below refuses it.
  Fd file(::openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(from_errno(errno, path.canonical));
  // Fills `st` again from the open descriptor, so the second check and the stamp describe the file
  // that will be read, even if the name was replaced in between.
  if (::fstat(file.get(), &st) != 0) return std::unexpected(from_errno(errno, path.canonical));
  if (auto ok = accept(st, cap); !ok) return std::unexpected(ok.error());
  return OpenFile(file.release(), stamp_of(st), cap, path.canonical);
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : fd_(other.fd_), stamp_(other.stamp_), cap_(other.cap_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

// pread takes its own offset and leaves the descriptor's position alone, so each call starts at
// the beginning of the file.
std::expected<std::string, FileError> OpenFile::read() const {
  std::string out;
  // Only a size hint; the loop runs to the end of the file, which may have grown or shrunk since
  // the stamp.
  out.reserve(static_cast<std::size_t>(stamp_.size));
  char buffer[1 << 16];
  std::uint64_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(offset));
    if (n < 0) {
      // Interrupted before any byte arrived, so the same offset is tried again.
      if (errno == EINTR) continue;
      return std::unexpected(from_errno(errno, path_));
    }
    if (n == 0) break;
    offset += static_cast<std::uint64_t>(n);
    // Tested before appending, so `out` never holds more than the cap.
    if (offset > cap_) return std::unexpected(too_large(cap_));
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::expected<std::string, FileError> read_under_root(const RootDir& root,
                                                      const syntax::VirtualPath& vpath,
                                                      std::uint64_t cap) {
  auto checked = check_path(root, vpath);
  if (!checked) return std::unexpected(checked.error());
  auto file = open_checked(root, *checked, cap);
  if (!file) return std::unexpected(file.error());
  // The string is complete before `file` goes out of scope and closes its descriptor.
  return file->read();
}

}  // namespace morvane::devworld
