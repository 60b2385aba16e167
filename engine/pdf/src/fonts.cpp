// Writer fonts from engine font instances: built once per process, failures included.

#include <atomic>

#include "context.hpp"
#include "lru.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/text/info.hpp"

namespace morvane::pdf {

namespace {

std::atomic<std::size_t> g_fonts_built{0};

using Built = std::optional<pdfw::Font>;

LruCache<Built>& font_cache() {
  // A document rarely uses more than a few dozen faces; the cap only bounds a process
  // that exports many different documents.
  static auto* cache = new LruCache<Built>(512);
  return *cache;
}

Built build_uncached(const library::text::FontInstance& font) {
  g_fonts_built.fetch_add(1, std::memory_order_relaxed);
  const auto& f = font.font();
  const std::string_view bytes = f.data().view();
  std::vector<pdfw::VariationCoordinate> coords;
  coords.reserve(font.variations().size());
  for (const auto& v : font.variations()) coords.push_back({v.tag.bytes, v.value});
  // The engine's bytes never change once shared: the writer holds them rather than a copy.
  const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  return pdfw::Font::from_shared(view, f.data().p, f.index(), std::move(coords));
}

}  // namespace

std::size_t fonts_built() { return g_fonts_built.load(std::memory_order_relaxed); }

std::string display_font(const library::text::FontInstance* font) {
  if (font == nullptr) return "a font";
  return "font `" + library::repr_str(font->font().info().family) + "`";
}

SourceResult<pdfw::Font> build_font(const library::text::FontInstance& font) {
  utils::StableHasher h;
  font.hash(h);
  const Built built = font_cache().get_or(h.finish128(), [&] { return build_uncached(font); });
  if (built) return *built;
  return std::unexpected(
      error_at(library::Span::detached(), "failed to process " + display_font(&font)));
}

}  // namespace morvane::pdf
