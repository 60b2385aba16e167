/*
 * Resolves places inside a copy one folder at a time and puts file contents there. Both writers
 * first clear a link from the target, so new bytes land at that name and not where a link points.
 * A caller gets its target from copy_path and then writes, as a write creates no missing folder
 * itself in write_copied_file.
 */
#include "quarnel/sent/copyfs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "quarnel/util/fsutil.hpp"

namespace quarnel::sent {

// The last component is appended but not examined: for "a/b/c.md" the folders a and a/b are
// checked and root/a/b/c.md is returned whether or not it exists. An empty optional means a folder
// is missing under Create::No.
std::expected<std::optional<std::filesystem::path>, SentError> copy_path(
    const std::filesystem::path& root, std::string_view rel, Create create) {
  std::filesystem::path out = root;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = rel.find('/', start);
    out /=
        std::string(rel.substr(start, slash == std::string_view::npos ? rel.npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
    struct stat st {};
    // lstat does not follow links, so a link to a folder fails S_ISDIR and is turned down.
    if (::lstat(out.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      return std::unexpected(SentError::invalid(
          std::string(rel), "a folder on the way in the copy is a link or a file"));
    }
    const int err = errno;
    if (err != ENOENT) return std::unexpected(SentError::of_io(util::IoError::from_errno(err)));
    if (create == Create::No) return std::optional<std::filesystem::path>{};
    if (::mkdir(out.c_str(), 0777) != 0)
      return std::unexpected(SentError::of_io(util::IoError::from_errno(errno)));
  }
}

std::expected<void, SentError> remove_link_at(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(path.c_str()) != 0 &&
      errno != ENOENT) {
    return std::unexpected(SentError::of_io(util::IoError::from_errno(errno)));
  }
  return {};
}

std::expected<void, SentError> write_copied_file(const std::filesystem::path& path,
                                                 std::string_view bytes) {
  static std::atomic<std::uint64_t> next{0};
  // The system calls below take C strings and would stop at the NUL, acting on a shorter name.
  if (path.native().find('\0') != std::string::npos) {
    return std::unexpected(
        SentError::of_io(util::IoError::invalid_input("a file name holds a NUL byte")));
  }
  if (auto removed = remove_link_at(path); !removed) return removed;
  std::filesystem::path temp = path;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp.replace_filename("." + path.filename().string() + "." + std::to_string(::getpid()) + "-" +
                          std::to_string(next.fetch_add(1)) + ".tmp");
    // O_EXCL refuses a name already taken; EEXIST moves on to the next counter value, for at most
    // 17 tries.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 16))
      return std::unexpected(SentError::of_io(util::IoError::from_errno(errno)));
  }
  const auto fail = [&](int err) -> std::expected<void, SentError> {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(SentError::of_io(util::IoError::from_errno(err)));
  };
  // The rename puts a new file in place of the old, so the old permission bits are carried over
  // first.
  if (struct stat target{}; ::stat(path.c_str(), &target) == 0)
    (void)::fchmod(fd, target.st_mode & 07777);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  // errno is saved before unlink can overwrite it; fail is not used because it would close fd
  // again.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(SentError::of_io(util::IoError::from_errno(err)));
  }
  // The temporary file sits in the target's folder, so the rename replaces the target in one step.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(SentError::of_io(util::IoError::from_errno(err)));
  }
  return {};
}

std::expected<void, SentError> write_in_copy(const std::filesystem::path& path,
                                             std::string_view bytes) {
  if (auto removed = remove_link_at(path); !removed) return removed;
  auto written = util::fsutil::atomic_write(path, bytes);
  if (!written) return std::unexpected(SentError::of_io(std::move(written.error())));
  return {};
}

}  // namespace quarnel::sent
