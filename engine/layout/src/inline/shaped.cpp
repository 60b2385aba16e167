/*
 * Holds a run's shaped glyphs in shared storage and answers layout's questions about it: its
 * width, its height, where it may be cut and what a sub-range looks like. Reshaping tries the
 * cheapest way first: a view on the existing glyphs if both ends are safe breaks, then a splice
 * that shapes only the ends, then shaping the whole piece again. Text offsets are bytes counted
 * from the same origin as `base`, while cut positions are indices into the kept glyphs, which run
 * left to right even in right-to-left text. Views share storage until `make_mut` copies it.
 */
#include <hb.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "morvane/layout/par.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/book.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/world.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::layout::par::shaping {

namespace {

// Counts the deep copies made by `make_mut`; atomic so that increments from different threads are
// not lost.
std::atomic<std::size_t> g_copies{0};

using library::TextElem;

}  // namespace

Glyphs::Glyphs(std::vector<ShapedGlyph> owned) {
  // No glyphs need no storage: text no font covers is common in a paragraph of pieces.
  if (owned.empty()) return;
  store_ = std::make_shared<std::vector<ShapedGlyph>>(std::move(owned));
  end_ = view_end_ = store_->size();
}

// The glyphs still in use. Without storage the span is empty, so callers can loop without a null
// check.
std::span<const ShapedGlyph> Glyphs::kept() const {
  if (!store_) return {};
  return std::span<const ShapedGlyph>(store_->data() + begin_, end_ - begin_);
}

// Shares the storage instead of copying glyphs. `from` and `to` count from the first kept glyph,
// so on a range kept from 2, `view(1, 3)` covers storage 3 to 5. The new view's outer bounds equal
// its kept bounds, so glyphs trimmed from the source are not reported as trimmed here.
Glyphs Glyphs::view(std::size_t from, std::size_t to) const {
  if (from > to || to > size()) library::throw_internal("glyph view outside the kept glyphs");
  Glyphs g;
  g.store_ = store_;
  g.begin_ = begin_ + from;
  g.end_ = begin_ + to;
  g.view_begin_ = g.begin_;
  g.view_end_ = g.end_;
  g.borrowed_ = true;
  return g;
}

// Glyphs that `keep` cut from the front; they stay in storage between the view's start and the
// kept start.
std::span<const ShapedGlyph> Glyphs::trimmed_before() const {
  if (!store_) return {};
  return std::span<const ShapedGlyph>(store_->data() + view_begin_, begin_ - view_begin_);
}

std::span<const ShapedGlyph> Glyphs::trimmed_after() const {
  if (!store_) return {};
  return std::span<const ShapedGlyph>(store_->data() + end_, view_end_ - end_);
}

// Narrows the kept range without erasing anything; the view bounds stay put, which is what lets
// the trimmed glyphs be read later.
void Glyphs::keep(std::size_t from, std::size_t to) {
  if (from > to || to > size()) library::throw_internal("kept range outside the glyphs");
  // Both arguments are relative to the old `begin_`, so the end must be set before `begin_` moves.
  // With 2 to 10 kept, `keep(1, 5)` gives 3 to 7; the other order would give 3 to 8.
  end_ = begin_ + to;
  begin_ += from;
}

// Gives write access to the kept glyphs, copying first if another handle could see the change.
// Spans taken earlier from this object may point into the old storage after the call.
std::span<ShapedGlyph> Glyphs::make_mut() {
  if (!store_) return {};
  // A view copies even when it is the last owner; an owning handle copies only while the storage
  // is shared.
  if (borrowed_ || store_.use_count() > 1) {
    g_copies.fetch_add(1, std::memory_order_relaxed);
    // Copies the whole view, not just the kept part, so trimmed glyphs survive.
    store_ = std::make_shared<std::vector<ShapedGlyph>>(
        store_->begin() + static_cast<std::ptrdiff_t>(view_begin_),
        store_->begin() + static_cast<std::ptrdiff_t>(view_end_));
    // Offsets are rebased onto the smaller vector, and `view_begin_` is zeroed last because the
    // others subtract it. A view of 3 to 8 keeping 4 to 7 becomes 0 to 5 keeping 1 to 4.
    begin_ -= view_begin_;
    end_ -= view_begin_;
    view_end_ -= view_begin_;
    view_begin_ = 0;
    borrowed_ = false;
  }
  return std::span<ShapedGlyph>(store_->data() + begin_, end_ - begin_);
}

