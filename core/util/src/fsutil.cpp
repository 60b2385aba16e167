#include "quarnel/util/fsutil.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "quarnel/util/pages.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::util::fsutil {
namespace {

namespace fs = std::filesystem;

// Makes temporary names unique within the process; exclusive creation handles the rest.
std::atomic<std::uint64_t> g_next_temp{0};

// Closes a descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The system would silently cut a path at its first NUL byte and act on another file.
std::expected<void, IoError> check_no_nul(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos)
    return std::unexpected(IoError::invalid_input("path contains a NUL byte"));
  return {};
}

std::expected<void, IoError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), std::size_t{1} << 30);
    const ssize_t n = ::write(fd, bytes.data(), chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) return std::unexpected(IoError::from_errno(EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::uint64_t subsec_nanos_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return static_cast<std::uint64_t>(ns % 1'000'000'000);
}

constexpr int kTempAttempts = 17;
// Reads into room at least this large map it in first.
constexpr std::size_t kPopulatedRead = 64 * 1024;

}  // namespace

namespace detail {

std::uint64_t peek_temp_counter() { return g_next_temp.load(); }

std::expected<bool, IoError> atomic_write_if_at(const fs::path& path, std::string_view bytes,
                                                const WriteCondition& condition,
                                                std::uint64_t nanos) {
  if (auto ok = check_no_nul(path); !ok) return std::unexpected(ok.error());

  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return std::unexpected(IoError::invalid_input(
        fmt::format("{} is a link; refusing to write through it", utf8::lossy(path.native()))));

  const std::string file_name = utf8::lossy(path.filename().native());
  fs::path temp;
  int raw = -1;
  for (int attempt = 1;; ++attempt) {
    temp = path;
    temp.replace_filename(
        fmt::format(".{}.{}-{:x}-{}.tmp", file_name, ::getpid(), nanos, g_next_temp.fetch_add(1)));
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw >= 0) break;
    const int err = errno;
    if (err != EEXIST || attempt == kTempAttempts) return std::unexpected(IoError::from_errno(err));
  }
  Fd fd(raw);
  auto discard = [&](IoError e) -> std::expected<bool, IoError> {
    fd.close();
    ::unlink(temp.c_str());
    return std::unexpected(std::move(e));
  };

  if (struct stat target{}; ::stat(path.c_str(), &target) == 0)
    (void)::fchmod(fd.get(), target.st_mode & 07777);

  if (auto ok = write_all(fd.get(), bytes); !ok) return discard(ok.error());
  // Without this a crash soon after the rename can leave an empty or torn file in place
  // of the old one: the rename may reach the disk before the data does.
  if (::fsync(fd.get()) != 0) return discard(IoError::from_errno(errno));
  fd.close();

  auto go = condition ? condition() : std::expected<bool, IoError>(true);
  if (!go) return discard(go.error());
  if (!*go) {
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) return discard(IoError::from_errno(errno));
  return true;
}

}  // namespace detail

std::expected<bool, IoError> atomic_write_if(const fs::path& path, std::string_view bytes,
                                             const WriteCondition& condition) {
  return detail::atomic_write_if_at(path, bytes, condition, subsec_nanos_now());
}

std::expected<void, IoError> atomic_write(const fs::path& path, std::string_view bytes) {
  auto r = detail::atomic_write_if_at(path, bytes, nullptr, subsec_nanos_now());
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

IoError too_large(std::uint64_t limit) {
  constexpr std::uint64_t kMiB = 1024 * 1024, kKiB = 1024;
  // Ceiling division written so that the largest limits cannot overflow.
  if (limit >= kMiB)
    return IoError::invalid_data(
        fmt::format("larger than {} MB", limit / kMiB + (limit % kMiB != 0)));
  return IoError::invalid_data(
      fmt::format("larger than {} KB", limit / kKiB + (limit % kKiB != 0)));
}

std::expected<std::string, IoError> read_limited(const fs::path& path, std::uint64_t limit) {
  return read_limited(path, limit, Links::Follow);
}

namespace {

OpenedFile opened_file(const struct stat& st) {
  return OpenedFile {
    static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec),
        static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino),
#if defined(__APPLE__) || defined(__FreeBSD__)
        static_cast<std::uint32_t>(st.st_flags),
#else
        0,
#endif
        S_ISREG(st.st_mode)
  };
}

}  // namespace

