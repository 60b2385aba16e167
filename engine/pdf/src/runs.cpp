// Glyph runs kept across exports. Every export converts every page again, and a run an
// edit did not reach is the same item as before: its writer glyphs and the operators
// that place them are looked up instead of built again. Bounded in bytes, the least
// recently used run going first, so a long-running process stays bounded.

#include "context.hpp"
#include "lru.hpp"
#include "morvane/memo/evict.hpp"

namespace morvane::pdf {

namespace {

// About a thousand pages of ordinary text.
constexpr std::size_t kByteCap = std::size_t{24} << 20;

std::size_t bytes_of(const KeptRun& run) {
  return sizeof(KeptRun) + (run.shown ? run.shown->operators.size() +
                                            run.shown->uses.size() * sizeof(pdfw::ShownGlyphs::Use)
                                      : 0);
}

ByteLruCache<KeptRun>& runs() {
  // A single run takes at most a sixty-fourth of the cache.
  static auto* cache = new ByteLruCache<KeptRun>(kByteCap, kByteCap / 64);
  return *cache;
}

}  // namespace

std::shared_ptr<const KeptRun> kept_run(const utils::Hash128& key) { return runs().find(key); }

std::vector<bool> runs_kept(const std::vector<utils::Hash128>& keys) {
  return runs().contains_each(keys);
}

std::vector<std::shared_ptr<const KeptRun>> kept_runs(std::span<const utils::Hash128> keys) {
  return runs().find_each(keys);
}

void keep_runs(std::vector<std::pair<utils::Hash128, std::shared_ptr<const KeptRun>>> runs_made) {
  std::vector<std::size_t> sizes;
  sizes.reserve(runs_made.size());
  for (const auto& [key, run] : runs_made) sizes.push_back(run ? bytes_of(*run) : 0);
  runs().keep_each(runs_made, sizes);
}

void keep_run(const utils::Hash128& key, std::shared_ptr<const KeptRun> run) {
  if (!run) return;
  const std::size_t size = bytes_of(*run);
  runs().keep(key, std::move(run), size);
}

}  // namespace morvane::pdf
