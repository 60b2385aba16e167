#include "quarnel/util/unzip.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <limits>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include "quarnel/util/paths.hpp"
#include "quarnel/util/utf8.hpp"
#include "quarnel/util/zip_library.hpp"
#include "zip_names.hpp"

namespace quarnel::util::unzip {
namespace {

namespace fs = std::filesystem;
using Kind = UnzipError::Kind;

UnzipError error_of(Kind kind) { return UnzipError{kind, {}}; }
UnzipError io_error(IoError e) { return UnzipError{Kind::Io, std::move(e)}; }
UnzipError errno_error(int err) { return io_error(IoError::from_errno(err)); }

// An error of the zip reader: the system error when it carries one, else its own text.
UnzipError reader_error(zip_error_t* e) {
  if (ziplib::zip().error_system_type(e) == ZIP_ET_SYS && ziplib::zip().error_code_system(e) != 0)
    return errno_error(ziplib::zip().error_code_system(e));
  return io_error(IoError{IoErrorKind::Other, 0, ziplib::zip().error_strerror(e)});
}

UnzipError reader_error_code(int code) {
  zip_error_t e;
  ziplib::zip().error_init_with_code(&e, code);
  UnzipError out = reader_error(&e);
  ziplib::zip().error_fini(&e);
  return out;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct ArchiveCloser {
  void operator()(zip_t* za) const { ziplib::zip().discard(za); }
};
struct EntryCloser {
  void operator()(zip_file_t* f) const { ziplib::zip().fclose(f); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryReader = std::unique_ptr<zip_file_t, EntryCloser>;

bool has_nul(const fs::path& p) { return p.native().find('\0') != std::string::npos; }

std::string join(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out;
}

// Unicode lower case for the duplicate check; the C.UTF-8 locale carries the case tables.
// Should it be missing, ASCII lower case still catches the common README/readme pair.
std::string lower_case(std::string_view text) {
  static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = utf8::next(text, pos);
    if (utf8_locale != locale_t{}) {
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8_locale));
    } else if (c >= U'A' && c <= U'Z') {
      c = c - U'A' + U'a';
    }
    utf8::append(out, c);
  }
  return out;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Names that could reach outside the destination or mean something else on another
// system. Fills `parts` with the name's components ("." left out) when the name is safe.
bool safe_name(std::string_view name, std::vector<std::string>& parts) {
  parts.clear();
  if (name.empty() || name.front() == '/') return false;
  if (name.find_first_of("\\:") != std::string_view::npos) return false;
  for (std::size_t pos = 0; pos < name.size();)
    if (is_control(utf8::next(name, pos))) return false;
  for (std::string_view c : paths::components(name)) {
    if (c == "..") return false;
    if (c != ".") parts.emplace_back(c);
  }
  return !parts.empty();
}

// A name as the archive stores it, for the list of skipped entries: a NUL shows as "\0".
std::string shown_name(std::string_view raw) {
  std::string out;
  for (const char c : raw) {
    if (c == '\0')
      out += "\\0";
    else
      out += c;
  }
  return utf8::lossy(out);
}

// The stored name when it holds a NUL that libzip's name hides (as a space): such an entry
// is meant to look like one file and be written as another.
std::optional<std::string> hidden_nul(const std::optional<std::vector<std::string>>& stored,
                                      zip_t* za, zip_uint64_t index) {
  if (!stored || index >= stored->size()) return std::nullopt;
  const std::string& raw = (*stored)[index];
  if (raw.find('\0') == std::string::npos) return std::nullopt;
  const char* read = ziplib::zip().get_name(za, index, ZIP_FL_ENC_RAW);
  std::string spaced = raw;
  std::replace(spaced.begin(), spaced.end(), '\0', ' ');
  // Another name at this place means the two readings of the directory differ: libzip's
  // is the one that is unpacked.
  if (read == nullptr || spaced != read) return std::nullopt;
  return raw;
}

// Whether a component is longer than the destination's file system takes; its creation
// would fail and with it the whole archive.
bool too_long(const std::vector<std::string>& parts, std::size_t name_max) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](const std::string& p) { return p.size() > name_max; });
}

// Files that archivers of other systems add and nobody means to open.
bool is_junk(const std::vector<std::string>& parts) {
  if (std::find(parts.begin(), parts.end(), "__MACOSX") != parts.end()) return true;
  const std::string& last = parts.back();
  if (last == ".DS_Store" || last == "Thumbs.db" || last == "desktop.ini") return true;
  return utf8::count_chars(last) >= 2 && last.starts_with("._");
}

