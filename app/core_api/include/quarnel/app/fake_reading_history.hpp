/*
 * Keeps snapshots, folder visits and reviewed heads in three maps behind one mutex, and stamps
 * each record from a shared counter, so results don't depend on the wall clock. A call first
 * counts itself, then, if it returns an expected, checks the failure switch, and only then touches
 * the data. Failed calls are therefore counted but change nothing. The stored size is a number of
 * its own, not derived from the entries.
 */
#pragma once
// A reading history kept in memory for model tests: entries by key, a size the test sets,
// failures on demand and a count of every call. Safe to use from several threads.

#include <atomic>
#include <map>
#include <mutex>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::core_api {

class FakeReadingHistory final : public ReadingHistory {
 public:
  // Atomic, so a test can flip it while other threads are calling. The three lookups return plain
  // optionals and ignore it.
  std::atomic<bool> fail{false};  // every call that can fail fails
  // Guarded by the mutex only inside the methods, so set it before other threads use the object.
  // Recording doesn't raise it.
  std::uint64_t stored_bytes = 0;

  std::optional<Snapshot> last(const std::string& key) override {
    std::lock_guard l(m_);
    ++calls_["last"];
    auto it = snapshots_.find(key);
    // The explicit optional gives both branches one type. The entry is copied out under the lock.
    return it == snapshots_.end() ? std::nullopt : std::optional<Snapshot>(it->second);
  }
  std::optional<FolderVisit> last_visit(const std::string& key) override {
    std::lock_guard l(m_);
    ++calls_["lastVisit"];
    auto it = visits_.find(key);
    return it == visits_.end() ? std::nullopt : std::optional<FolderVisit>(it->second);
  }
  std::optional<ReviewedHead> last_review(const std::string& key) override {
    std::lock_guard l(m_);
    ++calls_["lastReview"];
    auto it = reviews_.find(key);
    return it == reviews_.end() ? std::nullopt : std::optional<ReviewedHead>(it->second);
  }
  std::expected<void, CoreError> record(const std::string& key, const std::string& text,
                                        const std::vector<Block>& blocks,
                                        const std::optional<std::string>& commit) override {
    std::lock_guard l(m_);
    ++calls_["record"];
    if (fail) return failure();
    // The first stamp is 1. A visit recorded next gets 2, as all three maps share the counter, and
    // a second record for a key replaces the first.
    snapshots_[key] = Snapshot{++clock_, blocks, text, commit};
    return {};
  }
  std::expected<void, CoreError> record_visit(const std::string& key,
                                              const std::string& commit) override {
    std::lock_guard l(m_);
    ++calls_["recordVisit"];
    if (fail) return failure();
    visits_[key] = FolderVisit{commit, ++clock_};
    return {};
  }
  std::expected<void, CoreError> record_review(const std::string& key,
                                               const std::string& commit) override {
    std::lock_guard l(m_);
    ++calls_["recordReview"];
    if (fail) return failure();
    reviews_[key] = ReviewedHead{commit, ++clock_};
    return {};
  }
  std::expected<void, CoreError> rename(const std::string& old_key,
                                        const std::string& new_key) override {
    std::lock_guard l(m_);
    ++calls_["rename"];
    if (fail) return failure();
    // An unknown old key gives an empty node, and the rename still succeeds. Visits and reviews
    // keep their keys.
    if (auto node = snapshots_.extract(old_key)) {
      node.key() = new_key;
      snapshots_.insert_or_assign(new_key, std::move(node.mapped()));
    }
    return {};
  }
  std::expected<std::uint64_t, CoreError> prune(std::uint64_t max_bytes) override {
    std::lock_guard l(m_);
    ++calls_["prune"];
    if (fail) return failure();
    // The comparison prevents unsigned wrap-around: 500 stored with a limit of 300 removes 200,
    // while 200 stored removes 0. Entries stay.
    const std::uint64_t removed = stored_bytes > max_bytes ? stored_bytes - max_bytes : 0;
    stored_bytes -= removed;
    return removed;
  }
  std::expected<std::uint64_t, CoreError> size() override {
    std::lock_guard l(m_);
    ++calls_["size"];
    if (fail) return failure();
    return stored_bytes;
  }
  std::expected<void, CoreError> clear() override {
    std::lock_guard l(m_);
    ++calls_["clear"];
    if (fail) return failure();
    // Call counts and the clock survive a clear.
    snapshots_.clear();
    visits_.clear();
    reviews_.clear();
    stored_bytes = 0;
    return {};
  }

  // Names are the camelCase ones logged above, such as "lastVisit"; an unknown name gives 0.
  int count(const std::string& call) const {
    std::lock_guard l(m_);
    auto it = calls_.find(call);
    return it == calls_.end() ? 0 : it->second;
  }
  std::vector<std::string> snapshot_keys() const {
    std::lock_guard l(m_);
    std::vector<std::string> keys;
    for (auto& [k, v] : snapshots_) keys.push_back(k);
    return keys;
  }

 private:
  static std::unexpected<CoreError> failure() {
    return std::unexpected(
        CoreError{CoreErrorKind::io, "The reading history could not be written."});
  }
  mutable std::mutex m_;
  std::map<std::string, int> calls_;
  std::map<std::string, Snapshot> snapshots_;
  std::map<std::string, FolderVisit> visits_;
  std::map<std::string, ReviewedHead> reviews_;
  std::uint64_t clock_ = 0;
};

}  // namespace quarnel::app::core_api
