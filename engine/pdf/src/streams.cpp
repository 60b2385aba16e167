// Compressed page content kept across exports. Every export converts every page again,
// and the pages an edit did not reach come out byte for byte as before, so their
// compression is looked up instead of done again. Bounded in bytes, the least recently
// used stream going first, so a long-running process stays bounded.

#include <atomic>
#include <string>

#include "context.hpp"
#include "lru.hpp"
#include "morvane/memo/evict.hpp"

namespace morvane::pdf {

namespace {

// About a thousand pages of ordinary text.
constexpr std::size_t kByteCap = std::size_t{32} << 20;

std::atomic<std::size_t> g_compressed{0};

class KeptStreams final : public pdfw::StreamCache {
 public:
  std::shared_ptr<const std::string> find(const utils::Hash128& digest) override {
    return kept_.find(digest);
  }
  void keep(const utils::Hash128& digest, std::shared_ptr<const std::string> deflated) override {
    g_compressed.fetch_add(1, std::memory_order_relaxed);
    const std::size_t size = deflated ? deflated->size() : 0;
    kept_.keep(digest, std::move(deflated), size);
  }

 private:
  ByteLruCache<std::string> kept_{kByteCap, kByteCap};
};

}  // namespace

pdfw::StreamCache& kept_streams() {
  static auto* cache = new KeptStreams();
  return *cache;
}

std::size_t streams_compressed() { return g_compressed.load(std::memory_order_relaxed); }

}  // namespace morvane::pdf
