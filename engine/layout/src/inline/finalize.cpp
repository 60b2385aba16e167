#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "morvane/layout/layout.hpp"
#include "morvane/layout/lines.hpp"
#include "morvane/layout/modifiers.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/item.hpp"
#include "morvane/library/text/item_hash.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::par {

namespace {

using library::FrameItem;
using library::Point;
using library::Size;
using library::TextElem;
using shaping::ShapedGlyph;
using shaping::ShapedText;

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

std::uint16_t cap16(std::size_t v) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(v, 65535));
}

// The source span of a paragraph byte and the offset into it. Glyphs ask in order, so
// the search goes on from the entry the last answer came from.
class SpanCursor {
 public:
  explicit SpanCursor(const SpanMap& spans) : spans_(spans) {}

  std::pair<library::Span, std::uint16_t> at(std::size_t at) {
    if (at < start_) index_ = start_ = 0;
    for (; index_ < spans_.size(); start_ += spans_[index_].len, ++index_) {
      const SpanEntry& e = spans_[index_];
      if (at < start_ + e.len) {
        const std::size_t off = at - start_;
        return {e.span, off > 65535 ? 0 : static_cast<std::uint16_t>(off)};
      }
    }
    index_ = start_ = 0;
    return {library::Span::detached(), 0};
  }

 private:
  const SpanMap& spans_;
  std::size_t index_ = 0, start_ = 0;
};

double overhang(char32_t c) {
  switch (c) {
    case U',':
    case U'.':
      return 0.8;
    case U'-':
    case 0xAD:
      return 0.55;
    case U':':
    case U';':
      return 0.3;
    case 0x060C:
    case 0x06D4:
      return 0.4;
    case 0x2013:
    case 0x2014:
      return 0.2;
    default:
      return 0;
  }
}

double hang_amount(const ShapedGlyph& g) {
  return overhang(g.c) * finite(g.x_advance.get() * g.size.to_raw());
}

bool overhangs(const ShapedText& t) { return TextElem::get_overhang(t.styles); }

struct Placed {
  Frame frame;
  Abs x;
  std::uint32_t logical;
  // A tag, whose items go at the line's baseline without a frame of their own; they are
  // made only as they are pushed, so that a line of many tags keeps one small record each.
  const library::Content* tag = nullptr;
};

}  // namespace

Frame build_text(library::Engine& engine, const ShapedText& run, const SpanMap& spans, double ratio,
                 Abs extra) {
  shaping::BookOnce book(engine);
  return build_text(engine, book, run, spans, ratio, extra);
}

