#pragma once
// Where a document's review notes live, reading them, and the read-change-save cycle.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/review/anchor.hpp"
#include "quarnel/review/model.hpp"
#include "quarnel/util/io_error.hpp"
#include "quarnel/util/sidecar_names.hpp"

namespace quarnel::review::store {

// Named at the bottom of the core, where every reader that skips sidecars can reach them.
using util::is_review_sidecar;
using util::review_path;

// The sidecar's bytes (at most 8 MiB, regular files only); nullopt when there is no file.
std::expected<std::optional<std::string>, util::IoError> read_sidecar(
    const std::filesystem::path& sidecar);

// The review in `bytes`; for an absent sidecar, the empty review of the document `name`.
std::expected<Review, ReviewError> parse_sidecar(const std::optional<std::string>& bytes,
                                                 std::string_view name);

std::expected<Review, ReviewError> load_review(const std::filesystem::path& document);

struct Reanchored {
  Review review;
  std::vector<std::string> unplaced;  // ids of the notes whose passage was not found
};

// The review moved onto the document's current `text`, when one is given, read with the
// dialect of the document's folder.
std::expected<Reanchored, ReviewError> load_reanchored(const std::filesystem::path& document,
                                                       std::optional<std::string_view> text);

// The sidecar's text; nothing when it is absent, unreadable, too large or not UTF-8.
std::optional<std::string> review_text(const std::filesystem::path& document);

// One note operation: read the sidecar, apply `change`, save, all under the advisory lock on
// ".<sidecar name>.lock" beside the sidecar (Busy when another holder keeps it for seconds).
// The file is replaced only while it
// still holds the bytes that were read; when another writer changed it, the two versions are
// merged and the save is tried again, three times at most (then Busy). An empty review
// deletes the sidecar under the same condition. Gives the review as saved.
using Change = std::function<std::expected<void, ReviewError>(Review&)>;
std::expected<Review, ReviewError> change_review(const std::filesystem::path& document,
                                                 const Change& change);

}  // namespace quarnel::review::store
