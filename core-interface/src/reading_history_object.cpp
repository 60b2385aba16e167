// The reading history behind a handle: each method forwards to the core's history.

#include <exception>
#include <utility>

#include "convert.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/ffi/reading_history.hpp"

namespace quarnel::ffi::render {

namespace core = ::quarnel::history;

namespace {

// The one place where a history error becomes a boundary Error, so create and the forwarding
// methods all report the same case and message for the same failure.
Error lowered(const core::HistoryError& e) { return by_class(e, e.message()); }

// One overload serves calls that only succeed or fail, the other those that return a number. Both
// give the lambdas inside guarded a Result, with the error already converted.
Result<void> forwarded(std::expected<void, core::HistoryError> r) {
  if (!r) return std::unexpected(lowered(r.error()));
  return {};
}

Result<std::uint64_t> forwarded(std::expected<std::uint64_t, core::HistoryError> r) {
  if (!r) return std::unexpected(lowered(r.error()));
  return *r;
}

// A reader's failure, thrown or not, reads as nothing recorded.
template <class F>
auto or_absent(F&& read) noexcept -> decltype(read()) {
  // The reader must return an optional, because the handler answers with nullopt in the reader's
  // own return type. Catching everything here is what lets the function be noexcept.
  try {
    return read();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

Result<std::unique_ptr<ReadingHistory>> ReadingHistory::create(std::string dir) {
  return guarded([&]() -> Result<std::unique_ptr<ReadingHistory>> {
    auto made = core::ReadingHistory::create(std::filesystem::path(dir));
    if (!made) return std::unexpected(lowered(made.error()));
    // The handle object is built only once the core's history exists, so a failed create never
    // yields a half-made object. The caller owns the result.
    return std::make_unique<ReadingHistory>(std::move(*made));
  });
}

Result<void> ReadingHistory::record(std::string key, std::string text, std::vector<Block> blocks,
                                    std::optional<std::string> commit) {
  return guarded([&] {
    const auto core_blocks = convert::to_core(std::move(blocks));
    // Only a view of the commit is passed. It points into the commit parameter, which outlives the
    // call below; without a commit the optional stays empty.
    std::optional<std::string_view> at;
    if (commit) at = *commit;
    return forwarded(core_.record_with_commit(key, text, core_blocks, at));
  });
}

// Nothing recorded, a failed read and an exception all give nullopt, so a caller can't tell them
// apart and should treat each as a first reading.
std::optional<Snapshot> ReadingHistory::last(std::string key) {
  return or_absent([&]() -> std::optional<Snapshot> {
    auto found = core_.last(key);
    if (!found) return std::nullopt;
    Snapshot out;
    out.viewedAt = found->viewed_at;
    out.blocks.reserve(found->blocks.size());
    for (auto& b : found->blocks) out.blocks.push_back(convert::to_ffi(std::move(b)));
    out.text = std::move(found->text);
    out.commit = std::move(found->commit);
    return out;
  });
}

Result<void> ReadingHistory::record_visit(std::string key, std::string commit) {
  return guarded([&] { return forwarded(core_.record_visit(key, commit)); });
}

// Reads back what record_visit stores, under the same kind of key. Unlike the writing methods it
// has no error to report, only an absent visit.
std::optional<FolderVisit> ReadingHistory::last_visit(std::string key) {
  return or_absent([&]() -> std::optional<FolderVisit> {
    auto found = core_.last_visit(key);
    if (!found) return std::nullopt;
    return FolderVisit{std::move(found->commit), found->visited_at};
  });
}

Result<void> ReadingHistory::record_review(std::string key, std::string commit) {
  return guarded([&] { return forwarded(core_.record_review(key, commit)); });
}

// Kept apart from last_visit: reviews go through their own pair of core calls, so recording a
// visit here does not record a review.
std::optional<ReviewedHead> ReadingHistory::last_review(std::string key) {
  return or_absent([&]() -> std::optional<ReviewedHead> {
    auto found = core_.last_review(key);
    if (!found) return std::nullopt;
    return ReviewedHead{std::move(found->commit), found->reviewed_at};
  });
}

Result<void> ReadingHistory::forget(std::string key) {
  return guarded([&] { return forwarded(core_.forget(key)); });
}

Result<void> ReadingHistory::rename(std::string old, std::string new_) {
  return guarded([&] { return forwarded(core_.rename(old, new_)); });
}

Result<std::uint64_t> ReadingHistory::size() {
  return guarded([&] { return forwarded(core_.size()); });
}

// The number returned is the core's own, passed through the counting overload of forwarded, as in
// size.
Result<std::uint64_t> ReadingHistory::prune(std::uint64_t max_bytes) {
  return guarded([&] { return forwarded(core_.prune(max_bytes)); });
}

Result<void> ReadingHistory::clear() {
  return guarded([&] { return forwarded(core_.clear()); });
}

}  // namespace quarnel::ffi::render