namespace {

// What a line's runs of one style chain read of it, and the hash head of their text
// items, kept for the line's next run of that chain: a line of inline equations or boxes
// holds many short runs (the spaces between them) of one chain, each otherwise reading
// the same text settings and hashing the same font, size, fill and text again. Chains are
// told apart by identity: each run's chain lives as long as the paragraph.
struct RunSettings {
  StyleChain styles;
  Abs text_size;
  Abs shift;
  library::Paint fill;
  library::text::Lang lang;
  std::optional<library::text::Region> region;
  library::text::Decorations decorations;
  bool modified = false;
  // The head of the last item, with what it was written from but the chain's settings.
  struct Head {
    library::text::FontInstance font;
    Abs size;
    std::string text;
    utils::StableHasher hasher;
  };
  std::optional<Head> head;
};

using RunMemo = std::optional<RunSettings>;

RunSettings& settings_of(const StyleChain& styles, RunMemo& memo) {
  if (memo && memo->styles.same(styles)) return *memo;
  memo.emplace(RunSettings{styles, library::text::text_size(styles),
                           library::text::resolve_length(TextElem::get_baseline(styles), styles),
                           TextElem::get_fill(styles), TextElem::get_lang(styles),
                           TextElem::get_region(styles), TextElem::get_decorations(styles),
                           !FrameModifiers::get_in(styles).is_empty(), std::nullopt});
  return *memo;
}

// The item's hash as `TextItem::hash128` makes it, the head of a short text written once
// per font, size and text of a chain; a long text is a line's words, not met again.
utils::Hash128 item_hash(const library::text::TextItem& item, RunSettings& settings) {
  constexpr std::size_t kShort = 32;
  if (item.text.size() > kShort) return item.hash128();
  auto& head = settings.head;
  if (!head || !(head->font == item.font) ||
      std::bit_cast<std::uint64_t>(head->size.to_raw()) !=
          std::bit_cast<std::uint64_t>(item.size.to_raw()) ||
      head->text != item.text) {
    head.emplace(RunSettings::Head{item.font, item.size, item.text, {}});
    library::text::hash_item_head(head->hasher, item);
  }
  return library::text::hash_item_glyphs(head->hasher, item);
}

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// What the hash leaves out or might confuse: the text and every glyph, bit for bit.
bool same_run(const library::text::TextItem& a, const library::text::TextItem& b) {
  if (a.text != b.text || a.glyphs.size() != b.glyphs.size() ||
      !same_bits(a.size.to_raw(), b.size.to_raw()) || !(a.font == b.font))
    return false;
  for (std::size_t i = 0; i < a.glyphs.size(); ++i) {
    const auto &x = a.glyphs[i], &y = b.glyphs[i];
    if (x.id != y.id || x.range != y.range || x.span.first.into_raw() != y.span.first.into_raw() ||
        x.span.second != y.span.second || !same_bits(x.x_advance.get(), y.x_advance.get()) ||
        !same_bits(x.x_offset.get(), y.x_offset.get()) ||
        !same_bits(x.y_advance.get(), y.y_advance.get()) ||
        !same_bits(x.y_offset.get(), y.y_offset.get()))
      return false;
  }
  return true;
}

// Runs set again alike share one shaped run. A paragraph is laid out once per layout
// attempt when its tags' locations change, and every attempt's lines stay cached: without
// this, each attempt's frames would hold their own copy of every glyph of the ones before.
// Runs that no frame holds any more leave their entries behind until their shard has
// doubled since it was last swept.
class SharedRuns {
 public:
  std::shared_ptr<const library::text::TextItem> share(library::text::TextItem&& item,
                                                       utils::Hash128 hash) {
    Shard& shard = shards_[hash.hi % kShards];
    const std::lock_guard lock(shard.mutex);
    auto [it, fresh] = shard.runs.try_emplace(hash);
    if (!fresh)
      if (auto held = it->second.lock(); held && same_run(*held, item)) return held;
    auto made = std::make_shared<const library::text::TextItem>(std::move(item));
    it->second = made;
    if (shard.runs.size() >= 2 * shard.swept_at) {
      std::erase_if(shard.runs, [](const auto& entry) { return entry.second.expired(); });
      shard.swept_at = std::max(kFirstSweep, shard.runs.size());
    }
    return made;
  }