bool is_symlink_entry(zip_t* za, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (ziplib::zip().file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0)
    return false;
  // Only Unix entries carry a file type; DOS and Windows attributes know no links.
  if (opsys != ZIP_OPSYS_UNIX) return false;
  const zip_uint32_t mode = attributes >> 16;
  return (mode & 0xA000) == 0xA000;
}

struct PlannedEntry {
  zip_uint64_t index = 0;
  std::vector<std::string> parts;
  bool dir = false;
};

// Removes everything below a directory without following links. The depth bound only
// matters if someone builds a deeper tree in the folder while it is being unpacked.
void remove_contents(int dir_fd, int depth) {
  if (depth > 64) return;
  const int listing_fd = ::dup(dir_fd);
  if (listing_fd < 0) return;
  DIR* dir = ::fdopendir(listing_fd);
  if (dir == nullptr) {
    ::close(listing_fd);
    return;
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) continue;
    Fd sub(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) continue;
    remove_contents(sub.get(), depth + 1);
    sub.reset();
    ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
  }
}

// The folder being filled, reached only through descriptors: every folder and file is made
// relative to its parent's descriptor and never through a link, so swapping a made folder
// for a link cannot send a write elsewhere.
class Destination {
 public:
  static std::expected<Destination, UnzipError> create(const fs::path& path) {
    if (has_nul(path))
      return std::unexpected(io_error(IoError::invalid_input("path contains a NUL byte")));
    if (::mkdir(path.c_str(), 0777) != 0) return std::unexpected(errno_error(errno));
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
      const int err = errno;
      ::rmdir(path.c_str());
      return std::unexpected(errno_error(err));
    }
    return Destination(path, std::move(fd));
  }

  // The folder made of the first `count` parts, made with its parents where missing.
  std::expected<Fd, UnzipError> make_dirs(const std::vector<std::string>& parts,
                                          std::size_t count) {
    const std::string key = join(parts, count);
    const bool known = created_.contains(key);
    Fd cur(::dup(fd_.get()));
    if (cur.get() < 0) return std::unexpected(errno_error(errno));
    for (std::size_t k = 0; k < count; ++k) {
      const char* name = parts[k].c_str();
      if (!known && ::mkdirat(cur.get(), name, 0777) != 0 && errno != EEXIST)
        return std::unexpected(errno_error(errno));
      Fd next(::openat(cur.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() < 0) return std::unexpected(errno_error(errno));
      cur = std::move(next);
    }
    if (!known) {
      (void)::fchmod(cur.get(), 0755);
      created_.insert(key);
    }
    return cur;
  }

  int fd() const { return fd_.get(); }

  void remove() {
    remove_contents(fd_.get(), 0);
    fd_.reset();
    ::rmdir(path_.c_str());
  }

 private:
  Destination(fs::path path, Fd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  fs::path path_;
  Fd fd_;
  std::set<std::string> created_;
};

std::expected<void, UnzipError> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error(errno));
    }
    if (n == 0) return std::unexpected(errno_error(EIO));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
}

