// Pages kept across exports. A page an edit did not reach is the same frame as before,
// and the writer draws its record again when the document stands where it stood for
// the record's fonts, glyphs and resources; the page's links are placed again from
// where they were, since what they lead to may have moved. Bounded in bytes, the least
// recently used page going first, so a long-running process stays bounded.

#include <atomic>
#include <bit>

#include "context.hpp"
#include "lru.hpp"

namespace morvane::pdf {

namespace {

// About a thousand pages of ordinary text.
constexpr std::size_t kByteCap = std::size_t{48} << 20;

std::atomic<std::size_t> g_replayed{0};

ByteLruCache<KeptPage>& pages() {
  // A single page takes at most a sixty-fourth of the cache.
  static auto* cache = new ByteLruCache<KeptPage>(kByteCap, kByteCap / 64);
  return *cache;
}

}  // namespace

utils::Hash128 page_key(const layout::Page& page, const std::optional<library::Paint>& fill,
                        const PdfOptions& options) {
  utils::StableHasher h;
  h.write_u128(page.frame.hash128());
  for (const Abs side : {page.bleed.left, page.bleed.top, page.bleed.right, page.bleed.bottom})
    h.write_u64(std::bit_cast<std::uint64_t>(side.to_raw()));
  h.write_u8(fill ? 1 : 0);
  if (fill) fill->hash(h);
  h.write_u8(options.readable_output ? 1 : 0);
  h.write_u8(static_cast<std::uint8_t>(options.conformance.version()));
  return h.finish128();
}

std::shared_ptr<const KeptPage> kept_page(const utils::Hash128& key) { return pages().find(key); }

void keep_page(const utils::Hash128& key, std::shared_ptr<const KeptPage> page) {
  if (!page) return;
  const std::size_t size = sizeof(KeptPage) + page->record.bytes() +
                           page->links.size() * (sizeof(KeptLink) + 64) + page->fonts.size() * 64;
  pages().keep(key, std::move(page), size);
}

void count_replayed() { g_replayed.fetch_add(1, std::memory_order_relaxed); }
std::size_t pages_replayed() { return g_replayed.load(std::memory_order_relaxed); }

}  // namespace morvane::pdf
