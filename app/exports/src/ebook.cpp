/*
 * Makes an EPUB from one page and keeps the folder such books lie in. make_page_book works on the
 * background pool: the core exports the bytes and renders the page for its outline, title_of picks
 * a title, and write_book saves the file in a fresh subfolder so equal titles never overwrite each
 * other. The path or the error then goes to the caller on the main executor. clean_up later
 * removes those subfolders by age, and refusal turns a core error into a sentence for the reader.
 */
#include "quarnel/app/ebook.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

#include "quarnel/app/xdg.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::app::exports::ebook {

namespace fs = std::filesystem;

namespace {

// Eight hex digits, one random draw each, so 16^8 = 2^32 names are possible.
std::string random_name() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string name(8, '0');
  for (char& c : name) c = "0123456789abcdef"[digit(device)];
  return name;
}

}  // namespace

std::expected<fs::path, std::string> books_folder() {
  auto parent = runtime::xdg::private_temp_dir();
  if (!parent) return std::unexpected(parent.error());
  const fs::path folder = *parent / "Books";
  // EEXIST is no failure, as an earlier call may have made the folder. What really stands there is
  // checked next.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(std::string("Can't create the folder for books: ") +
                           std::strerror(errno));
  // lstat does not follow links, so a symbolic link named "Books" is turned down even when it
  // leads to a folder.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::unexpected(std::string("The folder for books is not a folder."));
  // A folder that was already there may have wider rights, such as 0755; it is brought back to
  // owner only.
  if ((st.st_mode & 0777) != 0700) ::chmod(folder.c_str(), 0700);
  return folder;
}

// `folder` must exist already: mkdir makes one level only, so a missing one ends in an error at
// the first try. `safe_name` is used as it comes, so the caller has to pass it through the core's
// safe_file_name first.
std::expected<fs::path, std::string> write_book(const std::string& bytes,
                                                const std::string& safe_name,
                                                const fs::path& folder) {
  fs::path sub;
  // A clash of 32 random bits is rare; a few tries make it vanishingly so.
  for (int attempt = 0; attempt < 8; ++attempt) {
    sub = folder / random_name();
    if (::mkdir(sub.c_str(), 0700) == 0) break;
    // Only a name clash is worth another try; a full disk or a missing parent would fail the same
    // way again.
    if (errno != EEXIST)
      return std::unexpected(std::string("The book couldn't be saved: ") + std::strerror(errno));
    // Cleared so that after eight clashes an empty path tells the check below that no folder was
    // made.
    sub.clear();
  }
  if (sub.empty()) return std::unexpected(std::string("The book couldn't be saved."));
  const fs::path file = sub / ((safe_name.empty() ? std::string("Book") : safe_name) + ".epub");
  if (auto written = util::fsutil::atomic_write(file, bytes); !written)
    return std::unexpected("The book couldn't be saved: " + written.error().message);
  ::chmod(file.c_str(), 0600);
  return file;
}

std::string title_of(const std::vector<core_api::OutlineEntry>& outline, const std::string& path) {
  for (const auto& entry : outline)
    if (entry.level == 1) return entry.text;
  return fs::path(path).stem().string();
}

void clean_up(const fs::path& folder, std::chrono::seconds age,
              std::chrono::system_clock::time_point now) {
  std::error_code error;
  fs::directory_iterator it(folder, error), end;
  if (error) return;
  const auto now_s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
  // Paths are gathered first and removed after the walk, because deleting entries while the
  // iterator runs may or may not change what it returns.
  std::vector<fs::path> old;
  for (; it != end; it.increment(error)) {
    if (error) break;
    struct stat st {};
    // The entry itself, not where a link leads; an unreadable time is long ago.
    const bool dated = ::lstat(it->path().c_str(), &st) == 0;
    // Strictly older: with an age of 86400 s an entry changed 86401 s ago goes and one changed
    // 86400 s ago stays.
    if (!dated || now_s - std::chrono::seconds(st.st_mtim.tv_sec) > age) old.push_back(it->path());
  }
  // One entry that can't be removed does not keep the others from going.
  for (const auto& p : old) {
    std::error_code ignored;
    fs::remove_all(p, ignored);
  }
}

// Gives nothing for other kinds of error or an empty message, so the caller must have its own
// wording for those. "no pages" becomes "No pages."
std::optional<std::string> refusal(const core_api::CoreError& error) {
  if (error.kind != core_api::CoreErrorKind::export_refused || error.message.empty())
    return std::nullopt;
  std::string sentence = error.message;
  // The cast to unsigned char is needed: toupper is undefined for negative values, which bytes of
  // non-ASCII text can be.
  sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
  if (!sentence.ends_with('.')) sentence += '.';
  return sentence;
}

void make_page_book(ExportServices services, PageBook page,
                    std::function<void(std::expected<fs::path, BookError>)> done) {
  // Shared, so that copying the task does not copy the markdown and the diagrams.
  auto held = std::make_shared<PageBook>(std::move(page));
  // The core is captured by reference and must outlive the task; the page and `done` are owned by
  // it.
  runtime::run_in_background(
      services.pool, runtime::Priority::user_initiated, services.main,
      [&core = services.core, held]() -> std::expected<fs::path, BookError> {
        const PageBook& p = *held;
        auto bytes = core.export_epub(p.document, p.markdown, p.choices.preset, p.choices.overrides,
                                      p.diagrams);
        if (!bytes) return std::unexpected(BookError{bytes.error(), bytes.error().message});
        // A failed render does not fail the book: the outline is then empty and the title falls
        // back to the file name.
        auto rendered = core.render(p.markdown, p.document);
        const std::string title = title_of(
            rendered ? rendered->outline : std::vector<core_api::OutlineEntry>{}, p.document);
        auto file = write_book(*bytes, core.safe_file_name(title), p.folder);
        // No core error is attached here, which lets the caller tell a failed write from a refusal
        // by the core.
        if (!file) return std::unexpected(BookError{std::nullopt, file.error()});
        return *file;
      },
      [done = std::move(done)](std::expected<fs::path, BookError> result) mutable {
        if (done) done(std::move(result));
      });
}

}  // namespace quarnel::app::exports::ebook