std::size_t glyph_copies() { return g_copies.load(); }

// Advances are relative to the font size, so each is resolved at its own glyph's size before
// summing.
Abs ShapedText::width() const {
  Abs w;
  for (const ShapedGlyph& g : glyphs.kept()) w += g.x_advance.at(g.size);
  return w;
}

std::pair<Abs, Abs> ShapedText::measure(library::Engine& engine) const {
  BookOnce book(engine);
  return measure(engine, book);
}

std::pair<Abs, Abs> ShapedText::measure(library::Engine& engine, BookOnce& books) const {
  Abs top, bottom;
  // Text without glyphs is measured by the first family's font. Text no font covers at
  // all has no extent, and the edge settings are read only once there is a font.
  std::optional<library::text::FontInstance> unshaped;
  // Separates a run that never had glyphs, which still takes its height from a font, from one
  // whose glyphs were all trimmed away, which adds no height.
  if (!glyphs.stored()) {
    const library::text::FontBook& book = books.get();
    if (book.infos().empty()) return {top, bottom};
    const library::text::FamilyList families(styles);
    // Families the book lacks or whose font does not load are skipped; the first usable one
    // decides.
    for (std::size_t i = 0; i < families.size(); ++i) {
      const auto index = book.select(families[i].as_str(), variant);
      if (!index) continue;
      const auto font = library::world_font(engine.world, *index);
      if (!font) continue;
      unshaped = font->instantiate(variant, TextElem::get_variations(styles),
                                   library::text::text_size(styles));
      break;
    }
    if (!unshaped) return {top, bottom};
  } else if (glyphs.kept().empty()) {
    return {top, bottom};
  }
  const Abs size = library::text::text_size(styles);
  const auto top_edge = TextElem::get_top_edge(styles);
  const auto bottom_edge = TextElem::get_bottom_edge(styles);
  const auto raise = [&](const library::text::FontInstance& font,
                         const library::text::EdgeBoundsSource& bounds) {
    const auto [t, b] = font.edges(top_edge, bottom_edge, size, bounds);
    top = std::max(top, t);
    bottom = std::max(bottom, b);
  };
  if (unshaped) {
    raise(*unshaped, {});
    return {top, bottom};
  }
  // Glyphs of one run can come from different fonts, so the largest top and bottom edges over all
  // of them win.
  for (const ShapedGlyph& g : glyphs.kept()) raise(g.font, {g.glyph_id});
  return {top, bottom};
}

// Maps a text offset to the glyph index where the run can be cut without reshaping, or nothing if
// shaping crosses that offset. The run's own two ends always qualify, and in right-to-left text
// they swap: the text's start lies after the last glyph.
std::optional<std::size_t> ShapedText::find_safe_to_break(std::size_t index) const {
  const auto gs = glyphs.kept();
  const std::size_t n = gs.size();
  const bool rtl = dir.kind == Dir::Kind::Rtl;
  if (index == base) return rtl ? n : 0;
  if (index == base + text.size()) return rtl ? 0 : n;
  if (n == 0) return std::nullopt;
  // Starts ascend left to right in a left-to-right run and descend in a right-to-left one.
  const auto before = [&](const ShapedGlyph& g, std::size_t i) {
    return rtl ? g.start > i : g.start < i;
  };
  const std::size_t at = static_cast<std::size_t>(
      std::partition_point(gs.begin(), gs.end(),
                           [&](const ShapedGlyph& g) { return before(g, index); }) -
      gs.begin());
  // No glyph starts at this offset. It is still a cut if the previous glyph ends there and a
  // newline follows: in "ab\ncd" with no glyph for the newline, offset 2 gives glyph index 2.
  if (at == n || gs[at].start != index) {
    if (at == 0) return std::nullopt;
    const std::size_t local = index - base;
    if (gs[at - 1].end == index && local < text.size() && text[local] == '\n') return at;
    return std::nullopt;
  }
  std::size_t i = at;
  if (!rtl) {
    while (i > 0 && gs[i - 1].start == gs[i].start) --i;
  } else {
    // The partition point is the leftmost glyph of the cluster; walk to its rightmost.
    while (i + 1 < n && gs[i + 1].start == gs[i].start) ++i;
  }
  if (!gs[i].safe_to_break) return std::nullopt;
  // In right-to-left text the cut lies right of the cluster. With starts 4, 2, 2, 0, offset 2
  // finds glyph 1, walks to 2 and returns 3, so glyphs 0 to 3 hold the text from offset 2 on.
  return rtl ? i + 1 : i;
}

