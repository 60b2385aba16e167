/*
 * Turns the items of one equation into a flat list of fragments. layout_into_fragments picks the
 * style chain and font for an item, layout_realized makes room on the stack, realized adds the
 * spacing around it and layout_component hands it to the layout of its kind, which may come back
 * here for its parts. All of them push onto the same `fragments` list, which works like a stack: a
 * call notes where the list ended when it began and takes off only what lies beyond. The font list
 * works the same way, and its last entry is the font in use, so one must be there before an item
 * is laid out.
 */
#include "context.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include "morvane/layout/layout.hpp"
#include "morvane/layout/math.hpp"
#include "morvane/layout/par.hpp"
#include "morvane/parallel/stack.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/style.hpp"
#include "run.hpp"

namespace morvane::layout::math {

namespace {

using ir::KindIndex;

// NaN and infinity become zero here, so one bad measure does not spread into the sizes and
// positions computed from it.
Abs finite(double v) { return std::isfinite(v) ? Abs::raw(v) : Abs::zero(); }

// The amount scales with the text size of `styles`: 0.25 em at a size of 12 is a space of 3.
SpaceFragment em_space(library::Em amount, const StyleChain& styles) {
  return SpaceFragment{finite(amount.get() * library::text::text_size(styles).to_raw())};
}

// Only the font setting is compared. A chain that changes the size or colour but not the font
// counts as the same, and no font is looked up for it.
bool same_fonts(const StyleChain& a, const StyleChain& b) {
  return library::TextElem::get_font(a) == library::TextElem::get_font(b);
}

// The ratio comes from the font in use, the size from `styles`, so the two should belong to the
// same item.
Abs axis_height(const MathContext& ctx, const StyleChain& styles) {
  return finite(ctx.font().math().axis_height.get() * library::text::text_size(styles).to_raw());
}

SourceResult<void> layout_box(const ir::BoxItem& box, MathContext& ctx, const StyleChain& styles,
                              MathSize size, std::optional<MathClass> cls) {
  auto frame = par::layout_box(*box.elem, ctx.engine, box.locator, styles, ctx.region.size);
  if (!frame) return std::unexpected(std::move(frame.error()));
  ctx.push(FrameFragment::make(size, cls, styles, std::move(*frame)));
  return {};
}

SourceResult<void> layout_external(const ir::ExternalItem& ext, MathContext& ctx,
                                   const StyleChain& styles, MathSize size,
                                   std::optional<MathClass> cls) {
  auto frame = layout_frame(ctx.engine, *ext.content, ext.locator, styles, ctx.region);
  if (!frame) return std::unexpected(std::move(frame.error()));
  // Content without a baseline is centred on the math axis. With a height of 20 and an axis height
  // of 3 the baseline lies 13 from the top, so the middle, at 10, is 3 above it. Content that
  // brings a baseline keeps it.
  if (!frame->baseline())
    frame->set_baseline(finite(frame->height().to_raw() / 2 + axis_height(ctx, styles).to_raw()));
  ctx.push(FrameFragment::make(size, cls, styles, std::move(*frame)));
  return {};
}

// Pushes no fragment, so the item takes no room beyond the spacing that realized puts around it.
void layout_mathml(Span span, library::Engine& engine) {
  engine.sink_warn(
      library::SourceDiagnostic::warning(span, "MathML element was ignored during paged export"));
}

// A plain switch on the kind. Each layout pushes its own result into the context, so what comes
// back is only success or an error.
SourceResult<void> layout_component(const ir::Component& c, MathContext& ctx,
                                    const StyleChain& styles) {
  const ir::MathProperties& p = c.props;
  switch (c.index()) {
    case KindIndex::Group:  // laid out by the dispatch itself
      return {};
    case KindIndex::Multiline: {
      const auto& m = std::get<ir::MultilineItem>(c.kind);
      auto built = layout_multiline(m, ctx, styles);
      if (!built) return std::unexpected(std::move(built.error()));
      Frame frame = std::move(*built).build(false);
      // Centred lines follow the axis rule of layout_external, but here the baseline is replaced
      // even if the built frame has one.
      if (m.centered)
        frame.set_baseline(finite(frame.height().to_raw() / 2 + axis_height(ctx, styles).to_raw()));
      ctx.push(FrameFragment::make(p.size, p.class_, styles, std::move(frame)));
      return {};
    }
    case KindIndex::Text:
      return layout_text(std::get<ir::TextKind>(c.kind), ctx, styles, p);
    case KindIndex::Number:
      layout_number(std::get<ir::NumberKind>(c.kind), ctx, styles, p);
      return {};
    case KindIndex::Glyph:
      // The addresses are compared, not the contents: it is true only when `styles` is the very
      // object the component holds. When layout_into_fragments has chained a script scale in
      // front, `styles` is a temporary chain, which must not enter the context's lookups by
      // pointer.
      layout_glyph(std::get<ir::GlyphItem>(c.kind), ctx, styles, p, &styles == &c.styles);
      return {};
    case KindIndex::Box:
      return layout_box(std::get<ir::BoxItem>(c.kind), ctx, styles, p.size, p.class_);
    case KindIndex::Mathml:
      layout_mathml(p.span, ctx.engine);
      return {};
    case KindIndex::External:
      return layout_external(std::get<ir::ExternalItem>(c.kind), ctx, styles, p.size, p.class_);
    case KindIndex::Fenced:
      return layout_fenced(*std::get<ir::Part<ir::FencedItem>>(c.kind), ctx, styles, p);
    case KindIndex::Scripts:
      return layout_scripts(*std::get<ir::Part<ir::ScriptsItem>>(c.kind), ctx, styles, p);
    case KindIndex::Primes:
      layout_primes(std::get<ir::PrimesKind>(c.kind), ctx, styles, p);
      return {};
    case KindIndex::Fraction:
      return layout_fraction(*std::get<ir::Part<ir::FractionItem>>(c.kind), ctx, styles, p);
    case KindIndex::SkewedFraction:
      return layout_skewed_fraction(*std::get<ir::Part<ir::SkewedFractionItem>>(c.kind), ctx,
                                    styles, p);
    case KindIndex::Radical:
      return layout_radical(*std::get<ir::Part<ir::RadicalItem>>(c.kind), ctx, styles, p);
    case KindIndex::Line:
      return layout_line(*std::get<ir::Part<ir::LineItem>>(c.kind), ctx, styles, p);
    case KindIndex::Accent:
      return layout_accent(*std::get<ir::Part<ir::AccentItem>>(c.kind), ctx, styles, p);
    case KindIndex::Table:
      return layout_table(*std::get<ir::Part<ir::TableItem>>(c.kind), ctx, styles, p);
    case KindIndex::Cancel:
      return layout_cancel(*std::get<ir::Part<ir::CancelItem>>(c.kind), ctx, styles, p);
  }
  return {};
}

}  // namespace

library::Styles script_scale_of(const library::text::FontInstance& font) {
  const auto& m = font.math();
  const library::math::ScriptScale scale{m.script_percent_scale_down,
                                         m.script_script_percent_scale_down};
  // Every equation of a document asks with the same face: the list made for the last
  // scale a thread saw is shared again.
  thread_local std::optional<std::pair<library::math::ScriptScale, library::Styles>> last;
  // The list is rebuilt only when the scale differs from the last one on this thread. Since the
  // slot is thread local, no lock is needed, and since the result is returned by value, a later
  // rebuild does not change what a caller holds.
  if (!last || last->first != scale)
    last.emplace(scale, library::Styles(library::EquationElem::style_script_scale(scale)));
  return last->second;
}

namespace {

SourceResult<void> realized(const ir::MathItem& item, MathContext& ctx, const StyleChain& styles);

}  // namespace

// Constructs nest as deep as the source does: deep nesting goes on on fresh stack
// segments. A level may be the first to shape with a font, and HarfBuzz then checks the
// font's tables recursively, on the same stack: each level keeps room for that.
SourceResult<void> layout_realized(const ir::MathItem& item, MathContext& ctx,
                                   const StyleChain& styles) {
  constexpr std::size_t kShapingStack = 512 * 1024;
  return parallel::grow([&] { return realized(item, ctx, styles); }, kShapingStack);
}

namespace {

SourceResult<void> realized(const ir::MathItem& item, MathContext& ctx, const StyleChain& styles) {
  if (const auto* s = std::get_if<ir::SpacingItem>(&item.v)) {
    const double w = s->width().to_raw();
    ctx.push(MathFragment{SpaceFragment{std::isnan(w) ? Abs::zero() : Abs::raw(w)}});
    return {};
  }
  if (std::holds_alternative<ir::SpaceItem>(item.v)) {
    ctx.push(MathFragment{em_space(ctx.font().math().space_width, styles)});
    return {};
  }
  if (const auto* t = std::get_if<ir::TagItem>(&item.v)) {
    ctx.push(MathFragment{TagFragment{t->tag}});
    return {};
  }
  // The three other kinds have returned above, so the item can only be a component here.
  const ir::Component& c = std::get<ir::Component>(item.v);
  const ir::MathProperties& p = c.props;
  const auto space = [&](library::Em amount) {
    // The remembered size is found by pointers into the chain, so it may be used only for the
    // chain the component holds. A temporary chain computes its size directly.
    if (&styles != &c.styles) return em_space(amount, styles);
    return SpaceFragment{finite(amount.get() * ctx.item_text_size(styles).to_raw())};
  };
  // A zero amount pushes nothing, so no empty fragment stands between the neighbours. The space
  // goes in before the item because the order of the list is the order on the line.
  if (p.lspace && !p.skip_lspace && p.lspace->get() != 0) ctx.push(MathFragment{space(*p.lspace)});
  if (c.index() == KindIndex::Group) {
    // Passing the same item on does not loop: layout_into_fragments opens a group and lays out its
    // children, not the group itself. The result is then one frame, so the group acts as a single
    // fragment towards its neighbours.
    auto inner = ctx.layout_into_fragment(item, styles);
    if (!inner) return std::unexpected(std::move(inner.error()));
    const Abs italics = inner->italics();
    const auto accent = inner->accent();
    FrameFragment f = FrameFragment::make(p.size, p.class_, styles, std::move(*inner).into_frame());
    f.italics = italics;
    f.accent = accent;
    ctx.push(std::move(f));
  } else if (auto r = layout_component(c, ctx, styles); !r) {
    // The left space may already be in the list at this point. It is not removed here, since
    // layout_into_fragments cuts the list back when it sees the error.
    return r;
  }
  if (p.rspace && p.rspace->get() != 0) ctx.push(MathFragment{space(*p.rspace)});
  return {};
}

}  // namespace

// Looks for the same head, length and tail by address, without reading the styles. The reference
// returned points into `chain_hashes` and may be invalid after the next call, which can replace an
// entry or move the list.
const utils::Hash128& MathContext::item_chain_hash(const StyleChain& item_chain) {
  const auto head = item_chain.head();
  for (const ChainHash& known : chain_hashes)
    if (known.head == head.data() && known.length == head.size() && known.tail == item_chain.tail())
      return known.hash;
  // An equation holds few distinct chains; a hostile one with many is hashed each time
  // past the first few.
  constexpr std::size_t kKept = 16;
  // When full, the last slot is reused: the 17th distinct chain takes the place of the 16th, and
  // the first 15 stay.
  if (chain_hashes.size() == kKept) chain_hashes.pop_back();
  chain_hashes.push_back(
      ChainHash{head.data(), head.size(), item_chain.tail(), hash_item_chain(item_chain)});
  return chain_hashes.back().hash;
}

// Link by link as the chain hashes itself; where the known chain begins, a marker no
// link's length can be and its hash end the input instead of its links.
utils::Hash128 MathContext::hash_item_chain(const StyleChain& item_chain) const {
  utils::StableHasher h;
  for (const StyleChain* link = &item_chain; link != nullptr; link = link->tail()) {
    // Without a known chain this test never holds, because `link` is not null inside the loop, and
    // the links are hashed to the end.
    if (link == known_chain.chain) {
      h.write_usize(~std::uint64_t{0});
      h.write_u128(known_chain.hash);
      break;
    }
    h.write_usize(link->head_size());
    for (const library::Style& s : link->head()) h.write_u128(s.hash128());
    // Says whether another link follows. One link of two styles above the known chain is written
    // as 2, the two style hashes, 1, the marker and the known hash.
    h.write_usize(link->tail() ? 1 : 0);
  }
  return h.finish128();
}

Abs MathContext::item_text_size(const StyleChain& item_chain) {
  const auto head = item_chain.head();
  // Only one chain is remembered, so asking for another replaces it and the next question about
  // the first computes its size again.
  if (chain_size && chain_size->head == head.data() && chain_size->length == head.size() &&
      chain_size->tail == item_chain.tail())
    return chain_size->size;
  chain_size =
      ChainSize{head.data(), head.size(), item_chain.tail(), library::text::text_size(item_chain)};
  return chain_size->size;
}

SourceResult<Fragments> MathContext::layout_into_fragments(const ir::MathItem& item,
                                                           const StyleChain& given) {
  const ir::Component* comp = item.component();
  // A component is laid out under the chain it holds itself; `given` counts only for items without
  // one, such as spaces and tags.
  const StyleChain& outer = comp ? comp->styles : given;
  const std::size_t start = fragments.size();
  const auto one = [&](const ir::MathItem& child) -> SourceResult<void> {
    const ir::Component* cc = child.component();
    const StyleChain& chain = cc ? cc->styles : outer;
    // With the font unchanged, the chain is passed on by reference, so realized can still
    // recognise it as the component's own.
    if (chain.same(outer) || same_fonts(chain, outer)) return layout_realized(child, *this, chain);
    // A part of the equation in another font: that font and its script scale, for it only.
    auto font = get_font(engine, chain, cc ? cc->props.span : Span::detached());
    if (!font) return std::unexpected(std::move(font.error()));
    const library::Styles scale = script_scale_of(*font);
    // The new font is on the list only while this child is laid out. It is taken off before the
    // result is looked at, so an error leaves the list as it was too.
    fonts.push_back(std::move(*font));
    auto r = layout_realized(child, *this, chain.chain(scale));
    fonts.pop_back();
    return r;
  };
  if (comp && comp->index() == KindIndex::Group) {
    for (const ir::MathItem& child : std::get<ir::GroupKind>(comp->kind).items)
      if (auto r = one(child); !r) {
        // Drops what the earlier children pushed, so a failed call leaves the caller's fragments
        // exactly as they were.
        fragments.erase(fragments.begin() + static_cast<std::ptrdiff_t>(start), fragments.end());
        return std::unexpected(std::move(r.error()));
      }
  } else if (auto r = one(item); !r) {
    fragments.erase(fragments.begin() + static_cast<std::ptrdiff_t>(start), fragments.end());
    return std::unexpected(std::move(r.error()));
  }
  // The outermost call hands over the whole list instead of moving each fragment.
  if (start == 0) {
    Fragments out = std::move(fragments);
    // A moved-from list is valid but its contents are not specified, so it is emptied explicitly
    // before more is pushed.
    fragments.clear();
    return out;
  }
  // Only this call's part is moved out: with start = 3 and 7 fragments, entries 3 to 6 go to the
  // caller and the list is cut back to 3.
  Fragments out(std::make_move_iterator(fragments.begin() + static_cast<std::ptrdiff_t>(start)),
                std::make_move_iterator(fragments.end()));
  fragments.erase(fragments.begin() + static_cast<std::ptrdiff_t>(start), fragments.end());
  return out;
}

SourceResult<MathFragment> MathContext::layout_into_fragment(const ir::MathItem& item,
                                                             const StyleChain& given) {
  auto list = layout_into_fragments(item, given);
  if (!list) return std::unexpected(std::move(list.error()));
  // A single fragment is returned as it is, with its own class, italics and attachment points.
  // None or several are set into one frame, which has no class.
  if (list->size() == 1) return std::move(list->front());
  const ir::Component* comp = item.component();
  const StyleChain& styles = comp ? comp->styles : given;
  // Fragments without a math size have no say. One sized fragment that is not text-like is enough
  // to make the whole not so, and an empty list counts as text-like.
  bool text_like = true;
  for (const MathFragment& f : *list)
    if (f.has_math_size() && !f.text_like()) text_like = false;
  FrameFragment f = FrameFragment::make(library::EquationElem::get_size(styles), std::nullopt,
                                        styles, into_frame(std::move(*list)));
  f.text_like = text_like;
  return MathFragment{std::move(f)};
}

}  // namespace morvane::layout::math
