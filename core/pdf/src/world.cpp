// The export's world: a main file, three built-in sources, images below one folder, the
// built-in faces and one moment.

#include <algorithm>
#include <system_error>
#include <utility>

#include "kelvex/handlers/handlers.hpp"
#include "morvane/library/foundations/datetime.hpp"
#include "morvane/syntax/path.hpp"
#include "morvane/syntax/rooted_path.hpp"
#include "quarnel/export/assets.hpp"
#include "quarnel/export/header_footer.hpp"
#include "quarnel/pdf/world.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::pdf {

namespace fs = std::filesystem;
namespace lib = morvane::library;

namespace {

lib::FileError denied() { return lib::FileError{lib::FileError::AccessDenied{}}; }

// A code of 0 means there is no system error to wrap, so the message text is carried instead. Any
// other code becomes a system error tied to the path.
lib::FileError from_io(const util::IoError& e, const fs::path& path) {
  if (e.code != 0)
    return lib::FileError::from_io(std::error_code(e.code, std::system_category()), path);
  return lib::FileError{lib::FileError::Other{lib::SharedString(e.message)}};
}

// Component-wise: "/a/bc" is not inside "/a/b".
bool inside(const fs::path& file, const fs::path& folder) {
  auto f = file.begin();
  // Both paths are walked in step. For folder "/a/b" and file "/a/bc/x.png" the third components,
  // "b" and "bc", differ, so the answer is false. A file path that runs out first is outside too,
  // while a path equal to the folder counts as inside.
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty() && std::next(d) == folder.end()) break;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

// Lower case and without the dot, because file() brings the extension to that form before it
// searches here.
constexpr std::string_view kImageExtensions[] = {"png", "jpg", "gif", "svg", "jpeg", "webp"};

}  // namespace

std::optional<lib::Datetime> datetime_of(std::int64_t seconds) {
  const std::optional<exports::ExportDate> date = exports::date_of(seconds);
  if (!date) return std::nullopt;
  // The remainder takes the sign of the dividend, so a moment before 1970 needs a day added: -1
  // becomes 86399, which is 23:59:59. For 1000000000 the rest is 6400, which is 01:46:40.
  std::int64_t rest = seconds % 86400;
  if (rest < 0) rest += 86400;
  return lib::datetime_from_ymd_hms(
      date->year, date->month, date->day, static_cast<std::uint8_t>(rest / 3600),
      static_cast<std::uint8_t>(rest % 3600 / 60), static_cast<std::uint8_t>(rest % 60));
}

std::optional<lib::Datetime> datetime(const exports::ExportOptions& options) {
  return datetime_of(exports::export_moment(options));
}

morvane::syntax::FileId main_id() {
  static const morvane::syntax::FileId id =
      *morvane::syntax::RootedPath(std::nullopt, *morvane::syntax::VirtualPath().join("/main.mrv"))
           .intern();
  return id;
}

// Members are initialised in the order of their declaration, so main_id_ has to be declared before
// main_: the id is read from main before main is moved away.
ExportWorld::ExportWorld(lib::Library library, morvane::syntax::Source main,
                         std::optional<fs::path> root, std::optional<lib::Datetime> today,
                         std::shared_ptr<const std::atomic<bool>> cancel)
    : library_(std::move(library)),
      main_id_(main.id()),
      main_(std::move(main)),
      root_(std::move(root)),
      today_(today),
      cancel_(std::move(cancel)) {}

std::optional<lib::ByteRange> ExportWorld::range(lib::Span span) const {
  if (span.id() != main_id_ || span.is_range()) return World::range(span);
  const std::lock_guard guard(main_lock_);
  // The entry goes in empty before the lookup, so a span that resolves to nothing is remembered as
  // well and is not looked up again. Range spans and spans of other files never reach this map.
  const auto [at, fresh] = main_ranges_.try_emplace(span.into_raw());
  if (fresh) {
    const auto r = main_source_locked().span_range(span);
    if (r) at->second = lib::ByteRange{r->start, r->end};
  }
  return at->second;
}

void ExportWorld::release_main_tree() const {
  // Declared before the guard, so it is destroyed after it: the lock is already released when the
  // old tree is freed, and other threads do not wait for that.
  std::optional<morvane::syntax::Source> released;
  const std::lock_guard guard(main_lock_);
  if (!main_) return;
  // The text has to be copied while main_ still holds the source. The reset below is needed as
  // well, because an optional that was moved from still counts as holding a value.
  main_text_ = std::string(main_->text());
  released = std::move(main_);
  main_.reset();
}

// The caller must hold main_lock_ and may use the reference only while holding it, since
// release_main_tree() can drop the source afterwards. A released source is rebuilt here from the
// kept text under the same id.
const morvane::syntax::Source& ExportWorld::main_source_locked() const {
  if (!main_) main_.emplace(main_id_, std::exchange(main_text_, std::string()));
  return *main_;
}

lib::FileResult<morvane::syntax::Source> ExportWorld::source(morvane::syntax::FileId id) const {
  if (id == main_id_) {
    const std::lock_guard guard(main_lock_);
    return main_source_locked();
  }
  const morvane::syntax::RootedPath* path = id.find();
  if (path == nullptr || path->package()) return std::unexpected(denied());
  const std::string_view vpath = path->vpath().get_with_slash();
  for (const kelvex::handlers::HandlerFile& f : kelvex::handlers::handler_files()) {
    if (f.path != vpath) continue;
    // Held over both the search and the insertion, so two threads asking for the same built-in
    // file cannot both parse it and add it twice.
    const std::lock_guard guard(built_in_lock_);
    for (const morvane::syntax::Source& parsed : built_in_)
      if (parsed.id() == id) return parsed;
    return built_in_.emplace_back(id, f.text);
  }
  return std::unexpected(denied());
}

// The checks on the id, the extension and the root come before any disk access. "/pic.PNG" yields
// "png" and goes on, while a path without an extension is denied.
lib::FileResult<lib::Bytes> ExportWorld::file(morvane::syntax::FileId id) const {
  const morvane::syntax::RootedPath* path = id.find();
  if (path == nullptr || path->package()) return std::unexpected(denied());
  std::string extension =
      fs::path(std::string(path->vpath().get_with_slash())).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  std::ranges::transform(extension, extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (std::ranges::find(kImageExtensions, extension) == std::end(kImageExtensions))
    return std::unexpected(denied());
  if (!root_) return std::unexpected(denied());
  auto resolved = path->vpath().realize(*root_);
  if (!resolved) return std::unexpected(denied());
  std::error_code ec;
  // Links are resolved before the folder check, so a link inside the folder is judged by its
  // target. The root is resolved too; otherwise a root reached through a link would not match its
  // own files.
  const fs::path canonical = fs::canonical(*resolved, ec);
  if (ec) return std::unexpected(lib::FileError::from_io(ec, *resolved));
  const fs::path root = fs::canonical(*root_, ec);
  if (ec || !inside(canonical, root)) return std::unexpected(denied());
  auto bytes = util::fsutil::read_limited(canonical, exports::assets::kImageLimit);
  if (!bytes) return std::unexpected(from_io(bytes.error(), canonical));
  return lib::Bytes::from(std::move(*bytes));
}

const lib::text::FontBook& ExportWorld::book() const { return fonts().book; }

std::optional<lib::text::Font> ExportWorld::font(std::size_t index) const {
  const Fonts& all = fonts();
  if (index >= all.fonts.size()) return std::nullopt;
  return all.fonts[index];
}

}  // namespace quarnel::pdf