 private:
  static constexpr std::size_t kShards = 16, kFirstSweep = 256;
  struct HashLo {
    std::size_t operator()(utils::Hash128 h) const { return h.lo; }
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<utils::Hash128, std::weak_ptr<const library::text::TextItem>, HashLo> runs;
    std::size_t swept_at = kFirstSweep;
  };
  std::array<Shard, kShards> shards_;
};

// Never destroyed: pool threads may still set text while the process exits.
SharedRuns& shared_runs() {
  static SharedRuns* runs = new SharedRuns();
  return *runs;
}

Frame build_text_in(library::Engine& engine, shaping::BookOnce& book, const ShapedText& run,
                    const SpanMap& spans, double ratio, Abs extra, RunMemo& memo) {
  const auto [top, bottom] = run.measure(engine, book);
  const auto gs = run.glyphs.kept();
  // What justification gives each glyph, left and right of it, in em of its size.
  const auto justification = [&](const ShapedGlyph& g) {
    const auto& a = g.adjustability;
    const double left = ratio < 0 ? a.shrink_left.get() : a.stretch_left.get();
    const double right = ratio < 0 ? a.shrink_right.get() : a.stretch_right.get();
    double extra_em = extra.to_raw() / g.size.to_raw();
    if (!std::isfinite(extra_em)) extra_em = 0;
    return std::pair<double, double>{left * ratio,
                                     right * ratio + (g.is_justifiable ? extra_em : 0)};
  };
  double grown = 0;
  if (ratio != 0 || !extra.is_zero())
    for (const ShapedGlyph& g : gs) {
      const auto [jl, jr] = justification(g);
      grown += finite((jl + jr) * g.size.to_raw());
    }
  Frame frame = Frame::soft(Size{run.width() + Abs::raw(grown), top + bottom});
  frame.set_baseline(top);
  const StyleChain& styles = run.styles;
  // The glyphs a line's end trimmed stay in the text, without advance, so its text layer
  // still holds the space between this line's last word and the next line's first.
  const auto before = run.glyphs.trimmed_before(), after = run.glyphs.trimmed_after();
  const std::size_t nb = before.size(), nk = gs.size(), n = nb + nk + after.size();
  if (n == 0) {
    // No glyph to place: the text settings are left unread.
    modify_text(frame, styles);
    return frame;
  }
  RunSettings& settings = settings_of(styles, memo);
  const Abs text_size = settings.text_size;
  const Abs shift = settings.shift;
  const library::Paint& fill = settings.fill;
  const library::text::Lang lang = settings.lang;
  const std::optional<library::text::Region>& region = settings.region;
  const library::text::Decorations& decorations = settings.decorations;
  const Abs y0 = top + shift;
  const auto at = [&](std::size_t k) -> const ShapedGlyph& {
    return k < nb ? before[k] : k < nb + nk ? gs[k - nb] : after[k - nb - nk];
  };
  SpanCursor span_cursor(spans);
  Abs x;
  for (std::size_t i = 0; i < n;) {
    const ShapedGlyph& first = at(i);
    std::size_t j = i + 1;
    while (j < n && at(j).font == first.font && at(j).y_offset == first.y_offset &&
           at(j).size == first.size)
      ++j;
    std::size_t lo = first.start, hi = first.end;
    for (std::size_t k = i; k < j; ++k) {
      lo = std::min(lo, at(k).start);
      hi = std::max(hi, at(k).end);
    }
    const Abs size = first.size;
    const Point pos{x, y0 - first.y_offset.at(text_size)};
    const double size_raw = size.to_raw();
    library::text::TextItem item{first.font, size, fill, {}, {}};
    item.lang = lang;
    item.region = region;
    item.glyphs.reserve(j - i);
    double width_em = 0;
    for (std::size_t k = i; k < j; ++k) {
      const ShapedGlyph& g = at(k);
      const bool trimmed = k < nb || k >= nb + nk;
      const auto [jl, jr] = trimmed ? std::pair<double, double>{} : justification(g);
      library::text::Glyph out;
      out.id = g.glyph_id;
      out.x_advance = trimmed ? library::Em(0) : library::Em(g.x_advance.get() + jl + jr);
      out.x_offset = library::Em(g.x_offset.get() + jl);
      out.range = {cap16(g.start - lo), cap16(g.end - lo)};
      out.span = span_cursor.at(g.start);
      width_em += out.x_advance.get();
      item.glyphs.push_back(out);
    }
    if (lo >= run.base && hi <= run.base + run.text.size())
      item.text.assign(run.text.substr(lo - run.base, hi - lo));
    const Abs item_width = Abs::raw(finite(width_em * size_raw));
    const utils::Hash128 hash = item_hash(item, settings);
    const auto of = [&] {
      return library::TextItem{shared_runs().share(std::move(item), hash), hash};
    };
    if (decorations.list.empty()) {
      frame.push(pos, FrameItem{of()});
    } else {
      const library::TextItem shared = of();
      frame.push(pos, FrameItem{shared});
      for (const auto& d : decorations.list)
        deco::decorate(frame, d, *shared.text, item_width, shift, pos);
    }
    x += item_width;
    i = j;
  }
  // A linked run is a link area reaching half the leading above and below.
  if (settings.modified) modify_text(frame, styles);
  return frame;
}

}  // namespace

Frame build_text(library::Engine& engine, shaping::BookOnce& book, const ShapedText& run,
                 const SpanMap& spans, double ratio, Abs extra) {
  RunMemo memo;
  return build_text_in(engine, book, run, spans, ratio, extra, memo);
}

