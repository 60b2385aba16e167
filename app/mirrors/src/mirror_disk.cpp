/*
 * Writes, moves and removes single files below a tree folder. It opens the folders on the way one
 * at a time, then works by name relative to the last one held open. The operations that touch the
 * disk share parent_of for that walk, and all but remove put the target name through check_target.
 * A failure tells a refused path from a system call that failed with an errno; url only builds
 * paths as text.
 */
#include "quarnel/app/mirror_disk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace quarnel::app::mirrors {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// The flag is true for a refused path, where no errno applies; failed() sets it to false and
// carries the errno of the call.
std::unexpected<DiskFailure> unsafe() { return std::unexpected(DiskFailure{true, 0}); }
std::unexpected<DiskFailure> failed(int error) {
  return std::unexpected(DiskFailure{false, error});
}

constexpr int dir_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder of the target, created as needed, held open; a link or a non-folder on the
// way is refused.
std::expected<Fd, DiskFailure> parent_of(const files::Url& tree,
                                         const std::vector<std::string>& components) {
  if (components.empty()) return unsafe();
  Fd dir(::open(tree.path().c_str(), dir_flags));
  if (!dir) return failed(errno);
  // The last component is the file's own name and is not opened: for {"src", "a", "x.cpp"} the
  // walk opens src, then a, and returns a.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string& name = components[i];
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      return unsafe();
    // O_NOFOLLOW looks only at the last part of a path, so each folder is opened as a single name
    // relative to the one already held. Renaming an earlier folder meanwhile cannot redirect the
    // walk.
    Fd next(::openat(dir.get(), name.c_str(), dir_flags));
    if (!next && errno == ENOENT) {
      // EEXIST means the entry appeared after the failed open; opening it again decides whether it
      // is a folder.
      if (::mkdirat(dir.get(), name.c_str(), 0755) != 0 && errno != EEXIST) return failed(errno);
      next = Fd(::openat(dir.get(), name.c_str(), dir_flags));
    }
    if (!next) return errno == ELOOP || errno == ENOTDIR ? unsafe() : failed(errno);
    dir = std::move(next);
  }
  return dir;
}

// Nothing there yet, or a plain file.
MirrorDisk::Result check_target(int dir, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return unsafe();
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return failed(errno);
  }
  if (!S_ISREG(st.st_mode)) return unsafe();
  return {};
}

std::string temporary_name(const std::string& name) {
  // The process id and the counter keep names apart between processes and threads. Cutting the
  // target's name to 64 bytes leaves room for the prefix when that name is near the file system's
  // length limit.
  static std::atomic<unsigned> counter{0};
  return ".qn-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         name.substr(0, 64);
}

}  // namespace

files::Url MirrorDisk::url(const files::Url& root, const std::vector<std::string>& components) {
  std::string path = files::Url::directory(root.path()).path();
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i) path += '/';
    path += components[i];
  }
  return files::Url::file(path);
}

files::Url MirrorDisk::url(const files::Url& root, std::string_view path) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Empty pieces are dropped, so "a//b/" gives {"a", "b"}. After the last piece start is size + 1,
  // which ends the loop.
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) pieces.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return url(root, pieces);
}

MirrorDisk::Result MirrorDisk::prepare(const files::Url& tree,
                                       const std::vector<std::string>& components) {
  auto dir = parent_of(tree, components);
  if (!dir) return std::unexpected(dir.error());
  return check_target(dir->get(), components.back());
}

MirrorDisk::Result MirrorDisk::write(const files::Url& tree,
                                     const std::vector<std::string>& components,
                                     std::string_view bytes) {
  auto dir = parent_of(tree, components);
  if (!dir) return std::unexpected(dir.error());
  const std::string& name = components.back();
  if (auto ok = check_target(dir->get(), name); !ok) return ok;
  const std::string temp = temporary_name(name);
  // The temporary file sits in the target's own folder, so the rename below stays within one file
  // system. O_EXCL fails on a name already taken instead of writing into that file.
  Fd out(::openat(dir->get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0644));
  if (!out) return failed(errno);
  // The error comes in by value, so errno is read before unlinkat can change it.
  const auto give_up = [&](int error) {
    ::unlinkat(dir->get(), temp.c_str(), 0);
    return failed(error);
  };
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(out.get(), bytes.data() + at, bytes.size() - at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_up(errno);
    }
    at += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so that the final name does not come to stand for data that has not
  // reached the disk.
  if (::fsync(out.get()) != 0) return give_up(errno);
  // Checked again just before the move: the move replaces a plain file only.
  if (auto ok = check_target(dir->get(), name); !ok) {
    ::unlinkat(dir->get(), temp.c_str(), 0);
    return ok;
  }
  if (::renameat(dir->get(), temp.c_str(), dir->get(), name.c_str()) != 0) return give_up(errno);
  return {};
}

// The rename needs staging and tree on one file system; otherwise it fails with EXDEV and the
// staged file stays where it was.
MirrorDisk::Result MirrorDisk::move(const files::Url& staging, const files::Url& tree,
                                    const std::vector<std::string>& components) {
  auto from = parent_of(staging, components);
  if (!from) return std::unexpected(from.error());
  auto to = parent_of(tree, components);
  if (!to) return std::unexpected(to.error());
  const std::string& name = components.back();
  struct stat st {};
  if (::fstatat(from->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return unsafe();
  if (auto ok = check_target(to->get(), name); !ok) return ok;
  if (::renameat(from->get(), name.c_str(), to->get(), name.c_str()) != 0) return failed(errno);
  return {};
}

MirrorDisk::Result MirrorDisk::remove(const files::Url& tree,
                                      const std::vector<std::string>& components) {
  auto dir = parent_of(tree, components);
  if (!dir) return std::unexpected(dir.error());
  const std::string& name = components.back();
  struct stat st {};
  if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failed(errno);
  // A link is accepted here because unlinkat takes away the link itself, not what it points to.
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return unsafe();
  if (::unlinkat(dir->get(), name.c_str(), 0) != 0) return failed(errno);
  return {};
}

}  // namespace quarnel::app::mirrors
