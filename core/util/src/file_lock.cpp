#include "quarnel/util/file_lock.hpp"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "quarnel/util/utf8.hpp"

namespace quarnel::util::fsutil {

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// Closing the only descriptor of the open file releases the lock.
FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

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
  int fd = -1;
  do {
    fd = ::open(lock_file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  FileLock lock(fd);

  // Polled rather than blocking, so that the wait stays bounded.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::optional<FileLock>(std::move(lock));
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) return std::unexpected(IoError::from_errno(err));
    if (std::chrono::steady_clock::now() >= deadline) return std::optional<FileLock>{};
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
}

bool lock_unavailable_here(const IoError& error) {
  return error.code == EACCES || error.code == EPERM || error.code == EROFS || error.code == ENOENT;
}

}  // namespace quarnel::util::fsutil
