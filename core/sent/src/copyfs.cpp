#include "quarnel/sent/copyfs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "quarnel/util/fsutil.hpp"

namespace quarnel::sent {

std::expected<std::optional<std::filesystem::path>, SentError> copy_path(const std::filesystem::path& root,
                                                                         std::string_view rel, Create create) {
  std::filesystem::path out = root;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = rel.find('/', start);
    out /= std::string(rel.substr(start, slash == std::string_view::npos ? rel.npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
    struct stat st{};
    if (::lstat(out.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      return std::unexpected(SentError::invalid(std::string(rel), "a folder on the way in the copy is a link or a file"));
    }
    const int err = errno;
    if (err != ENOENT) return std::unexpected(SentError::of_io(IoError::from_errno(err)));
    if (create == Create::No) return std::optional<std::filesystem::path>{};
    if (::mkdir(out.c_str(), 0777) != 0) return std::unexpected(SentError::of_io(IoError::from_errno(errno)));
  }
}

std::expected<void, SentError> remove_link_at(const std::filesystem::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(SentError::of_io(IoError::from_errno(errno)));
  }
  return {};
}

std::expected<void, SentError> write_in_copy(const std::filesystem::path& path, std::string_view bytes) {
  if (auto removed = remove_link_at(path); !removed) return removed;
  auto written = fsutil::atomic_write(path, bytes);
  if (!written) return std::unexpected(SentError::of_io(std::move(written.error())));
  return {};
}

}  // namespace quarnel::sent
