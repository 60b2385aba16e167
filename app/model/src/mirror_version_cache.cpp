/*
 * Keeps what was fetched from a hosting service, such as file texts, histories, branch lists,
 * merge bases and review progress, so that repeated questions need no request. One mutex guards
 * all the maps, and lookups return copies, so a result stays valid when another thread replaces or
 * drops the entry. Texts are limited by total size and merge bases by age; the other maps have no
 * limit here. Callers build the keys with the shared key function, which keeps different hosts and
 * projects apart.
 */
#include "quarnel/app/mirror_version_cache.hpp"

#include <algorithm>
#include <set>

#include "quarnel/app/version_target.hpp"

namespace quarnel::app::model {

ForgeVersionCache::ForgeVersionCache(std::int64_t max_text_bytes, Clock now)
    : max_text_bytes_(max_text_bytes), now_(std::move(now)) {}

ForgeVersionCache& ForgeVersionCache::shared() {
  // Never released: pool threads may still store into it while the process ends.
  static auto* cache = new ForgeVersionCache(kSharedTextBytes);
  return *cache;
}

// Joins the parts with the control character 0x1F, so that neighbouring parts can't run together:
// "ab" and "c" give another key than "a" and "bc". The order of the parts counts, so a reader must
// pass them just as the writer did.
std::string ForgeVersionCache::key(const MirrorCopy& copy,
                                   std::initializer_list<std::string_view> parts) {
  std::string k = copy.host;
  k += '\x1F';
  k += copy.project;
  for (auto part : parts) {
    k += '\x1F';
    k += part;
  }
  return k;
}

WallTime ForgeVersionCache::now() const { return now_ ? now_() : std::chrono::system_clock::now(); }

void ForgeVersionCache::set_text(std::string text, const std::string& key) {
  std::lock_guard lock(mutex_);
  // The size is taken before the text is moved away, since a moved-from string no longer tells it.
  const auto size = static_cast<std::int64_t>(text.size());
  if (auto it = texts_.find(key); it != texts_.end()) {
    text_bytes_ -= static_cast<std::int64_t>(it->second.size());
    it->second = std::move(text);
    // Storing a key again moves it to the newest end. Each key stands in the order once, and
    // `text_bytes_` stays the sum of the stored sizes.
    std::erase(text_order_, key);
  } else {
    texts_.emplace(key, std::move(text));
  }
  text_order_.push_back(key);
  text_bytes_ += size;
  std::size_t drop = 0;
  // Drops the oldest stored texts first but keeps the newest, even if it alone exceeds the limit.
  // With a limit of 10 and sizes 4 and 5 stored, adding 6 makes 15; dropping the 4 leaves 11, and
  // dropping the 5 leaves 6.
  while (text_bytes_ > max_text_bytes_ && text_order_.size() - drop >= 2) {
    if (auto it = texts_.find(text_order_[drop]); it != texts_.end()) {
      text_bytes_ -= static_cast<std::int64_t>(it->second.size());
      texts_.erase(it);
    }
    ++drop;
  }
  text_order_.erase(text_order_.begin(), text_order_.begin() + static_cast<std::ptrdiff_t>(drop));
}

// Reading doesn't change the order, so a text's age counts from when it was last stored and not
// from when it was last used.
std::optional<std::string> ForgeVersionCache::text(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = texts_.find(key);
  if (it == texts_.end()) return std::nullopt;
  return it->second;
}

void ForgeVersionCache::set_history(std::vector<ForgeHistoryEntry> list, const std::string& key,
                                    const std::string& file) {
  std::lock_guard lock(mutex_);
  // Besides the list under its own key, the entries are gathered per file across all lists, so
  // `entry` can find a commit whichever list brought it. Entries already gathered stay as they
  // were.
  auto& gathered = entries_[file];
  std::set<std::string, std::less<>> known;
  for (const auto& e : gathered) known.insert(e.id);
  for (const auto& e : list)
    if (!known.contains(e.id)) gathered.push_back(e);
  histories_[key] = std::move(list);
}

std::optional<std::vector<ForgeHistoryEntry>> ForgeVersionCache::history(
    const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = histories_.find(key);
  if (it == histories_.end()) return std::nullopt;
  return it->second;
}

std::optional<ForgeHistoryEntry> ForgeVersionCache::entry(const std::string& file,
                                                          std::string_view id) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(file);
  if (it == entries_.end()) return std::nullopt;
  // The id may be abbreviated, and the first gathered entry that starts with it wins. An empty id
  // would match any entry, so `ForgeVersions::resolve` rules it out before asking.
  for (const auto& e : it->second)
    if (std::string_view(e.id).starts_with(id)) return e;
  return std::nullopt;
}

std::optional<std::vector<std::string>> ForgeVersionCache::branch_list(
    const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = branch_lists_.find(key);
  if (it == branch_lists_.end()) return std::nullopt;
  return it->second;
}

void ForgeVersionCache::set_branch_list(const std::string& key, std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  branch_lists_[key] = std::move(names);
}

std::optional<std::string> ForgeVersionCache::base(const std::string& key) const {
  // The clock is read before the lock is taken, so a supplied clock function never runs under the
  // mutex.
  const WallTime at = now();
  std::lock_guard lock(mutex_);
  const auto it = bases_.find(key);
  // A branch can move, and its merge base with it, so a stored base expires; an age of exactly
  // `kBaseLifetime` is already too old. The stale entry stays until `set_base` overwrites it.
  if (it == bases_.end() || at - it->second.second >= kBaseLifetime) return std::nullopt;
  return it->second.first;
}

void ForgeVersionCache::set_base(const std::string& key, std::string base) {
  const WallTime at = now();
  std::lock_guard lock(mutex_);
  bases_[key] = {std::move(base), at};
}

std::optional<ReviewProgress> ForgeVersionCache::progress(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = progresses_.find(key);
  if (it == progresses_.end()) return std::nullopt;
  return it->second;
}

void ForgeVersionCache::set_progress(const std::string& key, ReviewProgress progress) {
  std::lock_guard lock(mutex_);
  progresses_[key] = progress;
}

std::int64_t ForgeVersionCache::text_bytes() const {
  std::lock_guard lock(mutex_);
  return text_bytes_;
}

std::vector<std::string> ForgeVersionCache::text_order() const {
  std::lock_guard lock(mutex_);
  return text_order_;
}

}  // namespace quarnel::app::model