std::optional<OpenedFile> inspect(const fs::path& path) {
  // The system would stop reading the name at a NUL byte and inspect another file.
  if (!check_no_nul(path)) return std::nullopt;
  struct stat st {};
  if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return opened_file(st);
}

std::optional<OpenedFile> inspect_at(int folder_fd, const char* name) {
  struct stat st {};
  if (::fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return opened_file(st);
}

std::expected<std::string, IoError> read_limited(const fs::path& path, std::uint64_t limit,
                                                 Links links) {
  std::optional<OpenedFile> opened;
  return read_limited(path, limit, links, opened);
}

std::expected<std::string, IoError> read_limited(const fs::path& path, std::uint64_t limit,
                                                 Links links, std::optional<OpenedFile>& opened) {
  opened.reset();
  if (auto ok = check_no_nul(path); !ok) return std::unexpected(ok.error());
  // Non-blocking, so that opening a named pipe or a device returns at once.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
  const int raw = ::open(path.c_str(), flags);
  if (raw < 0) return std::unexpected(IoError::from_errno(errno));
  Fd fd(raw);

  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(IoError::from_errno(errno));
  opened = opened_file(st);
  if (!S_ISREG(st.st_mode)) return std::unexpected(IoError::invalid_input("not a regular file"));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > limit) return std::unexpected(too_large(limit));

  // At most limit + 1 bytes are read: one byte past the limit tells that the file grew.
  const std::uint64_t window =
      limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  // The buffer is read into unfilled: zeroing every document's bytes before reading them
  // over cost as much as a second copy.
  std::string out;
  std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(window, size + 1));
  std::size_t got = 0;
  int error = 0;
  bool ended = false;
  for (;;) {
    out.resize_and_overwrite(room, [&](char* buffer, std::size_t capacity) {
      // The read fills the room: mapped in at once, it costs less than a fault a page.
      if (capacity - got >= kPopulatedRead) pages::populate(buffer + got, capacity - got);
      while (got < capacity) {
        const ssize_t n = ::read(fd.get(), buffer + got, capacity - got);
        if (n < 0) {
          if (errno == EINTR) continue;
          error = errno;
          break;
        }
        if (n == 0) {
          ended = true;
          break;
        }
        const bool short_read = static_cast<std::size_t>(n) < capacity - got;
        got += static_cast<std::size_t>(n);
        // A regular file that gave all the bytes it had when inspected, and fewer
        // than asked for, is at its end: asking again would only return nothing.
        if (short_read && got == size) {
          ended = true;
          break;
        }
      }
      return got;
    });
    if (error != 0) return std::unexpected(IoError::from_errno(error));
    if (ended || got >= window) break;
    room = static_cast<std::size_t>(std::min<std::uint64_t>(window, got * 2 + 4096));
  }
  if (got > limit) return std::unexpected(too_large(limit));
  return out;
}

std::expected<FileStart, IoError> read_start(const fs::path& path, std::uint64_t limit,
                                             std::size_t count) {
  if (auto ok = check_no_nul(path); !ok) return std::unexpected(ok.error());
  const int raw = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (raw < 0) return std::unexpected(IoError::from_errno(errno));
  Fd fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(IoError::from_errno(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(IoError::invalid_input("not a regular file"));
  if (static_cast<std::uint64_t>(st.st_size) > limit) return std::unexpected(too_large(limit));
  // One byte more than asked tells whether there is more; the size may be stale or zero
  // (a file growing, or one the system states no size for).
  const std::size_t window = count == std::numeric_limits<std::size_t>::max() ? count : count + 1;
  FileStart out;
  std::size_t got = 0;
  int error = 0;
  out.bytes.resize_and_overwrite(window, [&](char* buffer, std::size_t capacity) {
    while (got < capacity) {
      const ssize_t n = ::read(fd.get(), buffer + got, capacity - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  });
  if (error != 0) return std::unexpected(IoError::from_errno(error));
  out.whole = got <= count;
  if (out.whole && got > limit) return std::unexpected(too_large(limit));
  if (!out.whole) out.bytes.resize(count);
  return out;
}

std::expected<std::string, IoError> read_limited_to_string(const fs::path& path,
                                                           std::uint64_t limit) {
  auto bytes = read_limited(path, limit);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (utf8::is_valid(*bytes)) return std::move(*bytes);
  return utf8::lossy(*bytes);
}

std::expected<std::string, IoError> read_document(const fs::path& path) {
  return read_limited_to_string(path, kDocumentLimit);
}

}  // namespace quarnel::util::fsutil
