/*
 * Copies built-in themes into the user's theme folder and finds what an HTML export can refer to
 * for a choice of themes. `duplicate` takes the text and name from the library, writes on the
 * background pool and reports through the main executor, with a reload after a successful write.
 * The write claims its name by creating the file exclusively, not by looking first, so two copies
 * made at once can't share a file.
 */
#include <fcntl.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "quarnel/app/theme_library.hpp"

namespace quarnel::app::settings {

namespace fs = std::filesystem;

namespace theme_copies {

namespace {

// Dots count too, so a cleaned name can't start as a hidden file or end in a dot before the
// extension.
bool trimmed(UChar32 c) { return c == '.' || u_isUWhiteSpace(c); }

// Byte offset past the first code point of `s` from `i`.
std::size_t next(const std::string& s, std::size_t i, UChar32& c) {
  // U8_NEXT works on 32-bit signed offsets and reads at the offset before moving it, so `i` must
  // be below the size.
  auto j = static_cast<std::int32_t>(i);
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), j, static_cast<std::int32_t>(s.size()),
          c);
  return static_cast<std::size_t>(j);
}

enum class WriteOutcome { written, exists, failed };

// `error` is set for `exists` and `failed` only; on `written` it keeps whatever an earlier attempt
// left there.
WriteOutcome write_exclusive(const std::string& path, const std::string& text, int& error) {
  // O_EXCL: a file that appeared since the name was chosen is never replaced.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = errno;
    return error == EEXIST ? WriteOutcome::exists : WriteOutcome::failed;
  }
  std::size_t done = 0;
  // A single write may take fewer bytes than asked, so the rest is offered again from `done`.
  while (done < text.size()) {
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero return leaves errno unset and would loop forever, so it ends the copy as an I/O
    // error.
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(path.c_str());  // a half-written copy would only show up as broken
      return WriteOutcome::failed;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so the copy counts as written after
  // close succeeds.
  if (::close(fd) != 0) {
    error = errno;
    ::unlink(path.c_str());
    return WriteOutcome::failed;
  }
  return WriteOutcome::written;
}

}  // namespace

// Separators are replaced before trimming: `..notes/v1. `, if display_safe leaves it as it is,
// becomes `..notes-v1. ` and then `notes-v1`.
std::string safe_file_name(std::string_view name) {
  std::string s = ThemeLibrary::display_safe(name);
  for (char& c : s)
    if (c == '/' || c == ':' || c == '\\') c = '-';
  // display_safe leaves valid UTF-8, so the code points can be walked safely.
  std::size_t begin = 0;
  while (begin < s.size()) {
    UChar32 c = 0;
    const auto after = next(s, begin, c);
    if (!trimmed(c)) break;
    begin = after;
  }
  // `end` moves only past code points that are kept, so dots and spaces inside the name survive:
  // for `a. b.` it goes to 1, then to 4, leaving `a. b`.
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    UChar32 c = 0;
    const auto after = next(s, i, c);
    if (!trimmed(c)) end = after;
    i = after;
  }
  s = s.substr(begin, end - begin);
  // A name made only of dots and spaces trims to nothing and would leave a file with just the
  // extension.
  return s.empty() ? std::string("Theme") : s;
}

// Gives the path of the new file, or the system's error text. A folder that already exists is no
// error.
std::expected<std::string, std::string> write_new(const std::string& text,
                                                  const std::string& folder,
                                                  const std::string& base) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  int error = 0;
  // The names tried are `base`, `base 2`, `base 3` and so on up to `base 1000`; there is no `base
  // 1`.
  for (int n = 1; n <= 1000; ++n) {
    std::string name = n == 1 ? base : base + " " + std::to_string(n);
    const std::string path =
        (fs::path(folder) / (name + std::string(theme_library::kExtension))).string();
    switch (write_exclusive(path, text, error)) {
      case WriteOutcome::written:
        return path;
      case WriteOutcome::exists:
        // Goes on with the for loop, not the switch, to try the next number.
        continue;
      case WriteOutcome::failed:
        return std::unexpected(std::string(std::strerror(error)));
    }
  }
  return std::unexpected(std::string(std::strerror(EEXIST)));
}

}  // namespace theme_copies

// `done` gets its result through the main executor in both the failing and the succeeding case.
void ThemeLibrary::duplicate(const std::string& builtin_id,
                             std::function<void(DuplicateResult)> done) {
  const auto text = core_.duplicate_builtin_theme(builtin_id);
  auto builtin =
      std::find_if(builtins_.begin(), builtins_.end(),
                   [&builtin_id](const core_api::ThemeSummary& s) { return s.id == builtin_id; });
  if (text.empty() || builtin == builtins_.end()) {
    main_.post([done = std::move(done)] {
      done(std::unexpected(DuplicateError{DuplicateErrorKind::unknown_theme, {}}));
    });
    return;
  }
  const auto base = theme_copies::safe_file_name(builtin->name + " Copy");
  std::weak_ptr<bool> alive = alive_;
  runtime::run_in_background(
      pool_, runtime::Priority::user_initiated, main_,
      [text, folder = folder_, base] { return theme_copies::write_new(text, folder, base); },
      [this, alive, done = std::move(done)](std::expected<std::string, std::string> written) {
        if (!written) {
          done(std::unexpected(DuplicateError{DuplicateErrorKind::io, written.error()}));
          return;
        }
        // Only the reload needs a living library; `done` is called either way, since the file has
        // been written.
        if (auto a = alive.lock(); a && *a) schedule_reload(runtime::Duration::zero());
        done(std::move(*written));
      });
}

std::optional<std::string> ThemeLibrary::file_path(const std::string& id) const {
  const auto& files = files_.peek();
  // `file_names_` also holds files that failed to load, so an id must be in the offered list as
  // well to get a path.
  const bool offered = std::any_of(files.begin(), files.end(),
                                   [&id](const core_api::ThemeSummary& s) { return s.id == id; });
  auto it = file_names_.find(id);
  if (!offered || it == file_names_.end()) return std::nullopt;
  return (fs::path(folder_) / it->second).string();
}

std::optional<core_api::HtmlReadingTheme> ThemeLibrary::html_reading_theme(
    const ReadingThemeChoice& choice) const {
  // A built-in theme is referred to by its id, a theme from the folder by its full path.
  auto reference = [this](const std::string& id) -> std::optional<std::string> {
    if (std::any_of(builtins_.begin(), builtins_.end(),
                    [&id](const core_api::ThemeSummary& s) { return s.id == id; }))
      return id;
    return file_path(id);
  };
  if (choice.fixed) {
    auto r = reference(*choice.fixed);
    if (!r) return std::nullopt;
    return core_api::HtmlReadingTheme{std::move(r), {}, {}};
  }
  auto light = reference(choice.pair.light);
  auto dark = reference(choice.pair.dark);
  // An automatic pair needs both halves; one unknown id makes the whole result nullopt.
  if (!light || !dark) return std::nullopt;
  return core_api::HtmlReadingTheme{std::nullopt, std::move(*light), std::move(*dark)};
}

}  // namespace quarnel::app::settings
