// The .gitignore rule for sidecars. The file is appended to in place (git reads it as it
// is), so the checks that keep the write inside the repository's own regular file are made
// on the opened descriptor: a link swapped in after the first look is not followed, and a
// pipe put there does not block the write.

#include "quarnel/review/gitignore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/paths.hpp"
#include "text.hpp"

namespace quarnel::review::gitignore {

namespace fs = std::filesystem;

namespace {

bool is_link(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::expected<void, util::IoError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(util::IoError::from_errno(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<fs::path> repo_root(const fs::path& path) {
  fs::path folder = path.parent_path();
  while (!folder.empty()) {
    std::error_code ec;
    if (fs::exists(folder / ".git", ec)) return folder;
    fs::path parent = folder.parent_path();
    if (parent == folder) break;
    folder = std::move(parent);
  }
  return std::nullopt;
}

bool text_ignores_review_files(std::string_view text) {
  bool found = false;
  detail::for_each_line(text, [&](std::string_view line) {
    const std::string_view t = util::text::trim(line, util::text::Space::White);
    if (t == "*.review.md" || t == "**/*.review.md" || t == "/**/*.review.md") found = true;
  });
  return found;
}

bool ignores_review_files(const fs::path& root) {
  const fs::path file = root / ".gitignore";
  if (is_link(file)) return false;
  auto text = util::fsutil::read_limited_to_string(file, util::fsutil::kSmallFileLimit);
  return text && text_ignores_review_files(*text);
}

std::expected<void, util::IoError> ignore_review_files(const fs::path& root) {
  if (ignores_review_files(root)) return {};
  const fs::path file = root / ".gitignore";
  struct stat before {};
  const bool existed = ::lstat(file.c_str(), &before) == 0;
  if (existed) {
    std::error_code e1, e2;
    const fs::path real_file = fs::canonical(file, e1);
    const fs::path real_root = fs::canonical(root, e2);
    if (S_ISLNK(before.st_mode) || e1 || e2 ||
        !util::paths::same(real_file, real_root / ".gitignore"))
      return std::unexpected(util::IoError::invalid_input(std::string(kLinkRefusal)));
  }
  std::string text;
  if (auto read = util::fsutil::read_limited_to_string(file, util::fsutil::kSmallFileLimit)) {
    text = std::move(*read);
  } else if (read.error().kind != util::IoErrorKind::NotFound) {
    return std::unexpected(read.error());
  }

  Fd out;
  out.fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                  0666);
  if (out.fd < 0) {
    if (errno == ELOOP)
      return std::unexpected(util::IoError::invalid_input(std::string(kLinkRefusal)));
    return std::unexpected(util::IoError::from_errno(errno));
  }
  struct stat opened {};
  if (::fstat(out.fd, &opened) != 0) return std::unexpected(util::IoError::from_errno(errno));
  if (!S_ISREG(opened.st_mode) ||
      (existed && (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)))
    return std::unexpected(util::IoError::invalid_input(std::string(kLinkRefusal)));
  // What was read decides the separator; a file that grew meanwhile keeps its bytes.
  if (!text.empty() && text.back() != '\n') {
    if (auto w = write_all(out.fd, "\n"); !w) return w;
  }
  if (auto w = write_all(out.fd, kBlock); !w) return w;
  if (::close(out.fd) != 0) {
    out.fd = -1;
    return std::unexpected(util::IoError::from_errno(errno));
  }
  out.fd = -1;
  return {};
}

}  // namespace quarnel::review::gitignore