// Returns the run for the bytes `start` to `end`, which must lie inside this run and on character
// boundaries.
ShapedText ShapedText::reshape(library::Engine& engine, std::size_t start, std::size_t end) const {
  if (start < base || end < start || end > base + text.size())
    library::throw_internal("reshape outside the run's text");
  const auto inside = [&](std::size_t at) {
    const std::size_t local = at - base;
    // UTF-8 continuation bytes have the form 10xxxxxx; an offset on one would split a character.
    // The end of the text passes.
    return local < text.size() && (static_cast<unsigned char>(text[local]) & 0xC0) == 0x80;
  };
  if (inside(start) || inside(end)) library::throw_internal("reshape inside a character");
  const std::string_view piece = text.substr(start - base, end - start);
  const bool rtl = dir.kind == Dir::Kind::Rtl;
  // Glyph order is visual, so in right-to-left text the left cut comes from the end offset.
  const auto left = find_safe_to_break(rtl ? end : start);
  const auto right = find_safe_to_break(rtl ? start : end);
  if (left && right && *left <= *right) {
    ShapedText out = *this;
    out.glyphs = glyphs.view(*left, *right);
    out.text = piece;
    out.base = start;
    return out;
  }
  if (auto spliced = reshape_ends(engine, start, end, left, right)) return std::move(*spliced);
  return shape(engine, start, piece, styles, dir, lang, region);
}

// A cut inside a word that cannot be shaped apart (kerning, ligatures) need not reshape
// the whole piece: shaping may split at any safe break, so the stretch between the first
// and the last safe break inside the piece keeps its glyphs and only the ends are shaped
// again. Left to right only, and not where tracking or paired CJK punctuation make a
// glyph depend on the one after it.
std::optional<ShapedText> ShapedText::reshape_ends(library::Engine& engine, std::size_t start,
                                                   std::size_t end, std::optional<std::size_t> left,
                                                   std::optional<std::size_t> right) const {
  if (dir.kind == Dir::Kind::Rtl || end - start < 16) return std::nullopt;
  const auto gs = glyphs.kept();
  if (!library::text::resolve_length(TextElem::get_tracking(styles), styles).is_zero())
    return std::nullopt;
  // A safe cut at glyph `i` (the text offset where it starts), looking at most this far.
  constexpr std::size_t kReach = 48;
  // The cut must lie strictly inside the piece, or an end would have nothing to shape. Requiring
  // the lookup to return `i` itself rejects later glyphs of a cluster.
  const auto cut_at = [&](std::size_t i) -> std::optional<std::size_t> {
    const std::size_t at = gs[i].start;
    if (at <= start || at >= end) return std::nullopt;
    const auto k = find_safe_to_break(at);
    if (!k || *k != i) return std::nullopt;
    if (i > 0 && gs[i - 1].is_cjk_punctuation() && gs[i].is_cjk_punctuation()) return std::nullopt;
    return i;
  };
  const auto first_glyph_at = [&](std::size_t at) {
    return static_cast<std::size_t>(
        std::partition_point(gs.begin(), gs.end(),
                             [&](const ShapedGlyph& g) { return g.start < at; }) -
        gs.begin());
  };
  std::size_t from = left.value_or(0), to = 0;
  if (!left) {
    std::optional<std::size_t> found;
    // Searches forward for the first safe cut after `start`, giving up after `kReach` glyphs.
    for (std::size_t i = first_glyph_at(start), n = 0; i < gs.size() && n < kReach; ++i, ++n)
      if ((found = cut_at(i))) break;
    if (!found) return std::nullopt;
    from = *found;
  }
  if (right) {
    to = *right;
  } else {
    std::optional<std::size_t> found;
    // Searches backward from `end` for the last safe cut, never going below `from`.
    for (std::size_t i = first_glyph_at(end), n = 0; i > from && n < kReach; --i, ++n)
      if ((found = cut_at(i - 1))) break;
    if (!found) return std::nullopt;
    to = *found;
  }
  // Also guards the next line: past this point `from` is below `to`, so `gs[from]` exists.
  if (from >= to) return std::nullopt;
  // For a piece 100 to 140 with its first and last safe cuts at 104 and 133, the head shapes 100
  // to 104, the tail 133 to 140, and the glyphs between are copied.
  const std::size_t mid_start = gs[from].start;
  const std::size_t mid_end = to < gs.size() ? gs[to].start : base + text.size();
  std::vector<ShapedGlyph> joined;
  std::optional<ShapedText> head, tail;
  if (!left)
    head = shape(engine, start, text.substr(start - base, mid_start - start), styles, dir, lang,
                 region);
  if (!right)
    tail = shape(engine, mid_end, text.substr(mid_end - base, end - mid_end), styles, dir, lang,
                 region);
  joined.reserve((head ? head->glyphs.size() : 0) + (to - from) + (tail ? tail->glyphs.size() : 0));
  if (head) joined.insert(joined.end(), head->glyphs.kept().begin(), head->glyphs.kept().end());
  joined.insert(joined.end(), gs.begin() + static_cast<std::ptrdiff_t>(from),
                gs.begin() + static_cast<std::ptrdiff_t>(to));
  if (tail) joined.insert(joined.end(), tail->glyphs.kept().begin(), tail->glyphs.kept().end());
  ShapedText out = *this;
  out.glyphs = Glyphs(std::move(joined));
  out.text = text.substr(start - base, end - start);
  out.base = start;
  return out;
}