// Extracts one file; answers the number of bytes written.
std::expected<std::uint64_t, UnzipError> extract_file(zip_t* za, const PlannedEntry& entry,
                                                      Destination& dest, const Limits& limits,
                                                      std::uint64_t written) {
  auto parent = dest.make_dirs(entry.parts, entry.parts.size() - 1);
  if (!parent) return std::unexpected(parent.error());

  zip_stat_t st;
  ziplib::zip().stat_init(&st);
  if (ziplib::zip().stat_index(za, entry.index, 0, &st) != 0)
    return std::unexpected(reader_error(ziplib::zip().get_error(za)));
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    return std::unexpected(error_of(Kind::Encrypted));
  if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE &&
      st.comp_method != ZIP_CM_DEFLATE)
    return std::unexpected(reader_error_code(ZIP_ER_COMPNOTSUPP));
  EntryReader reader(ziplib::zip().fopen_index(za, entry.index, 0));
  if (!reader) {
    zip_error_t* e = ziplib::zip().get_error(za);
    const int code = ziplib::zip().error_code_zip(e);
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD)
      return std::unexpected(error_of(Kind::Encrypted));
    return std::unexpected(reader_error(e));
  }

  // A small compressed entry may only grow so far; the floor lets ordinary small files
  // through whatever their ratio, the caps bound the file and the whole archive.
  const std::uint64_t compressed =
      (st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size > 0 ? st.comp_size : 1;
  std::uint64_t allowance =
      std::max(saturating_mul(compressed, limits.max_ratio), limits.min_entry_bytes);
  allowance = std::min(allowance, limits.max_entry_bytes);
  allowance =
      std::min(allowance, limits.max_total_bytes > written ? limits.max_total_bytes - written : 0);

  Fd out(::openat(parent->get(), entry.parts.back().c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (out.get() < 0) return std::unexpected(errno_error(errno));
  (void)::fchmod(out.get(), 0644);

  const std::uint64_t window =
      allowance == std::numeric_limits<std::uint64_t>::max() ? allowance : allowance + 1;
  std::array<char, 8192> buffer;
  std::uint64_t produced = 0;
  while (produced < window) {
    const auto want =
        static_cast<zip_uint64_t>(std::min<std::uint64_t>(buffer.size(), window - produced));
    const zip_int64_t n = ziplib::zip().fread(reader.get(), buffer.data(), want);
    if (n < 0) return std::unexpected(reader_error(ziplib::zip().file_get_error(reader.get())));
    if (n == 0) break;
    if (auto ok = write_all(out.get(), buffer.data(), static_cast<std::size_t>(n)); !ok)
      return std::unexpected(ok.error());
    produced += static_cast<std::uint64_t>(n);
  }
  if (produced > allowance) return std::unexpected(error_of(Kind::TooLarge));
  return produced;
}

// The extension after the last dot of a file name, if it has one (".md" has none).
std::optional<std::string_view> extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool ascii_iequal(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    char c = a[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[k]) return false;
  }
  return true;
}

bool is_candidate(std::string_view name) {
  const auto ext = extension_of(name);
  return ext &&
         (ascii_iequal(*ext, "md") || ascii_iequal(*ext, "adoc") || ascii_iequal(*ext, "markdown"));
}

bool is_readme(std::string_view name) {
  const auto ext = extension_of(name);
  return ascii_iequal(ext ? name.substr(0, name.size() - ext->size() - 1) : name, "readme");
}

// Levels searched for an entry document. Together with the set of folders already seen it
// keeps links to a parent folder from making the search endless or exponential.
constexpr int kMaxLevels = 64;

}  // namespace

std::string UnzipError::message() const {
  switch (kind) {
    case Kind::NotZip:
      return "This file isn't a zip archive.";
    case Kind::Encrypted:
      return "This zip is password-protected.";
    case Kind::TooLarge:
      return "This zip is too large to open (more than 500 MB or 2,000 files).";
    case Kind::Io:
      break;
  }
  return "The zip couldn't be unpacked: " + io.message;
}

failure::Failure classify(const UnzipError& e) {
  return e.kind == Kind::Io ? failure::of_io(e.io) : failure::Failure::Refused;
}

