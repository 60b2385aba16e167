// Glyph runs kept across exports. Every export converts every page again, and a run an
// edit did not reach is the same item as before: its writer glyphs and the operators
// that place them are looked up instead of built again. Bounded in bytes, the least
// recently used run going first, so a long-running process stays bounded.

#include <list>
#include <mutex>
#include <unordered_map>

#include "context.hpp"
#include "lru.hpp"
#include "morvane/memo/evict.hpp"

namespace morvane::pdf {

namespace {

// About a thousand pages of ordinary text.
constexpr std::size_t kByteCap = std::size_t{24} << 20;

std::size_t bytes_of(const KeptRun& run) {
  return sizeof(KeptRun) + run.glyphs.size() * sizeof(pdfw::Glyph) +
         (run.shown ? run.shown->operators.size() +
                          run.shown->uses.size() * sizeof(pdfw::ShownGlyphs::Use)
                    : 0);
}

class KeptRuns final : public memo::CacheBase {
 public:
  KeptRuns() { memo::register_cache(*this); }

  std::shared_ptr<const KeptRun> find(const utils::Hash128& key) {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  void keep(const utils::Hash128& key, std::shared_ptr<const KeptRun> run) {
    if (!run) return;
    const std::size_t size = bytes_of(*run);
    if (size > kByteCap / 64) return;
    std::lock_guard lock(mutex_);
    if (index_.contains(key)) return;
    bytes_ += size;
    order_.emplace_front(key, std::move(run));
    index_.emplace(key, order_.begin());
    while (bytes_ > kByteCap && !order_.empty()) {
      bytes_ -= bytes_of(*order_.back().second);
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
  using Entry = std::pair<utils::Hash128, std::shared_ptr<const KeptRun>>;
  mutable std::mutex mutex_;
  std::list<Entry> order_;
  std::unordered_map<utils::Hash128, std::list<Entry>::iterator, HashKey> index_;
  std::size_t bytes_ = 0;
};

KeptRuns& runs() {
  static auto* cache = new KeptRuns();
  return *cache;
}

}  // namespace

std::shared_ptr<const KeptRun> kept_run(const utils::Hash128& key) { return runs().find(key); }

void keep_run(const utils::Hash128& key, std::shared_ptr<const KeptRun> run) {
  runs().keep(key, std::move(run));
}

}  // namespace morvane::pdf
