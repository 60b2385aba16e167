// Compressed page content kept across exports. Every export converts every page again,
// and the pages an edit did not reach come out byte for byte as before, so their
// compression is looked up instead of done again. Bounded in bytes, the least recently
// used stream going first, so a long-running process stays bounded.

#include <atomic>
#include <list>
#include <mutex>
#include <unordered_map>

#include "context.hpp"
#include "lru.hpp"
#include "morvane/memo/evict.hpp"

namespace morvane::pdf {

namespace {

// About a thousand pages of ordinary text.
constexpr std::size_t kByteCap = std::size_t{32} << 20;

std::atomic<std::size_t> g_compressed{0};

class KeptStreams final : public pdfw::StreamCache, public memo::CacheBase {
 public:
  KeptStreams() { memo::register_cache(*this); }

  std::shared_ptr<const std::string> find(const utils::Hash128& digest) override {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(digest);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  void keep(const utils::Hash128& digest, std::shared_ptr<const std::string> deflated) override {
    g_compressed.fetch_add(1, std::memory_order_relaxed);
    if (!deflated || deflated->size() > kByteCap) return;
    std::lock_guard lock(mutex_);
    if (index_.contains(digest)) return;
    bytes_ += deflated->size();
    order_.emplace_front(digest, std::move(deflated));
    index_.emplace(digest, order_.begin());
    while (bytes_ > kByteCap && !order_.empty()) {
      bytes_ -= order_.back().second->size();
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

  // Age plays no part here; an eviction pass by the host empties the cache.
  void evict(std::size_t max_age) override {
    if (max_age != 0) return;
    std::lock_guard lock(mutex_);
    index_.clear();
    order_.clear();
    bytes_ = 0;
  }
  std::size_t entries() const override {
    std::lock_guard lock(mutex_);
    return order_.size();
  }

 private:
  using Entry = std::pair<utils::Hash128, std::shared_ptr<const std::string>>;
  mutable std::mutex mutex_;
  std::list<Entry> order_;
  std::unordered_map<utils::Hash128, std::list<Entry>::iterator, HashKey> index_;
  std::size_t bytes_ = 0;
};

}  // namespace

pdfw::StreamCache& kept_streams() {
  static auto* cache = new KeptStreams();
  return *cache;
}

std::size_t streams_compressed() { return g_compressed.load(std::memory_order_relaxed); }

}  // namespace morvane::pdf
