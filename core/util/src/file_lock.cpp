#include "quarnel/util/file_lock.hpp"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quarnel/util/utf8.hpp"

namespace quarnel::util::fsutil {

namespace {

// Whether `fd` is still the file named `file`: the holder before may have removed it (and
// another writer made a new one) between this one's open and its lock.
bool names_same_file(int fd, const std::filesystem::path& file) {
  struct stat held {
  }, named{};
  if (::fstat(fd, &held) != 0 || ::lstat(file.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), file_(std::move(other.file_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    file_ = std::move(other.file_);
  }
  return *this;
}

// The name goes while the lock is still held, so no newcomer can lock the file that is
// going away; one already waiting on it finds it unnamed and starts again. Closing the only
// descriptor then releases the lock. A folder that refuses the removal keeps the file, which
// the next writer simply locks again.
void FileLock::release() noexcept {
  if (fd_ < 0) return;
  if (names_same_file(fd_, file_)) ::unlink(file_.c_str());
  ::close(fd_);
  fd_ = -1;
}

FileLock::~FileLock() { release(); }

std::filesystem::path lock_path_for(const std::filesystem::path& path) {
  std::filesystem::path out = path;
  out.replace_filename("." + utf8::lossy(path.filename().native()) + ".lock");
  return out;
}

std::expected<std::optional<FileLock>, IoError> lock_exclusive(
    const std::filesystem::path& lock_file, std::chrono::milliseconds patience) {
  if (lock_file.native().find('\0') != std::string::npos)
    return std::unexpected(IoError::invalid_input("path contains a NUL byte"));
  // Read-only is enough for flock, and opens a lock file another user created; a link in
  // its place is refused rather than followed to some other file.
  const auto open_lock_file = [&]() -> int {
    int fd = -1;
    do {
      fd =
          ::open(lock_file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
  };
  int fd = open_lock_file();
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));

  // Polled rather than blocking, so that the wait stays bounded.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (names_same_file(fd, lock_file)) return std::optional<FileLock>(FileLock(fd, lock_file));
      // Locked a file its holder removed as it let go: the lock now lives on the new name.
      ::close(fd);
      if (std::chrono::steady_clock::now() >= deadline) return std::optional<FileLock>{};
      fd = open_lock_file();
      if (fd < 0) return std::unexpected(IoError::from_errno(errno));
      continue;
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) {
      ::close(fd);
      return std::unexpected(IoError::from_errno(err));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return std::optional<FileLock>{};
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
}

bool lock_unavailable_here(const IoError& error) {
  return error.code == EACCES || error.code == EPERM || error.code == EROFS || error.code == ENOENT;
}

}  // namespace quarnel::util::fsutil
