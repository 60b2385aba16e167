/*
 * Merges the review notes beside an original document with those beside its copy and writes the
 * result to both. merge_notes reads both sides into a plan that holds the new contents and the
 * exact bytes read; exchange_notes carries it out, rereading each side before its write and
 * planning again when the bytes have changed. sidecar_to_send and write_sent_sidecar handle notes
 * as plain bytes, with no merge.
 */
#include "quarnel/sent/notes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "quarnel/review/merge.hpp"
#include "quarnel/sent/copyfs.hpp"
#include "quarnel/sent/plan.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/sidecar_names.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::sent {
namespace {

namespace fs = std::filesystem;
using review::Review;

// The static is built on first use and handed out by reference, so set_exchange_hook assigns to
// the very object exchange_notes calls. Nothing locks it, so it has to be set while no exchange is
// running.
std::function<void()>& exchange_hook() {
  static std::function<void()> hook;
  return hook;
}

std::string shown(const fs::path& p) { return util::utf8::lossy(p.native()); }

// "docs/a.md" gives "a.md", a path without a slash is returned whole, and "docs/" gives an empty
// string.
std::string last_component(std::string_view rel) {
  const std::size_t slash = rel.rfind('/');
  return std::string(slash == rel.npos ? rel : rel.substr(slash + 1));
}

// Takes the place of a side that has no notes, so the merge always gets two reviews.
Review fresh(std::string_view name) {
  Review r;
  r.version = 1;
  r.document = std::string(name);
  return r;
}

// With no file there is work only if there are notes to write. With a file, an empty result asks
// for its removal; otherwise the parsed reviews are compared, so a difference in layout alone
// causes no write.
bool needs_change(const std::optional<Review>& read, const Review& merged_version) {
  if (!read) return !merged_version.is_empty();
  if (merged_version.is_empty()) return true;
  return !(*read == merged_version);
}

std::optional<std::string> bytes_of(const OriginRead& r) {
  if (r.state == OriginRead::State::Bytes) return r.bytes;
  return std::nullopt;
}

// A file that is already gone counts as removed.
std::expected<void, SentError> remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(SentError::of_io(util::IoError::from_errno(errno)));
  }
  return {};
}

}  // namespace

namespace detail {
void set_exchange_hook(std::function<void()> hook) { exchange_hook() = std::move(hook); }
}  // namespace detail

OriginSidecar sidecar_at(const fs::path& root, const fs::path& document) {
  const fs::path path = util::review_path(document);
  struct stat st {};
  // lstat sees the link itself, so a dangling link is not taken for absent notes: it gets past
  // this test, fails in canonical and is reported as Unusable.
  if (::lstat(path.c_str(), &st) != 0) {
    return {
        errno == ENOENT ? OriginSidecar::State::None : OriginSidecar::State::Unusable, {}, false};
  }
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return {OriginSidecar::State::Unusable, {}, false};
  const auto rel = rel_inside(root, canonical);
  // A link may point elsewhere, so the resolved file has to lie inside the root and still bear a
  // sidecar name.
  if (!rel || !util::is_review_sidecar(last_component(*rel)))
    return {OriginSidecar::State::Unusable, {}, false};
  return {OriginSidecar::State::Found, std::move(canonical), S_ISLNK(st.st_mode)};
}