library::SourceResult<Frame> commit(library::Engine& engine, const Preparation& p, const Line& line,
                                    Abs width, Abs region_height, library::SplitLocator& split) {
  const InlineConfig& config = *p.config;
  const bool rtl = config.dir.kind == library::Dir::Kind::Rtl;
  shaping::BookOnce book(engine);
  RunMemo runs;
  Abs remaining = Abs::raw(finite((width - line.width - config.hanging_indent).to_raw()));
  Abs offset = rtl ? Abs::zero() : config.hanging_indent;

  // Punctuation at a line's end hangs into the margin, in the direction of its text.
  const auto non_tag = [](const LineEntry& e) {
    return !std::holds_alternative<Tagged>(e.item().v);
  };
  const auto first = std::find_if(line.items.begin(), line.items.end(), non_tag);
  const auto last = std::find_if(line.items.rbegin(), line.items.rend(), non_tag);
  const bool single = line.items.size() == 1;
  if (first != line.items.end())
    if (const ShapedText* t = first->text(); t && !t->glyphs.empty() &&
                                             t->dir.kind == library::Dir::Kind::Rtl &&
                                             overhangs(*t) && (!single || t->glyphs.size() >= 2)) {
      const Abs a = Abs::raw(hang_amount(t->glyphs.kept().front()));
      offset -= a;
      remaining += a;
    }
  if (last != line.items.rend())
    if (const ShapedText* t = last->text(); t && !t->glyphs.empty() &&
                                            t->dir.kind != library::Dir::Kind::Rtl &&
                                            overhangs(*t) && (!single || t->glyphs.size() >= 2))
      remaining += Abs::raw(hang_amount(t->glyphs.kept().back()));

  double fr_total = 0;
  for (const LineEntry& e : line.items)
    if (const auto* f = std::get_if<Fractional>(&e.item().v)) fr_total += f->fraction.v;
  const auto adjustability = line.adjustability();
  const Abs stretch = adjustability.stretch, shrink = adjustability.shrink;
  double ratio = 0;
  Abs extra;
  if (remaining < Abs::zero() && shrink > Abs::zero()) {
    ratio = std::max(remaining / shrink, -1.0);
    remaining = (remaining + shrink).min(Abs::zero());
  } else if (line.justify && fr_total == 0) {
    if (stretch > Abs::zero()) {
      ratio = std::min(remaining / stretch, 1.0);
      remaining = (remaining - stretch).max(Abs::zero());
    }
    const std::size_t n = adjustability.justifiables;
    if (n != 0 && remaining > Abs::zero()) {
      extra = Abs::raw(finite(remaining.to_raw() / static_cast<double>(n)));
      remaining = Abs::zero();
    }
  }

  Abs top, bottom;
  std::vector<Placed> placed;
  placed.reserve(line.items.size());
  const auto place = [&](Frame f, std::uint32_t logical) {
    const Abs ascent = f.baseline().value_or(f.height());
    top = top.max(ascent);
    bottom = bottom.max(f.height() - ascent);
    const Abs w = f.width();
    placed.push_back(Placed{std::move(f), offset, logical});
    offset += w;
  };
  for (const LineEntry& e : line.items) {
    const Item& item = e.item();
    if (const auto* t = std::get_if<ShapedText>(&item.v)) {
      place(build_text_in(engine, book, *t, p.spans, ratio, extra, runs), e.logical());
    } else if (const auto* a = std::get_if<Absolute>(&item.v)) {
      offset += a->amount;
    } else if (const auto* f = std::get_if<Fractional>(&item.v)) {
      const Abs share = library::share(f->fraction, library::Fr{fr_total}, remaining);
      if (f->box == nullptr) {
        offset += share;
      } else {
        auto frame = layout_box(*f->box, engine, f->locator, f->styles, Size{share, region_height});
        if (!frame) return std::unexpected(std::move(frame.error()));
        place(std::move(*frame), e.logical());
      }
    } else if (const auto* fr = std::get_if<Frame>(&item.v)) {
      place(*fr, e.logical());
    } else if (const auto* tag = std::get_if<Tagged>(&item.v)) {
      placed.push_back(Placed{Frame(), offset, e.logical(), tag->tag});
    }
  }
  if (fr_total != 0) remaining = Abs::zero();

  Frame out = Frame::soft(Size{width, Abs::raw(finite((top + bottom).to_raw()))});
  out.set_baseline(top);
  // With line numbering, each line carries its own marker, located apart from its
  // neighbours' equal ones, so the numbers find their lines again.
  if (config.numbering_marker) {
    Content marker = *config.numbering_marker;
    const utils::Hash128 key =
        config.numbering_marker_key ? *config.numbering_marker_key : marker.hash128();
    const library::Location loc = split.next_location(engine, key, marker.span());
    marker.set_location(loc);
    library::TagItem start_tag;
    start_tag.kind = library::TagItem::Kind::Start;
    start_tag.location = loc;
    start_tag.key = key;
    start_tag.element = std::move(marker);
    start_tag.indexed = true;
    library::TagItem end_tag;
    end_tag.kind = library::TagItem::Kind::End;
    end_tag.location = loc;
    end_tag.key = key;
    end_tag.indexed = true;
    out.push(Point{Abs::zero(), top}, FrameItem{std::move(start_tag)});
    out.push(Point{Abs::zero(), top}, FrameItem{std::move(end_tag)});
  }
  // Left-to-right lines are placed in logical order already; only reordered ones sort.
  const auto logical_less = [](const Placed& a, const Placed& b) { return a.logical < b.logical; };
  if (!std::is_sorted(placed.begin(), placed.end(), logical_less))
    std::stable_sort(placed.begin(), placed.end(), logical_less);
  Abs align;
  if (config.align == FixedAlign::Center)
    align = remaining * 0.5;
  else if (config.align == FixedAlign::Right)
    align = remaining;
  align = Abs::raw(finite(align.to_raw()));
  // A line of many pieces (a long run of tags and short texts) would otherwise regrow its
  // list by doubling, copying every item each time and faulting in fresh pages.
  // A line of one frame takes that frame's own list instead.
  if (placed.size() > 1 || (placed.size() == 1 && placed[0].tag != nullptr)) {
    std::size_t n = 0;
    for (const Placed& pl : placed) {
      // What the loop below pushes: small soft frames and short tag lists dissolve, and
      // so does anything put into a line still empty.
      const std::size_t k = pl.tag != nullptr ? 1 : pl.frame.item_count();
      const bool dissolves =
          pl.tag != nullptr || pl.frame.hardness() == library::FrameHardness::Soft;
      n += dissolves && (k <= 5 || n == 0) ? k : 1;
    }
    // Short lines too: every paragraph's lines stay cached, and a line of three pieces
    // grown by doubling holds room for four.
    if (n > 1) out.reserve(n);
  }
  for (Placed& pl : placed) {
    if (pl.tag != nullptr) {
      // What an empty soft frame holding the tags would leave once inlined; a frame
      // holding more than a few is kept as a group.
      const Point at{pl.x + align, top};
      if (auto lone = lone_tag(*pl.tag)) {
        out.push(at, FrameItem{std::move(*lone)});
        continue;
      }
      std::vector<library::TagItem> tags = tags_within(*pl.tag);
      if (tags.size() <= 5 || out.is_empty()) {
        for (library::TagItem& ti : tags) out.push(at, FrameItem{std::move(ti)});
      } else {
        Frame holder = Frame::soft(Size{});
        for (library::TagItem& ti : tags) holder.push(Point{}, FrameItem{std::move(ti)});
        out.push_frame(at, std::move(holder));
      }
      continue;
    }
    const Abs y = top - pl.frame.baseline().value_or(pl.frame.height());
    out.push_frame(Point{pl.x + align, y}, std::move(pl.frame));
  }
  return out;
}

library::SourceResult<std::vector<Frame>> finalize(library::Engine& engine, const Preparation& p,
                                                   const std::vector<Line>& lines, Size region,
                                                   bool expand, const library::Locator& locator) {
  const timing::TimingScope scope("finalize");
  const InlineConfig& config = *p.config;
  Abs width;
  const bool finite_width = region.x.is_finite();
  bool has_fr = false;
  for (const Line& l : lines)
    for (const LineEntry& e : l.items)
      if (const auto* f = std::get_if<Fractional>(&e.item().v); f && f->fraction.v != 0)
        has_fr = true;
  if (finite_width && (expand || has_fr)) {
    width = region.x;
  } else {
    Abs widest;
    for (const Line& l : lines) widest = widest.max(l.width);
    width = region.x.min(Abs::raw(finite((widest + config.hanging_indent).to_raw())));
  }
  std::vector<Frame> out;
  out.reserve(lines.size());
  library::SplitLocator split(locator);
  for (const Line& l : lines) {
    auto f = commit(engine, p, l, width, region.y, split);
    if (!f) return std::unexpected(std::move(f.error()));
    out.push_back(std::move(*f));
  }
  return out;
}

}  // namespace morvane::layout::par