std::expected<UnpackResult, UnzipError> unpack_zip(const fs::path& zip_file,
                                                   const fs::path& destination,
                                                   const Limits& limits) {
  if (has_nul(zip_file))
    return std::unexpected(io_error(IoError::invalid_input("path contains a NUL byte")));
  if (!ziplib::load())
    return std::unexpected(
        io_error(IoError{IoErrorKind::Other, 0, std::string(ziplib::unavailable())}));
  // Non-blocking, so that a named pipe given as the archive cannot hang the open.
  const int raw = ::open(zip_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (raw < 0) return std::unexpected(errno_error(errno));
  const auto stored_names = central_directory_names(raw, limits.max_entries);
  int zip_err = 0;
  Archive archive(ziplib::zip().fdopen(raw, ZIP_RDONLY, &zip_err));
  if (!archive) {
    ::close(raw);
    return std::unexpected(error_of(Kind::NotZip));
  }
  zip_t* za = archive.get();
  const zip_int64_t count = ziplib::zip().get_num_entries(za, 0);
  if (count < 0) return std::unexpected(error_of(Kind::NotZip));
  if (static_cast<std::uint64_t>(count) > limits.max_entries)
    return std::unexpected(error_of(Kind::TooLarge));

  auto dest = Destination::create(destination);
  if (!dest) return std::unexpected(dest.error());

  const long name_max = ::fpathconf(dest->fd(), _PC_NAME_MAX);
  const std::size_t longest_name = name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;

  UnpackResult result;
  result.folder = destination;
  auto fail = [&](UnzipError e) -> std::expected<UnpackResult, UnzipError> {
    dest->remove();
    return std::unexpected(std::move(e));
  };

  std::vector<PlannedEntry> planned;
  std::set<std::pair<std::string, bool>> keys;
  std::vector<std::string> parts;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    ziplib::zip().stat_init(&st);
    if (ziplib::zip().stat_index(za, index, 0, &st) != 0)
      return fail(reader_error(ziplib::zip().get_error(za)));
    const std::string name = utf8::lossy((st.valid & ZIP_STAT_NAME) && st.name ? st.name : "");
    if (const auto raw_name = hidden_nul(stored_names, za, index)) {
      result.skipped.push_back(shown_name(*raw_name));
      continue;
    }
    if (!safe_name(name, parts)) {
      result.skipped.push_back(name);
      continue;
    }
    if (is_junk(parts)) continue;
    if (is_symlink_entry(za, index) || parts.size() > limits.max_depth ||
        too_long(parts, longest_name)) {
      result.skipped.push_back(name);
      continue;
    }
    const bool dir = name.ends_with('/');
    // Two names that differ only in case are one file on many systems; keep the first.
    if (!keys.emplace(lower_case(join(parts, parts.size())), dir).second) {
      result.skipped.push_back(name);
      continue;
    }
    planned.push_back(PlannedEntry{index, parts, dir});
  }

  // An archive of one top folder unpacks its contents, not the folder again.
  if (!planned.empty()) {
    const std::string& first = planned.front().parts.front();
    bool same_root = true, top_level_file = false, nested_file = false;
    for (const PlannedEntry& e : planned) {
      same_root = same_root && e.parts.front() == first;
      if (!e.dir) {
        top_level_file = top_level_file || e.parts.size() == 1;
        nested_file = nested_file || e.parts.size() >= 2;
      }
    }
    if (same_root && !top_level_file && nested_file)
      for (PlannedEntry& e : planned) e.parts.erase(e.parts.begin());
  }

  std::uint64_t written = 0;
  for (const PlannedEntry& e : planned) {
    if (e.parts.empty()) continue;
    if (e.dir) {
      if (auto ok = dest->make_dirs(e.parts, e.parts.size()); !ok) return fail(ok.error());
      continue;
    }
    auto size = extract_file(za, e, *dest, limits, written);
    if (!size) return fail(size.error());
    written += *size;
    ++result.files;
  }
  result.entry_document = entry_document(destination);
  return result;
}

std::expected<void, UnzipError> make_dirs(const fs::path& dir, std::set<fs::path>& created) {
  if (created.contains(dir)) return {};
  if (has_nul(dir))
    return std::unexpected(io_error(IoError::invalid_input("path contains a NUL byte")));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(errno_error(ec.value()));
  fs::permissions(dir, fs::perms(0755), fs::perm_options::replace, ec);
  created.insert(dir);
  return {};
}

std::optional<fs::path> entry_document(const fs::path& folder) {
  std::vector<fs::path> level{folder};
  std::set<std::pair<dev_t, ino_t>> seen;
  if (struct stat st{}; ::stat(folder.c_str(), &st) == 0) seen.emplace(st.st_dev, st.st_ino);
  for (int depth = 0; depth < kMaxLevels && !level.empty(); ++depth) {
    std::vector<fs::path> candidates;
    std::vector<std::pair<fs::path, std::pair<dev_t, ino_t>>> dirs;
    for (const fs::path& dir : level) {
      std::error_code ec;
      fs::directory_iterator it(dir, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
          dirs.emplace_back(p, std::pair{st.st_dev, st.st_ino});
        } else if (const fs::path name = p.filename(); is_candidate(name.native())) {
          candidates.push_back(p);
        }
      }
    }
    std::sort(candidates.begin(), candidates.end());
    std::sort(dirs.begin(), dirs.end());
    if (depth == 0) {
      for (const fs::path& c : candidates)
        if (is_readme(c.filename().native())) return c;
      for (const fs::path& c : candidates)
        if (c.filename() == "index.md") return c;
    }
    if (!candidates.empty()) return candidates.front();
    level.clear();
    // A folder reached twice (through a link) is searched once, under its first path.
    for (auto& [path, id] : dirs)
      if (seen.insert(id).second) level.push_back(std::move(path));
  }
  return std::nullopt;
}

}  // namespace quarnel::util::unzip