std::string sidecar_rel(std::string_view rel) {
  std::string out = util::utf8::lossy(util::review_path(fs::path(std::string(rel))).native());
  // copy_path splits at '/' only, so the separators are brought to that form.
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Absent notes give a default OriginRead, and a link or an unusable place gives Unusable without
// an error. Only a read that fails for a reason other than NotFound is an error.
std::expected<OriginRead, SentError> read_original_sidecar(const fs::path& root,
                                                           const fs::path& document) {
  const OriginSidecar at = sidecar_at(root, document);
  if (at.state == OriginSidecar::State::None) return OriginRead{};
  if (at.state == OriginSidecar::State::Unusable || at.link)
    return OriginRead{OriginRead::State::Unusable, {}};
  const fs::path path = util::review_path(document);
  // The path was seen to be no link; refusing one now keeps a swap from leading the read away.
  auto bytes =
      util::fsutil::read_limited(path, util::fsutil::kSidecarLimit, util::fsutil::Links::Refuse);
  if (bytes) return OriginRead{OriginRead::State::Bytes, std::move(*bytes)};
  // The file vanished after sidecar_at saw it, which is the same as having no notes.
  if (bytes.error().kind == util::IoErrorKind::NotFound) return OriginRead{};
  return std::unexpected(SentError::invalid(shown(path), bytes.error().message));
}

// An empty optional covers a missing folder, a missing file and one that vanishes before the read.
// Anything there that is not a regular file is an error, and since lstat is used this includes a
// link.
std::expected<std::optional<std::string>, SentError> read_copy_sidecar(const fs::path& copy_root,
                                                                       std::string_view rel) {
  auto place = copy_path(copy_root, rel, Create::No);
  if (!place) return std::unexpected(std::move(place.error()));
  if (!*place) return std::optional<std::string>{};
  struct stat st {};
  if (::lstat((*place)->c_str(), &st) != 0) {
    const int err = errno;
    if (err == ENOENT) return std::optional<std::string>{};
    return std::unexpected(
        SentError::invalid(std::string(rel), util::IoError::from_errno(err).message));
  }
  if (!S_ISREG(st.st_mode))
    return std::unexpected(SentError::invalid(std::string(rel), "not a regular file"));
  auto bytes =
      util::fsutil::read_limited(**place, util::fsutil::kSidecarLimit, util::fsutil::Links::Refuse);
  if (!bytes) {
    if (bytes.error().kind == util::IoErrorKind::NotFound) return std::optional<std::string>{};
    return std::unexpected(SentError::invalid(std::string(rel), bytes.error().message));
  }
  return std::optional<std::string>(std::move(*bytes));
}

std::expected<Review, SentError> parse_sidecar(std::string_view bytes, std::string_view label) {
  if (!util::utf8::is_valid(bytes))
    return std::unexpected(SentError::invalid(std::string(label), "not valid UTF-8"));
  auto r = Review::parse(bytes);
  if (r) return std::move(*r);
  // A newer format keeps its review error, so that classify can pass it on; other faults become
  // Invalid under the label given.
  if (r.error().kind == review::ReviewError::Kind::Newer)
    return std::unexpected(SentError::of_review(std::move(r.error())));
  return std::unexpected(SentError::invalid(std::string(label), r.error().message()));
}

// An empty optional means the original's sidecar is unusable and this document's notes are to be
// left alone. Nothing is written here.
std::expected<std::optional<NotesPlan>, SentError> merge_notes(const fs::path& copy_root,
                                                               const fs::path& sent_root,
                                                               std::string_view rel,
                                                               const fs::path& document) {
  const std::string name = util::utf8::lossy(document.filename().native());
  auto origin = read_original_sidecar(sent_root, document);
  if (!origin) return std::unexpected(std::move(origin.error()));
  if (origin->state == OriginRead::State::Unusable) return std::optional<NotesPlan>{};
  const std::string side_rel = sidecar_rel(rel);
  auto copy = read_copy_sidecar(copy_root, side_rel);
  if (!copy) return std::unexpected(std::move(copy.error()));

  std::optional<Review> origin_review, copy_review;
  if (origin->state == OriginRead::State::Bytes) {
    auto r = parse_sidecar(origin->bytes, shown(util::review_path(document)));
    if (!r) return std::unexpected(std::move(r.error()));
    origin_review = std::move(*r);
  }
  if (*copy) {
    auto r = parse_sidecar(**copy, side_rel);
    if (!r) return std::unexpected(std::move(r.error()));
    copy_review = std::move(*r);
  }

  Review merged = review::merge::merge_reviews(origin_review ? *origin_review : fresh(name),
                                               copy_review ? *copy_review : fresh(name));
  // Name and pruning are settled before the comparisons below, so that needs_change judges the
  // form that would be written.
  merged.document = name;
  merged.prune_removed();
  Review copy_version = merged;
  const std::string copy_name = last_component(rel);
  // The copy may bear another file name than the original, so its notes name the last part of rel.
  copy_version.document = copy_name.empty() ? name : copy_name;

  NotesPlan plan;
  // With no notes left copy_text stays empty; together with write_copy that tells exchange_notes
  // to delete the copy's sidecar.
  if (!merged.is_empty()) plan.copy_text = copy_version.to_markdown();
  if (needs_change(origin_review, merged)) plan.origin = merged;
  plan.origin_read = bytes_of(*origin);
  plan.copy_read = std::move(*copy);
  plan.write_copy = needs_change(copy_review, copy_version);
  return std::optional<NotesPlan>(std::move(plan));
}

// Answers false, with nothing written, when the sidecar no longer holds the expected bytes;
// nullopt as expected means no bytes were read.
std::expected<bool, SentError> write_notes(const fs::path& sent_root, const fs::path& document,
                                           const Review& review,
                                           const std::optional<std::string>& expected) {
  // The check can only answer yes or no, so a failed reread is passed out through this variable.
  std::optional<SentError> failed;
  const auto unchanged = [&]() -> bool {
    auto now = read_original_sidecar(sent_root, document);
    if (!now) {
      failed = std::move(now.error());
      return false;
    }
    return bytes_of(*now) == expected;
  };
  Review pruned = review;
  pruned.prune_removed();
  const fs::path path = util::review_path(document);
  if (pruned.is_empty()) {
    const bool holds = unchanged();
    if (failed) return std::unexpected(std::move(*failed));
    if (!holds) return false;
    if (auto removed = remove_file(path); !removed)
      return std::unexpected(std::move(removed.error()));
    return true;
  }
  auto written = util::fsutil::atomic_write_if(
      path, pruned.to_markdown(),
      [&]() -> std::expected<bool, util::IoError> { return unchanged(); });
  // This has to come before the result is used, because a failed reread also answers false and
  // would pass for a changed file.
  if (failed) return std::unexpected(std::move(*failed));
  if (!written) return std::unexpected(SentError::of_io(std::move(written.error())));
  return *written;
}

// Makes up to three attempts and tells whether either side was written. The original goes first;
// if the copy then turns out to have changed, the next attempt merges the updated original with
// the new copy.
std::expected<bool, SentError> exchange_notes(const fs::path& copy_root, const fs::path& sent_root,
                                              std::string_view rel, const fs::path& document,
                                              NotesPlan first) {
  const std::string side_rel = sidecar_rel(rel);
  // Kept across attempts: when the first one writes the original and a later one finds nothing to
  // do, the answer is still true.
  bool changed = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    NotesPlan plan;
    if (attempt == 0) {
      plan = std::move(first);
    } else {
      auto again = merge_notes(copy_root, sent_root, rel, document);
      if (!again) return std::unexpected(std::move(again.error()));
      // The original's sidecar became unusable between attempts, so the exchange stops with what
      // was done so far.
      if (!*again) return changed;
      plan = std::move(**again);
    }
    // Runs between planning and the rereads, so a change the hook makes is noticed by the
    // comparisons below.
    if (exchange_hook()) exchange_hook()();

    auto origin_now = read_original_sidecar(sent_root, document);
    if (!origin_now) return std::unexpected(std::move(origin_now.error()));
    // The plan was made from other bytes; writing it now would drop the notes added since.
    if (bytes_of(*origin_now) != plan.origin_read) continue;
    if (plan.origin) {
      auto written = write_notes(sent_root, document, *plan.origin, plan.origin_read);
      if (!written) return std::unexpected(std::move(written.error()));
      if (!*written) continue;
      changed = true;
    }

    auto copy_now = read_copy_sidecar(copy_root, side_rel);
    if (!copy_now) return std::unexpected(std::move(copy_now.error()));
    if (*copy_now != plan.copy_read) continue;
    if (plan.write_copy) {
      auto place = copy_path(copy_root, side_rel, Create::Yes);
      if (!place) return std::unexpected(std::move(place.error()));
      // With Create::Yes copy_path returns either a path or an error, so the fallback serves only
      // the optional type.
      const fs::path target = *place ? **place : copy_root / side_rel;
      if (plan.copy_text) {
        if (auto w = write_in_copy(target, *plan.copy_text); !w)
          return std::unexpected(std::move(w.error()));
      } else if (auto removed = remove_file(target); !removed) {
        return std::unexpected(std::move(removed.error()));
      }
      changed = true;
    }
    return changed;
  }
  // The third attempt also met a change. The original may already have been written by then.
  return std::unexpected(SentError::changed_while_merging(side_rel));
}

// Unlike the merge, this follows a link, reading the resolved file inside the root. Notes in a
// newer format are sent on byte for byte, though they cannot be parsed here; other unreadable or
// damaged notes give nullopt.
std::optional<std::string> sidecar_to_send(const fs::path& sent_root, const fs::path& document) {
  const OriginSidecar at = sidecar_at(sent_root, document);
  if (at.state != OriginSidecar::State::Found) return std::nullopt;
  auto bytes = util::fsutil::read_limited(at.canonical, util::fsutil::kSidecarLimit);
  if (!bytes || !util::utf8::is_valid(*bytes)) return std::nullopt;
  auto parsed = Review::parse(*bytes);
  if (!parsed && parsed.error().kind != review::ReviewError::Kind::Newer) return std::nullopt;
  return std::move(*bytes);
}

std::expected<void, SentError> write_sent_sidecar(const fs::path& copied, std::string_view bytes) {
  return write_in_copy(util::review_path(copied), bytes);
}

}  // namespace quarnel::sent