// Builds a one-glyph run placed at `pos` with the styles, language and direction of `base_run`.
// Fonts are tried in family order, with the fallback last, and the first that has a hyphen glyph
// and an advance for it wins; if none does, nothing is returned.
std::optional<ShapedText> ShapedText::hyphen(library::Engine& engine, bool fallback,
                                             const ShapedText& base_run, std::size_t pos,
                                             bool soft) {
  const StyleChain& styles = base_run.styles;
  const library::text::FontBook& book = library::world_book(engine.world);
  const Abs size = library::text::text_size(styles);
  const auto variations = TextElem::get_variations(styles);
  std::vector<std::size_t> candidates;
  for (const auto& family : library::text::families(styles)) {
    // A family restricted to certain characters is passed over unless its pattern matches the
    // hyphen.
    if (const library::Regex* covers = family.covers(); covers && !covers->matcher().find("-"))
      continue;
    if (auto index = book.select(family.as_str(), base_run.variant)) candidates.push_back(*index);
  }
  if (fallback)
    if (auto index = book.select_fallback(nullptr, base_run.variant, "-"))
      candidates.push_back(*index);
  for (const std::size_t index : candidates) {
    const auto font = library::world_font(engine.world, index);
    if (!font) continue;
    const auto inst = font->instantiate(base_run.variant, variations, size);
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(inst.hb_font(), U'-', &glyph)) continue;
    const auto advance = inst.x_advance(static_cast<std::uint16_t>(glyph));
    if (!advance) continue;
    ShapedGlyph g(inst);
    g.x_advance = *advance;
    g.size = size;
    g.start = pos;
    // A soft hyphen takes two bytes in UTF-8 and a plain one takes one, so at `pos` 12 the range
    // ends at 14 or 13. This matches the length of the text set below. Both draw the font's "-"
    // glyph.
    g.end = pos + (soft ? 2 : 1);
    g.c = soft ? 0xAD : U'-';
    g.glyph_id = static_cast<std::uint16_t>(glyph);
    g.safe_to_break = true;
    g.is_justifiable = false;
    g.script = USCRIPT_COMMON;
    ShapedText out;
    std::vector<ShapedGlyph> one;
    one.push_back(std::move(g));
    out.glyphs = Glyphs(std::move(one));
    // String literals live for the whole program, so the run's text does not depend on `base_run`.
    out.text = soft ? std::string_view("\u00AD") : std::string_view("-");
    out.styles = styles;
    out.base = pos;
    out.lang = base_run.lang;
    out.variant = base_run.variant;
    out.region = base_run.region;
    out.dir = base_run.dir;
    return out;
  }
  return std::nullopt;
}

}  // namespace morvane::layout::par::shaping
