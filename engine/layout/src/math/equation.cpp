/*
 * Lays out a math equation either as a block, which gives one frame per piece, or inline, which
 * gives items for a paragraph line. Both paths pick a font, warn when it is not made for math,
 * resolve the element under the font's script scale, and lay the result out through a MathContext.
 * The block path then splits rows over the regions and sets the equation number beside the pieces,
 * while the inline path fits frame heights to the text's edges. Chosen fonts are reused under the
 * hash of the styles, so the hash passed around has to belong to the same chain.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "context.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/layout/math.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/layout/dir.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/library/math/ir/resolve.hpp"
#include "morvane/library/text/book.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/world.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/timing/timing.hpp"
#include "run.hpp"

namespace morvane::layout::math {

namespace {

using library::EquationElem;
using library::ResolvedAlignment;

// What one equation's layout works from. Both entry points hold it as a local until they return,
// because the chain is made from `scale` and `root` is resolved with `arenas`. `root` is empty
// until prepare succeeds.
struct Prepared {
  library::text::FontInstance font;
  library::Styles scale;
  library::Arenas arenas;
  std::optional<ir::MathItem> root;
};

// Warns about the font, chains its script scale in front of `styles` into `chain` and
// resolves the equation under it.
SourceResult<void> prepare(Prepared& p, const library::Content& elem, library::Engine& engine,
                           const library::Locator& locator, const StyleChain& styles,
                           StyleChain& chain) {
  warn_non_math_font(p.font.font().info(), engine, elem.span());
  chain = styles.chain(p.scale);
  auto root = ir::resolve_equation(elem, engine, locator, p.arenas, chain);
  if (!root) return std::unexpected(std::move(root.error()));
  p.root.emplace(std::move(*root));
  return {};
}

// Gives null for a root that is no component or is a component of another kind, so callers treat
// null as the single-row case. The pointer leads into `root` and is good only as long as that is.
const ir::MultilineItem* multiline_of(const ir::MathItem& root) {
  const ir::Component* c = root.component();
  if (c == nullptr || c->index() != ir::KindIndex::Multiline) return nullptr;
  return &std::get<ir::MultilineItem>(c->kind);
}

// Rows go to regions whole; a piece takes a row it cannot hold only when nothing better
// can come, so every pass over the regions makes progress.
std::vector<MathRunFrameBuilder> distribute(MathRunFrameBuilder whole,
                                            const library::Regions& given) {
  std::vector<MathRunFrameBuilder> out;
  library::Regions regions = given;
  auto& rows = whole.frames;
  std::size_t i = 0;
  while (i < rows.size()) {
    MathRunFrameBuilder piece;
    piece.size.x = whole.size.x;
    // Rows keep their spacing but are counted from the piece's first row. With rows 10 high at 0,
    // 20 and 40 and a region 35 high, the bottoms are 10, 30 and 50, so the third row starts the
    // next piece at 0.
    const Abs y0 = rows[i].second.y;
    while (i < rows.size()) {
      const Abs y = rows[i].second.y - y0;
      const Abs bottom = y + rows[i].first.height();
      if (!regions.size.y.fits(bottom)) {
        // An overflowing row ends the piece if moving on may help, or if the piece already has
        // rows and another region follows. Otherwise the row is taken although it overflows. A
        // first row that breaks here leaves an empty piece behind for its region.
        const bool last = regions.later_heights.empty() && !regions.final_height;
        if (regions.may_progress() || !(last || piece.frames.empty())) break;
      }
      piece.size.y = std::max(piece.size.y, bottom);
      piece.frames.push_back({std::move(rows[i].first), Point{rows[i].second.x, y}});
      ++i;
    }
    out.push_back(std::move(piece));
    regions.next();
  }
  // An equation without rows still gives one piece, so the caller has a frame to put out and to
  // number.
  if (out.empty()) out.emplace_back();
  return out;
}

struct NumberSide {
  bool left = false;
  library::VAlignment v = library::VAlignment::Horizon;
};

// Reduces the number's alignment to a physical side. A purely vertical alignment falls back to the
// end side, and a purely horizontal one keeps the vertical default, Horizon. Start and End follow
// the text direction: End gives the right in left-to-right text and the left otherwise.
NumberSide number_side(const EquationElem& eq, const StyleChain& styles, library::Dir dir) {
  const auto align = eq.get_number_align(styles);
  NumberSide side;
  using K = library::Alignment::Kind;
  const library::OuterHAlignment h = align.kind == K::V ? library::OuterHAlignment::End : align.h;
  if (align.kind != K::H) side.v = align.v;
  const bool ltr = dir.is_positive();
  side.left = h == library::OuterHAlignment::Left ||
              (h == library::OuterHAlignment::Start && ltr) ||
              (h == library::OuterHAlignment::End && !ltr);
  return side;
}

// Builds one piece into a frame with the number beside it. The number shares a baseline with the
// first or last row, or is centred on the height when several rows are aligned to Horizon.
// `full_number` is the number's width plus its gap.
Frame numbered(MathRunFrameBuilder b, const Frame& number, Abs full_number, const NumberSide& side,
               ResolvedAlignment ax, Abs region_width) {
  const std::size_t r = b.frames.size();
  // The outer rows are measured here because build consumes `b` further down. Without rows the
  // baselines stay at zero and the builder's own height stands in for the last row's.
  Abs y0, a0, yl, al, hl = b.size.y;
  if (r > 0) {
    const auto& [first, fp] = b.frames.front();
    const auto& [last, lp] = b.frames.back();
    y0 = fp.y;
    a0 = first.baseline().value_or(first.height());
    yl = lp.y;
    al = last.baseline().value_or(last.height());
    hl = last.height();
  }
  const Abs na = number.baseline().value_or(number.height());
  const Abs nd = number.height() - na;
  Frame f = std::move(b).build(true);
  const Abs fw = f.width(), fh = f.height();
  // In an unbounded region, room for the number is left on both sides, so that a centred equation
  // stays centred: a width of 100 with a full number of 20 gives 140.
  const Abs width = region_width.is_finite() ? region_width : full_number * 2.0 + fw;
  Abs shift;
  const library::Axes<ResolvedAlignment> h_center{ax, ResolvedAlignment::Center};
  if (side.v == library::VAlignment::Horizon && r > 1) {
    f.resize(Size{width, std::max(fh, number.height())}, h_center);
  } else {
    // Room above for a number that rises higher over its baseline than the first row does. With na
    // 12 and a0 8 the frame grows by 4 at the top, and a first row at 0 puts the number at 0 + 4 +
    // 8 - 12 = 0.
    Abs top = std::max(Abs::zero(), na - a0);
    // With two or more rows, a bottom number stands at the last row and a top one at the first, so
    // the opposite edge needs no extra room.
    if (side.v == library::VAlignment::Bottom && r >= 2) top = Abs::zero();
    Abs bottom = std::max(Abs::zero(), nd - (hl - al));
    if (side.v == library::VAlignment::Top && r >= 2) bottom = Abs::zero();
    f.resize(Size{width, fh + top + bottom}, {ax, ResolvedAlignment::Start});
    f.translate(Point{Abs::zero(), top});
    shift = top;
  }
  // Content that is flush with the number's side is moved inwards by the number and its gap.
  // Centred content stays where the resize put it.
  if (ax == ResolvedAlignment::Start && side.left) f.translate(Point{full_number, Abs::zero()});
  if (ax == ResolvedAlignment::End && !side.left)
    f.translate(Point{Abs::zero() - full_number, Abs::zero()});
  const Abs x = side.left ? Abs::zero() : f.width() - number.width();
  Abs y;
  // `shift` is the room added above, which moved the rows down, so it has to be part of both
  // baseline sums.
  if (side.v == library::VAlignment::Top || (side.v == library::VAlignment::Horizon && r <= 1))
    y = y0 + shift + a0 - na;
  else if (side.v == library::VAlignment::Bottom)
    y = yl + shift + al - na;
  else
    y = (f.height() - number.height()) * 0.5;
  f.push_frame(Point{x, y}, number);
  return f;
}

}  // namespace

namespace {

// The first math family of the chain the world has a font of; none when no family has one.
std::optional<library::text::FontInstance> select_font(const memo::Tracked<library::World>& world,
                                                       const StyleChain& styles) {
  const auto variant = library::text::variant(styles);
  const Abs size = library::text::text_size(styles);
  const auto variations = library::TextElem::get_variations(styles);
  const library::text::FontBook& book = library::world_book(world);
  for (const auto& family : library::math::families(styles)) {
    if (family.coverage()) continue;  // a family limited to some characters never sets math
    const auto index = book.select(family.as_str(), variant);
    if (!index) continue;
    // An index from the book is not enough: when the world gives no font for it, the search goes
    // on with the next family.
    if (auto font = library::world_font(world, *index))
      return font->instantiate(variant, variations, size);
  }
  return std::nullopt;
}

}  // namespace

// For callers that have no hash of the chain at hand. The layout functions below compute it once
// and use the other overload, as they need it for the context too.
SourceResult<library::text::FontInstance> get_font(library::Engine& engine,
                                                   const StyleChain& styles, Span span) {
  return get_font(engine, styles, styles.hash128(), span);
}

// `styles_hash` must be the hash of `styles`, since both stores are looked up by it and the chain
// itself is read only when the selection has to run.
SourceResult<library::text::FontInstance> get_font(library::Engine& engine,
                                                   const StyleChain& styles,
                                                   const utils::Hash128& styles_hash, Span span) {
  // Every equation of a paragraph asks under an equal chain: the choice is made once.
  static auto& cache = memo::Cache<std::optional<library::text::FontInstance>,
                                   memo::Tracked<library::World>>::make();
  // A null pointer means nothing is kept for this world and hash. A pointer to an empty optional
  // means an earlier search found no font, and it leads to the error without searching again.
  if (const auto* kept = kept_font(engine.world, styles_hash)) {
    if (*kept) return **kept;
  } else {
    auto font = memo::memoize(
        cache, styles_hash, [&](memo::Tracked<library::World> w) { return select_font(w, styles); },
        engine.world);
    keep_font(engine.world, styles_hash, font);
    if (font) return std::move(*font);
  }
  // The error is made outside the memoized call, so it carries the span of the equation asking
  // now, even when the failed search was an earlier one's.
  return std::unexpected(
      library::Diagnostics({library::SourceDiagnostic::error(span, "no font could be found")}));
}

// Only adds a warning to the engine's sink; layout goes on with the font as it is.
void warn_non_math_font(const library::text::FontInfo& info, library::Engine& engine, Span span) {
  if (info.flags.has(library::text::FaceFlags::kMath)) return;
  engine.sink_warn(library::SourceDiagnostic::warning(span, "current font is not designed for math")
                       .with_hint("rendering may be poor"));
}

// Resolves and lays out the equation once as a whole, then cuts it into pieces and numbers them.
// Any failing step ends it with that step's diagnostics, and no partial fragment is returned.
SourceResult<library::Fragment> layout_equation_block(const library::Content& elem,
                                                      library::Engine& engine,
                                                      const library::Locator& locator,
                                                      const StyleChain& styles,
                                                      const library::Regions& regions) {
  const timing::TimingScope scope("layout_equation_block", elem.span().into_raw());
  const auto& eq = elem.elem_data<EquationElem>();
  const utils::Hash128 styles_hash = styles.hash128();
  auto font = get_font(engine, styles, styles_hash, elem.span());
  if (!font) return std::unexpected(std::move(font.error()));
  Prepared p{*font, script_scale_of(*font), {}, std::nullopt};
  StyleChain chain;
  if (auto r = prepare(p, elem, engine, locator, styles, chain); !r)
    return std::unexpected(std::move(r.error()));
  MathContext ctx{
      engine, {p.font},
      {},     library::Region{Size{regions.size.x, regions.full_height}, {false, false}},
      {},     {},
      {},     {&styles, styles_hash}};

  MathRunFrameBuilder whole;
  // Both cases end as rows in one builder, so splitting and numbering need no second form. A
  // single-line equation becomes one row at the origin with the size of its frame.
  if (const auto* m = multiline_of(*p.root)) {
    auto built = layout_multiline(*m, ctx, p.root->component()->styles);
    if (!built) return std::unexpected(std::move(built.error()));
    whole = std::move(*built);
  } else {
    auto frags = ctx.layout_into_fragments(*p.root, chain);
    if (!frags) return std::unexpected(std::move(frags.error()));
    Frame frame = into_frame(std::move(*frags));
    whole.size = frame.size();
    whole.frames.push_back({std::move(frame), Point{}});
  }
  std::vector<MathRunFrameBuilder> pieces;
  // An unbreakable equation stays one piece, however little height the region has.
  if (!library::BlockElem{}.get_breakable(chain))
    pieces.push_back(std::move(whole));
  else
    pieces = distribute(std::move(whole), regions);

  library::Fragment out;
  const auto numbering = eq.get_numbering(chain);
  if (!numbering) {
    for (auto& b : pieces) out.frames.push_back(std::move(b).build(true));
    return out;
  }
  const auto location = elem.location();
  // The counter is displayed at the element's location, so a numbered equation without one cannot
  // go on. An unnumbered equation has returned by now and needs none.
  if (!location) library::throw_internal("a numbered equation is laid out unlocated");
  library::CounterKey key;
  key.kind = library::CounterKey::Kind::Selector;
  key.selector = library::Selector::elem(EquationElem::elem());
  auto number = library::Counter{std::move(key)}.display_at(engine, *location, chain, *numbering,
                                                            elem.span());
  if (!number) return std::unexpected(std::move(number.error()));
  // A number that has no source position of its own takes the equation's. This has to precede
  // layout_frame, which gets the content with its span.
  if (number->span().is_detached()) number->set_span(elem.span());
  library::SplitLocator split(locator);
  auto number_frame =
      layout_frame(engine, *number, split.next(elem.span()), chain,
                   library::Region{Size{regions.size.x, regions.full_height}, {false, false}});
  if (!number_frame) return std::unexpected(std::move(number_frame.error()));
  // Half an em separates number and equation: at a text size of 10, a number 15 wide takes up 20.
  const Abs full_number =
      number_frame->width() + library::text::resolve_em(library::Em(0.5), chain);
  const NumberSide side = number_side(eq, chain, library::text::text_dir(chain));
  const ResolvedAlignment ax =
      library::resolve(library::AlignElem{}.get_alignment(chain), library::text::text_dir(chain)).x;
  const std::size_t n = pieces.size();
  for (auto& b : pieces) {
    // A piece left empty because its region could not hold the next row gets no number. An
    // equation that is one empty piece still gets its number.
    if (b.frames.empty() && n > 1) {
      out.frames.push_back(std::move(b).build(true));
      continue;
    }
    // The one number frame serves each piece that has rows, so an equation broken over two regions
    // shows the same number in both.
    out.frames.push_back(
        numbered(std::move(b), *number_frame, full_number, side, ax, regions.size.x));
  }
  return out;
}

// Gives the paragraph at least one item on success, even for an empty equation. A multiline
// equation becomes one frame, while others may give several items.
SourceResult<std::vector<library::InlineItem>> layout_equation_inline(
    const library::Content& elem, library::Engine& engine, const library::Locator& locator,
    const StyleChain& styles, library::Size region) {
  const timing::TimingScope scope("layout_equation_inline", elem.span().into_raw());
  const utils::Hash128 styles_hash = styles.hash128();
  auto font = get_font(engine, styles, styles_hash, elem.span());
  if (!font) return std::unexpected(std::move(font.error()));
  // Has to come before `font` is moved into Prepared, as the scale is read from it.
  library::Styles scale = script_scale_of(*font);
  Prepared p{std::move(*font), std::move(scale), {}, std::nullopt};
  StyleChain chain;
  if (auto r = prepare(p, elem, engine, locator, styles, chain); !r)
    return std::unexpected(std::move(r.error()));
  MathContext ctx{engine, {}, {}, library::Region{region, {false, false}},
                  {},     {}, {}, {&styles, styles_hash}};
  // Every thread's equations hold the one face: the instance moves on, as each copy
  // (an initializer list makes two) would touch the face's shared count.
  ctx.fonts.push_back(std::move(p.font));
  // The list of fragments ends empty, and its buffer goes on to the thread's next
  // equation, which spares an allocation each; a nested equation finds none and makes
  // its own, and a buffer grown large is let go.
  thread_local Fragments spare;
  constexpr std::size_t kKept = 64;
  ctx.fragments = std::exchange(spare, Fragments());
  // Room for a short equation's fragments, which then never move while the list grows.
  ctx.fragments.reserve(16);

  std::vector<library::InlineItem> items;
  if (multiline_of(*p.root) != nullptr) {
    auto one = ctx.layout_into_fragment(*p.root, chain);
    if (!one) return std::unexpected(std::move(one.error()));
    items.push_back(library::InlineItem{std::move(*one).into_frame()});
  } else {
    auto frags = ctx.layout_into_fragments(*p.root, chain);
    if (!frags) return std::unexpected(std::move(frags.error()));
    items = into_par_items(*frags);
    frags->clear();
    // The buffer is kept only if it is small and the slot is still empty; a nested equation may
    // have filled it meanwhile. The error returns above simply drop the buffer.
    if (frags->capacity() <= kKept && spare.capacity() == 0) spare = std::move(*frags);
    if (items.empty()) items.push_back(library::InlineItem{Frame::soft(Size{})});
  }
  // The line sees the equation between the text's edges, unless it reaches well beyond.
  // The leading's em part resolves against the size the edges read, found once.
  const Abs size = library::text::text_size(chain);
  const Abs leading = library::resolve(library::ParElem{}.get_leading(chain), [&] { return size; });
  const auto top_edge = library::TextElem::get_top_edge(chain);
  const auto bottom_edge = library::TextElem::get_bottom_edge(chain);
  for (auto& item : items) {
    auto* frame = std::get_if<Frame>(&item.v);
    if (frame == nullptr) continue;
    library::text::EdgeBoundsSource bounds;
    bounds.v = library::text::EdgeBoundsSource::FrameExtent{frame->height(), frame->baseline()};
    const auto [top, bottom] = ctx.font().edges(top_edge, bottom_edge, size, bounds);
    const Abs ascent = frame->baseline().value_or(frame->height());
    const Abs descent = frame->height() - ascent;
    // Overshoot of up to 0.7 of the leading is hidden from the line. With a top edge of 7, a
    // leading of 10 and an ascent of 12, the line sees max(7, 12 - 7) = 7. An ascent of 20 leaves
    // 13. A small ascent of 5 is raised to 7.
    const Abs new_ascent = std::max(top, ascent - leading * 0.7);
    const Abs new_descent = std::max(bottom, descent - leading * 0.7);
    // Moves the content by the change in ascent before the resize, which holds the start edges and
    // so leaves the content where this put it.
    frame->translate(Point{Abs::zero(), new_ascent - ascent});
    frame->resize(Size{frame->width(), new_ascent + new_descent},
                  {ResolvedAlignment::Start, ResolvedAlignment::Start});
  }
  return items;
}

}  // namespace morvane::layout::math
