/*
 * Writes down which file or folder a URL meant, as device, inode, kind and path, and finds it
 * again later from that text. Bookmark::make writes the record, and parse is its one reader,
 * behind recorded_path, resolve and find_renamed. resolve goes by the recorded path and reports a
 * differing identity as stale; find_renamed goes by identity, once nothing is left at the path.
 * ScopedAccess pairs a successful start of a grant with one stop in its destructor.
 */
#include "quarnel/app/bookmark.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace quarnel::app::files {
namespace {

constexpr std::string_view kMagic = "qnv-bookmark 1\n";

// "qnv-bookmark 1\n<device> <inode> <d|f>\n<path bytes to the end>": the path comes last so
// any byte, a newline included, survives.
std::optional<std::uint64_t> number(std::string_view& s) {
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars skips no blanks and takes no sign, so " 12" and "-1" fail, as does a value past 64
  // bits. The view moves on only after a success.
  if (ec != std::errc() || p == s.data()) return std::nullopt;
  s.remove_prefix(static_cast<std::size_t>(p - s.data()));
  return v;
}

class Unsandboxed final : public AccessGrants {
 public:
  bool start(const Url&) override { return true; }
  void stop(const Url&) override {}
};

}  // namespace

std::expected<std::string, util::IoError> Bookmark::make(const Url& url) {
  if (!url.is_file() || url.path().empty() || url.path()[0] != '/')
    return std::unexpected(
        util::IoError::invalid_input("Only files and folders can be remembered."));
  struct stat st {};
  // stat follows links, so a link is remembered with the device and inode of what it leads to,
  // beside the link's own path.
  if (::stat(url.path().c_str(), &st) != 0)
    return std::unexpected(util::IoError::from_errno(errno));
  std::string data(kMagic);
  data += std::to_string(static_cast<std::uint64_t>(st.st_dev));
  data += ' ';
  data += std::to_string(static_cast<std::uint64_t>(st.st_ino));
  data += S_ISDIR(st.st_mode) ? " d\n" : " f\n";
  // The path is stored without trailing slashes, "/a/b/" as "/a/b"; resolve puts the slash back
  // when it finds a folder there. The root stays "/".
  std::string path = url.path();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  data += path;
  return data;
}

namespace {

struct Recorded {
  std::uint64_t device = 0, inode = 0;
  std::string path;
};

std::optional<Recorded> parse(std::string_view data) {
  if (!data.starts_with(kMagic)) return std::nullopt;
  data.remove_prefix(kMagic.size());
  auto device = number(data);
  if (!device || !data.starts_with(' ')) return std::nullopt;
  data.remove_prefix(1);
  auto inode = number(data);
  // The kind letter must be there but is not kept: resolve asks the disk, so a folder replaced by
  // a file comes back as a file URL.
  if (!inode || data.size() < 3 || data[0] != ' ' || (data[1] != 'd' && data[1] != 'f') ||
      data[2] != '\n')
    return std::nullopt;
  data.remove_prefix(3);
  std::string path(data);
  // A NUL byte would cut the path short in the calls that take a C string and make them look at
  // another file.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  return Recorded{*device, *inode, std::move(path)};
}

}  // namespace

std::optional<std::string> Bookmark::recorded_path(std::string_view data) {
  auto r = parse(data);
  if (!r) return std::nullopt;
  return std::move(r->path);
}

std::optional<Bookmark::Resolved> Bookmark::resolve(std::string_view data, unsigned) {
  auto recorded = parse(data);
  if (!recorded) return std::nullopt;
  const std::string& path = recorded->path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  const bool stale = static_cast<std::uint64_t>(st.st_dev) != recorded->device ||
                     static_cast<std::uint64_t>(st.st_ino) != recorded->inode;
  return Resolved{S_ISDIR(st.st_mode) ? Url::directory(path) : Url::file(path), stale};
}

std::optional<Bookmark::Resolved> Bookmark::find_renamed(std::string_view data, std::size_t limit) {
  auto recorded = parse(data);
  if (!recorded) return std::nullopt;
  struct stat st {};
  // Anything still at the old path, even a link that leads nowhere, means the item does not count
  // as renamed.
  if (::lstat(recorded->path.c_str(), &st) == 0) return std::nullopt;
  const std::filesystem::path folder = std::filesystem::path(recorded->path).parent_path();
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error), end;
  // Only the old parent folder is searched, not the folders below it. The limit counts the entries
  // looked at, including those that cannot be read.
  for (std::size_t seen = 0; !error && it != end && seen < limit; it.increment(error), ++seen) {
    // The entry itself: a link to the item is not the item renamed.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (static_cast<std::uint64_t>(st.st_dev) != recorded->device ||
        static_cast<std::uint64_t>(st.st_ino) != recorded->inode)
      continue;
    const std::string path = it->path().string();
    return Resolved{S_ISDIR(st.st_mode) ? Url::directory(path) : Url::file(path), true};
  }
  return std::nullopt;
}

AccessGrants& AccessGrants::unsandboxed() {
  static Unsandboxed grants;
  return grants;
}

ScopedAccess::ScopedAccess(Url url, AccessGrants& grants)
    : url_(std::move(url)), grants_(grants), started_(grants_.start(url_)) {}

ScopedAccess::~ScopedAccess() {
  if (started_) grants_.stop(url_);
}

std::unique_ptr<ScopedAccess> ScopedAccess::start(Url url, AccessGrants& grants) {
  auto access = std::make_unique<ScopedAccess>(std::move(url), grants);
  if (!access->started()) return nullptr;  // not started, so its release stops nothing
  return access;
}

}  // namespace quarnel::app::files
