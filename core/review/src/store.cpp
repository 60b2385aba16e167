#include "quarnel/review/store.hpp"

#include <unistd.h>

#include <cerrno>

#include "quarnel/review/merge.hpp"
#include "quarnel/util/file_lock.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/utf8.hpp"
#include "quarnel/site/dialect_for.hpp"
#include "quarnel/review/store_detail.hpp"

namespace quarnel::review::store {
namespace {

constexpr int kSaveAttempts = 3;

std::string file_name_of(const std::filesystem::path& document) {
  return util::utf8::lossy(document.filename().native());
}

// Held over the whole read-change-save cycle, so that two writers that both take it (two
// windows, the app and the command line) never overwrite each other nor have to merge. A
// folder where the lock file cannot be made (read-only to us) goes without: the comparison
// before the rename still guards against writers that take no lock.
std::expected<std::optional<util::fsutil::FileLock>, ReviewError> lock_sidecar(
    const std::filesystem::path& sidecar) {
  auto lock = util::fsutil::lock_exclusive(util::fsutil::lock_path_for(sidecar));
  if (lock) {
    if (!*lock) return std::unexpected(ReviewError::busy());
    return std::move(*lock);
  }
  if (util::fsutil::lock_unavailable_here(lock.error()))
    return std::optional<util::fsutil::FileLock>{};
  return std::unexpected(ReviewError::of_io(std::move(lock.error())));
}

}  // namespace

std::expected<std::optional<std::string>, util::IoError> read_sidecar(
    const std::filesystem::path& sidecar) {
  auto bytes = util::fsutil::read_limited(sidecar, util::fsutil::kSidecarLimit);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  if (bytes.error().kind == util::IoErrorKind::NotFound) return std::optional<std::string>{};
  return std::unexpected(std::move(bytes.error()));
}

std::expected<Review, ReviewError> parse_sidecar(const std::optional<std::string>& bytes,
                                                 std::string_view name) {
  if (!bytes) {
    Review empty;
    empty.version = 1;
    empty.document = std::string(name);
    return empty;
  }
  if (!util::utf8::is_valid(*bytes))
    return std::unexpected(ReviewError::format_error("not valid UTF-8"));
  return Review::parse(*bytes);
}

std::expected<Review, ReviewError> load_review(const std::filesystem::path& document) {
  auto bytes = read_sidecar(review_path(document));
  if (!bytes) return std::unexpected(ReviewError::of_io(std::move(bytes.error())));
  return parse_sidecar(*bytes, file_name_of(document));
}

std::expected<Reanchored, ReviewError> load_reanchored(const std::filesystem::path& document,
                                                       std::optional<std::string_view> text) {
  auto review = load_review(document);
  if (!review) return std::unexpected(std::move(review.error()));
  Reanchored out{std::move(*review), {}};
  // Placing notes builds the whole document from its text; without notes there is nothing
  // to place, and every render of a document without notes loads them.
  if (text && !out.review.notes.empty())
    out.unplaced = anchor::reanchor_with(out.review, *text, site::dialect_for(document));
  return out;
}

std::optional<std::string> review_text(const std::filesystem::path& document) {
  auto bytes = read_sidecar(review_path(document));
  if (!bytes || !*bytes || !util::utf8::is_valid(**bytes)) return std::nullopt;
  return std::move(**bytes);
}

namespace detail {

std::expected<Review, ReviewError> change_review(const std::filesystem::path& document,
                                                 const Change& change,
                                                 const std::function<void()>& before_save) {
  const std::filesystem::path sidecar = review_path(document);
  const std::string name = file_name_of(document);
  auto lock = lock_sidecar(sidecar);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto base = read_sidecar(sidecar);
  if (!base) return std::unexpected(ReviewError::of_io(std::move(base.error())));
  auto review = parse_sidecar(*base, name);
  if (!review) return review;
  if (auto changed = change(*review); !changed) return std::unexpected(std::move(changed.error()));

  std::optional<std::string> expected = std::move(*base);
  for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
    if (before_save) before_save();
    review->prune_removed();
    std::optional<std::string> current;
    bool unchanged = false;
    if (!review->is_empty()) {
      // Compared just before the rename, for writers that take no lock: one of those
      // landing between the comparison and the rename is the one race left.
      const util::fsutil::WriteCondition still_base = [&]() -> std::expected<bool, util::IoError> {
        auto now = read_sidecar(sidecar);
        if (!now) return std::unexpected(std::move(now.error()));
        current = std::move(*now);
        return current == expected;
      };
      auto wrote = util::fsutil::atomic_write_if(sidecar, review->to_markdown(), still_base);
      if (!wrote) return std::unexpected(ReviewError::of_io(std::move(wrote.error())));
      unchanged = *wrote;
    } else {
      auto now = read_sidecar(sidecar);
      if (!now) return std::unexpected(ReviewError::of_io(std::move(now.error())));
      current = std::move(*now);
      if (current == expected) {
        if (current && ::unlink(sidecar.c_str()) != 0 && errno != ENOENT)
          return std::unexpected(ReviewError::of_io(util::IoError::from_errno(errno)));
        unchanged = true;
      }
    }
    if (unchanged) return review;

    auto theirs = parse_sidecar(current, name);
    if (!theirs) return std::unexpected(std::move(theirs.error()));
    *review = merge::merge_reviews(*review, *theirs);
    expected = std::move(current);
  }
  return std::unexpected(ReviewError::busy());
}

}  // namespace detail

std::expected<Review, ReviewError> change_review(const std::filesystem::path& document,
                                                 const Change& change) {
  return detail::change_review(document, change, {});
}

}  // namespace quarnel::review::store
