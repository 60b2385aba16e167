/*
 * Hashes shaped text runs and measures their width and bounding box. The hash is built in two
 * stages, a head with the run's shared properties and then its glyphs, so that a caller can keep a
 * hashed head and finish it for different glyphs or spans. The bounding box is cached under the
 * full hash, so whatever affects the box must be part of that hash.
 */
#include "morvane/library/text/item.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "morvane/library/text/item_hash.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::library::text {
namespace {

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0; }

void write_em(utils::StableHasher& h, Em e) { h.write_u64(std::bit_cast<std::uint64_t>(e.get())); }

// Whole words only: every frame item of a glyph run hashes its glyphs, and a math glyph
// is a run of its own. The four 16-bit fields share one word.
void write_glyph_but_span(utils::StableHasher& h, const Glyph& g) {
  // From the low end the word holds the glyph id, the range start, the range end and the span
  // offset, 16 bits each. The casts to 64 bits come before the shifts so that no bits are lost.
  h.write_u64(std::uint64_t{g.id} | std::uint64_t{g.range.first} << 16 |
              std::uint64_t{g.range.second} << 32 | std::uint64_t{g.span.second} << 48);
  write_em(h, g.x_advance);
  write_em(h, g.x_offset);
  write_em(h, g.y_advance);
  write_em(h, g.y_offset);
}

}  // namespace

void hash_item_head(utils::StableHasher& h, const TextItem& item) {
  item.font.hash(h);
  h.write_u64(std::bit_cast<std::uint64_t>(item.size.to_raw()));
  item.fill.hash(h);
  // The length goes in before the text, and a presence byte before each optional value, so that
  // neighbouring fields cannot run together into the same input.
  h.write_u64(item.text.size());
  h.write(item.text);
  h.write_u8(item.lang ? 1 : 0);
  if (item.lang) item.lang->hash(h);
  h.write_u8(item.region ? 1 : 0);
  if (item.region) item.region->hash(h);
}

// Takes the hasher by value, so the caller's copy keeps its state and can be finished again with
// other glyphs.
utils::Hash128 hash_item_glyphs(utils::StableHasher h, const TextItem& item) {
  h.write_u64(item.glyphs.size());
  for (const auto& g : item.glyphs) {
    write_glyph_but_span(h, g);
    h.write_u64(g.span.first.into_raw());
  }
  return h.finish128();
}

// Together with hash_lone_glyph_span this must write the same sequence as hash_item_glyphs does
// for one glyph: the count 1, the glyph, then the raw span. A change to one needs the same change
// in the other.
void hash_lone_glyph_but_span(utils::StableHasher& h, const Glyph& g) {
  h.write_u64(1);
  write_glyph_but_span(h, g);
}

utils::Hash128 hash_lone_glyph_span(utils::StableHasher h, syntax::Span span) {
  h.write_u64(span.into_raw());
  return h.finish128();
}

utils::Hash128 TextItem::hash128() const {
  utils::StableHasher h;
  hash_item_head(h, *this);
  return hash_item_glyphs(h, *this);
}

namespace {

TextBox compute_bbox(const TextItem& item) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double size = item.size.to_raw();
  const double upem = item.font.metrics().units_per_em;
  const auto abs = [&](Em e) { return finite_or_zero(e.get() * size); };
  const auto units = [&](std::int16_t v) {
    // With zero units per em, 0 / 0 is not a number and counts as 0 here; other values become
    // infinite and are zeroed by finite_or_zero.
    const double em = v / upem;
    return finite_or_zero((std::isnan(em) ? 0 : em) * size);
  };
  double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
  double pen_x = 0, pen_y = 0;
  for (const auto& g : item.glyphs) {
    if (auto box = item.font.glyph_bbox(g.id)) {
      const double px = pen_x + abs(g.x_offset), py = pen_y + abs(g.y_offset);
      const double ax = px + units(box->x_min), ay = py + units(box->y_min);
      const double bx = px + units(box->x_max), by = py + units(box->y_max);
      // Both corners enter the minimum and the maximum, because a negative size swaps them.
      min_x = std::min({min_x, ax, bx});
      min_y = std::min({min_y, ay, by});
      max_x = std::max({max_x, ax, bx});
      max_y = std::max({max_y, ay, by});
    }
    // The pen moves on for glyphs without a box too, such as spaces.
    pen_x += abs(g.x_advance);
    pen_y += abs(g.y_advance);
  }
  // Glyph coordinates grow upward and the result grows downward, hence the negated y values. A
  // glyph from -200 to 700 at 1000 units per em and size 10 gives 2 and -7.
  return TextBox{Abs::raw(min_x), Abs::raw(-min_y), Abs::raw(max_x), Abs::raw(-max_y)};
}

}  // namespace

// Sums the advances in em and scales once: 0.5em and 0.6em at size 10 give 11. A sum that is not a
// number, or a width that is not finite, gives zero.
Abs TextItem::width() const {
  double sum = 0;
  for (const auto& g : glyphs) sum += g.x_advance.get();
  if (std::isnan(sum)) sum = 0;
  const double w = sum * size.to_raw();
  return std::isfinite(w) ? Abs::raw(w) : Abs::zero();
}

TextBox TextItem::bbox() const {
  using Cache = memo::Cache<TextBox>;
  static Cache& cache = Cache::make();
  return memo::memoize(cache, hash128(), [&] { return compute_bbox(*this); });
}

}  // namespace morvane::library::text
