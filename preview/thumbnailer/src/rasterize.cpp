// pdftoppm in a process of its own: poppler is not linked into the program (its licence is
// one the project has not taken on), and a process can be stopped when it runs too long.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "quarnel/thumbnailer/thumbnailer.hpp"

extern char** environ;

namespace quarnel::thumbnailer {

namespace {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Hands the PDF over; false when the process stopped reading or the time ran out.
bool feed(int fd, std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & (POLLERR | POLLHUP))) return false;
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The process's status once it ended, or none when the time ran out first.
std::optional<int> wait_for(pid_t pid, Clock::time_point deadline) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    const Fd guard(pidfd);
    for (;;) {
      pollfd p{pidfd, POLLIN, 0};
      const int ready = ::poll(&p, 1, remaining_ms(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return std::nullopt;
      break;
    }
  }
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, pidfd >= 0 ? 0 : WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) return -1;
    // Without process descriptors (an old kernel), look again now and then.
    if (got == 0) {
      if (Clock::now() >= deadline) return std::nullopt;
      ::usleep(10000);
    }
  }
}

}  // namespace

std::expected<Drawing, std::string> Drawing::start(std::uint32_t size,
                                                   const std::filesystem::path& png,
                                                   const Rasterizer& rasterizer) {
  // pdftoppm names its file after the stem it is given, adding ".png".
  std::string stem = png.string();
  if (!stem.ends_with(".png"))
    return std::unexpected(std::string("the PNG's name must end in .png"));
  stem.resize(stem.size() - 4);
  const std::string size_text = std::to_string(size);
  const char* args[] = {rasterizer.program.c_str(), "-png", "-singlefile", "-scale-to",
                        size_text.c_str(),          "-",    stem.c_str(),  nullptr};

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return std::unexpected(std::string("cannot make a pipe: ") + std::strerror(errno));
  Fd read_end(pipe_fds[0]);
  Fd write_end(pipe_fds[1]);
  ::fcntl(write_end.get(), F_SETFL, O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, read_end.get(), STDIN_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with the usual signal handling, whatever this process ignores.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, rasterizer.program.c_str(), &actions, &attr,
                                 const_cast<char* const*>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0)
    return std::unexpected("cannot run " + rasterizer.program + ": " + std::strerror(err));
  Drawing drawing(pid, write_end.get(), png, rasterizer);
  write_end.release();
  return drawing;
}

Drawing::Drawing(Drawing&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)),
      input_(std::exchange(other.input_, -1)),
      png_(std::move(other.png_)),
      rasterizer_(std::move(other.rasterizer_)) {}

Drawing::~Drawing() {
  if (pid_ <= 0) {
    if (input_ >= 0) ::close(input_);
    return;
  }
  // Abandoned before its PDF: stopped before it could read an empty input and say so. The
  // input is closed only once it is stopped: closed first, the end of an empty input could
  // reach it before the signal, and a busy machine let it say so on our standard error.
  ::kill(pid_, SIGKILL);
  if (input_ >= 0) ::close(input_);
  int ignored = 0;
  while (::waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
  }
  std::error_code ec;
  std::filesystem::remove(png_, ec);
}

std::expected<void, std::string> Drawing::finish(std::span<const std::uint8_t> pdf) {
  if (pid_ <= 0) return std::unexpected(rasterizer_.program + " was already given its PDF");
  const auto deadline = Clock::now() + rasterizer_.wait;
  Fd write_end(std::exchange(input_, -1));
  // A process that stops reading must not stop this one with SIGPIPE.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGPIPE, &ignore, &before);
  const bool fed = feed(write_end.get(), pdf, deadline);
  ::sigaction(SIGPIPE, &before, nullptr);
  write_end.reset();

  const pid_t pid = std::exchange(pid_, 0);
  const std::optional<int> status = wait_for(pid, deadline);
  const std::string& program = rasterizer_.program;
  if (!status) {
    ::kill(pid, SIGKILL);
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    std::error_code ec;
    std::filesystem::remove(png_, ec);
    return std::unexpected(program + " took longer than " +
                           std::to_string(rasterizer_.wait.count() / 1000) + "s and was stopped");
  }
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    std::error_code ec;
    std::filesystem::remove(png_, ec);
    if (WIFSIGNALED(*status))
      return std::unexpected(program + " was stopped by signal " +
                             std::to_string(WTERMSIG(*status)));
    return std::unexpected(program + " failed with status " +
                           std::to_string(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1));
  }
  if (!fed) return std::unexpected(program + " did not read the whole PDF");
  std::error_code ec;
  if (std::filesystem::file_size(png_, ec) == 0 || ec)
    return std::unexpected(program + " wrote no image");
  return {};
}

std::expected<void, std::string> rasterize(std::span<const std::uint8_t> pdf, std::uint32_t size,
                                           const std::filesystem::path& png,
                                           const Rasterizer& rasterizer) {
  auto drawing = Drawing::start(size, png, rasterizer);
  if (!drawing) return std::unexpected(drawing.error());
  return drawing->finish(pdf);
}

}  // namespace quarnel::thumbnailer
