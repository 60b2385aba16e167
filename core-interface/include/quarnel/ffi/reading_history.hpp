#pragma once
// The interface object over the per-user reading history: a pass-through to the core's
// history, which re-reads its files on every call, so the object holds no cache and no lock.
// The readers never fail: anything that goes wrong reads as nothing recorded.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ffi_records.hpp"
#include "quarnel/history/reading_history.hpp"

namespace quarnel::ffi::render {

class ReadingHistory {
 public:
  // Creates `dir` and its missing parents first.
  static std::expected<std::unique_ptr<ReadingHistory>, QuarnelStudioError> create(std::string dir);

  std::expected<void, QuarnelStudioError> record(std::string key, std::string text,
                                                 std::vector<Block> blocks,
                                                 std::optional<std::string> commit);
  std::optional<Snapshot> last(std::string key);
  std::expected<void, QuarnelStudioError> record_visit(std::string key, std::string commit);
  std::optional<FolderVisit> last_visit(std::string key);
  std::expected<void, QuarnelStudioError> record_review(std::string key, std::string commit);
  std::optional<ReviewedHead> last_review(std::string key);
  std::expected<void, QuarnelStudioError> forget(std::string key);
  std::expected<void, QuarnelStudioError> rename(std::string old, std::string new_);
  std::expected<std::uint64_t, QuarnelStudioError> size();
  std::expected<std::uint64_t, QuarnelStudioError> prune(std::uint64_t max_bytes);
  std::expected<void, QuarnelStudioError> clear();

  explicit ReadingHistory(::quarnel::history::ReadingHistory core) : core_(std::move(core)) {}

 private:
  ::quarnel::history::ReadingHistory core_;
};

}  // namespace quarnel::ffi::render
