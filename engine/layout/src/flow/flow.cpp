// The flow: collection of the realized children into flow children, distribution of
// the children over one column, and composition of a region from its columns and
// insertion areas, with the relayout loops an insertion causes.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <iterator>
#include <memory>
#include <typeinfo>
#include <variant>

#include "ahead.hpp"
#include "flow_internal.hpp"
#include "morvane/layout/containers.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/layout/lines.hpp"
#include "morvane/layout/modifiers.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/footnote.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/introspection/location.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/parallel/pool.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

using library::Axes;
using library::Diagnostics;
using library::Fragment;
using library::FrameItem;
using library::Point;
using library::Regions;
using library::RelAbs;
using library::ResolvedAlignment;
using library::SourceDiagnostic;
using library::Span;
using library::TagItem;

namespace {

std::atomic<ParagraphLayouter> g_paragraphs{nullptr};
std::atomic<InsertionSource> g_insertions{nullptr};

Abs finite_or_zero(Abs a) { return a.is_finite() ? a : Abs::zero(); }

Abs not_nan(Abs a) { return std::isnan(a.to_raw()) ? Abs::zero() : a; }

Diagnostics error_at(Span span, std::string_view message, std::string_view hint = {}) {
  SourceDiagnostic d = SourceDiagnostic::error(span, library::SharedString(message));
  if (!hint.empty()) d.hint(library::SharedString(hint));
  return Diagnostics({std::move(d)});
}

// Whether a breakable block's body is a few inline pieces (defined with the layout ahead).
bool small_body(const Content& elem, const StyleChain& styles);

// The stand-in paragraph: one empty line that carries the paragraph's tags.

}  // namespace

void set_paragraph_layouter(ParagraphLayouter f) { g_paragraphs.store(f); }
void set_insertion_source(InsertionSource source) { g_insertions.store(source); }

Abs text_size(const StyleChain& styles) { return library::text::text_size(styles); }

Abs resolve_length(library::Length l, const StyleChain& styles) {
  return not_nan(library::resolve(l, [&] { return text_size(styles); }));
}

RelAbs resolve_rel(library::Rel r, const StyleChain& styles) {
  return RelAbs{r.rel, resolve_length(r.abs, styles)};
}

Abs relative_to(RelAbs r, Abs whole) {
  const double p = r.rel.v * whole.to_raw();
  const Abs part = std::isfinite(p) ? Abs::raw(p) : Abs::zero();
  return not_nan(part + r.abs);
}

bool text_rtl(const StyleChain& styles) {
  return library::text::text_dir(styles).kind == library::Dir::Kind::Rtl;
}

Axes<ResolvedAlignment> resolve_alignment(library::Alignment a, bool rtl) {
  Axes<ResolvedAlignment> out{ResolvedAlignment::Start, ResolvedAlignment::Start};
  if (auto x = a.x()) out.x = resolve_h(*x, rtl);
  if (auto y = a.y()) out.y = resolve_v(*y);
  return out;
}

ResolvedAlignment resolve_h(library::HAlignment h, bool rtl) {
  using library::HAlignment;
  switch (h) {
    case HAlignment::Start:
      return rtl ? ResolvedAlignment::End : ResolvedAlignment::Start;
    case HAlignment::Left:
      return ResolvedAlignment::Start;
    case HAlignment::Center:
      return ResolvedAlignment::Center;
    case HAlignment::Right:
      return ResolvedAlignment::End;
    case HAlignment::End:
      return rtl ? ResolvedAlignment::Start : ResolvedAlignment::End;
  }
  return ResolvedAlignment::Start;
}

ResolvedAlignment resolve_v(library::VAlignment v) {
  using library::VAlignment;
  switch (v) {
    case VAlignment::Top:
      return ResolvedAlignment::Start;
    case VAlignment::Horizon:
      return ResolvedAlignment::Center;
    case VAlignment::Bottom:
      return ResolvedAlignment::End;
  }
  return ResolvedAlignment::Start;
}

Axes<ResolvedAlignment> styles_alignment(const StyleChain& styles) {
  const library::AlignElem align{};
  return resolve_alignment(align.get_alignment(styles), text_rtl(styles));
}

namespace {

TagItem tag_item(const library::Tag& tag) {
  TagItem item;
  item.kind = tag.kind == library::Tag::Kind::Start ? TagItem::Kind::Start : TagItem::Kind::End;
  item.location = tag.kind == library::Tag::Kind::Start
                      ? tag.element.location().value_or(library::Location{})
                      : tag.location;
  item.key = tag.key;
  if (tag.kind == library::Tag::Kind::Start) item.element = tag.element;
  item.indexed = tag.flags.indexed;
  return item;
}

}  // namespace

std::optional<TagItem> lone_tag(const Content& content) {
  if (!content.is<library::TagElem>()) return std::nullopt;
  return tag_item(content.elem_data<library::TagElem>().tag);
}

std::vector<TagItem> tags_within(const Content& content) {
  std::vector<TagItem> out;
  // A tag has no fields to walk into: the common case, one tag, needs no traversal.
  if (content.is<library::TagElem>()) {
    out.push_back(tag_item(content.elem_data<library::TagElem>().tag));
    return out;
  }
  const std::function<bool(const Content&)> visit = [&](const Content& c) {
    if (!c.is<library::TagElem>()) return false;
    out.push_back(tag_item(c.elem_data<library::TagElem>().tag));
    return false;
  };
  (void)library::traverse(content, visit);
  return out;
}

Abs default_line_number_clearance(const StyleChain& styles) {
  using library::PageElem;
  const auto side =
      PageElem::get_flipped(styles) ? PageElem::get_height(styles) : PageElem::get_width(styles);
  const Abs page = side.is_auto() ? Abs::zero() : resolve_length(side.custom_value(), styles);
  Abs want = not_nan(Abs::raw(page.to_raw() * 0.026));
  if (!want.is_finite()) want = Abs::zero();
  const Abs lo = Abs::raw(0.75 * text_size(styles).to_raw()).max(Abs::zero());
  const Abs hi = Abs::raw(2.5 * text_size(styles).to_raw()).max(Abs::zero());
  return want.max(lo).min(hi);
}

// ---- Collection ----

SourceResult<void> Collector::collect(std::span<const library::RealizedPair> pairs) {
  if (level == FlowLevel::Inline) {
    std::size_t lead = 0, trail = pairs.size();
    while (lead < trail && pairs[lead].content->is<library::TagElem>()) ++lead;
    while (trail > lead && pairs[trail - 1].content->is<library::TagElem>()) --trail;
    for (std::size_t i = 0; i < lead; ++i) tag(*pairs[i].content);
    const auto inner = pairs.subspan(lead, trail - lead);
    if (!inner.empty()) {
      std::vector<std::pair<const Content*, const StyleChain*>> refs;
      refs.reserve(inner.size());
      for (const auto& p : inner) refs.emplace_back(p.content, &p.styles);
      const StyleChain trunk = StyleChain::trunk_from_pairs(refs).value_or(StyleChain());
      // One run of lines; the paragraph entry sees the inner pairs as one sequence under the
      // trunk, so each run of pairs keeps what its styles add to the trunk (a show rule's
      // set rules among them).
      const std::size_t depth = trunk.depth();
      std::vector<Content> items;
      items.reserve(inner.size());
      for (std::size_t i = 0; i < inner.size();) {
        std::size_t j = i + 1;
        while (j < inner.size() && inner[j].styles.same(inner[i].styles)) ++j;
        library::Styles above = inner[i].styles.suffix(depth);
        if (above.empty()) {
          for (std::size_t k = i; k < j; ++k) items.push_back(*inner[k].content);
        } else {
          std::vector<Content> run;
          run.reserve(j - i);
          for (std::size_t k = i; k < j; ++k) run.push_back(*inner[k].content);
          items.push_back(
              library::styled_with_map(library::sequence(std::move(run)), std::move(above)));
        }
        i = j;
      }
      auto got = paragraph(library::sequence(std::move(items)), trunk);
      if (!got) return std::unexpected(std::move(got.error()));
      lines(std::move(*got), resolve_length(library::length_em(0.65), trunk), trunk);
    }
    for (std::size_t i = trail; i < pairs.size(); ++i) tag(*pairs[i].content);
    return {};
  }
  // The walk fixes each paragraph's locator and place in order and leaves a gap for its
  // lines; the paragraphs are then laid out side by side on the pool, each engine with a
  // sink of its own, and put in their gaps in order: the children, the warnings and the
  // first error are those of laying each out where the walk met it.
  struct Pending {
    const Content* par;
    const StyleChain* styles;
    library::Locator loc;
    ParagraphPlace place;
  };
  std::vector<Pending> pending;
  // The children before each paragraph and after the last, with the warnings met there.
  struct Stretch {
    std::vector<Child> children;
    std::vector<SourceDiagnostic> warnings;
  };
  std::vector<Stretch> stretches(1);
  SourceResult<void> walked{};
  // A block gives three children (its spacing around it): room for them up front rather
  // than regrowing a list of every block in the flow.
  children.reserve(children.size() + 3 * pairs.size());
  // Most pairs are located children, each asking the locator once.
  locator.reserve(pairs.size());
  for (std::size_t at = 0; at < pairs.size(); ++at) {
    const auto& pair = pairs[at];
    ahead::before_collecting(pairs.subspan(at));
    const Content& c = *pair.content;
    const StyleChain& styles = pair.styles;
    if (c.is<library::TagElem>()) {
      tag(c);
    } else if (c.is<library::VElem>()) {
      const auto& v = c.elem_data<library::VElem>();
      const std::uint8_t weakness = v.get_weak(styles) ? 1 : 0;
      if (const auto* fr = std::get_if<library::Fr>(&v.amount.v)) {
        children.push_back(Child::make_fr(*fr, weakness));
      } else {
        children.push_back(
            Child::make_rel(resolve_rel(std::get<library::Rel>(v.amount.v), styles), weakness));
      }
    } else if (c.is<library::ParElem>()) {
      pending.push_back({&c, &styles, locator.next(c.span()), paragraph_place()});
      stretches.back().children = std::move(children);
      children.clear();
      stretches.emplace_back();
      previous = Previous::Paragraph;
    } else if (c.is<library::BlockElem>()) {
      block(c, styles, pairs.size() == 1);
      previous = Previous::Other;
    } else if (c.is<library::PlaceElem>()) {
      if (auto placed = place(c, styles); !placed) {
        walked = std::move(placed);
        break;
      }
    } else if (c.is<library::FlushElem>()) {
      children.push_back(Child{Child::Kind::Flush});
    } else if (c.is<library::ColbreakElem>()) {
      Child ch{Child::Kind::Break};
      ch.weak_break = c.elem_data<library::ColbreakElem>().get_weak(styles);
      children.push_back(ch);
      previous = Previous::Nothing;
    } else if (c.is<library::PagebreakElem>()) {
      walked = std::unexpected(error_at(c.span(), "pagebreaks are not allowed inside of containers",
                                        "try using a `#colbreak()` instead"));
      break;
    } else {
      stretches.back().warnings.push_back(SourceDiagnostic::warning(
          c.span(), library::SharedString(std::string(c.elem().name()) +
                                          " was ignored during paged export")));
    }
  }
  stretches.back().children = std::move(children);
  children.clear();

  ParagraphLayouter f = g_paragraphs.load();
  if (f == nullptr) f = layout_paragraph;
  struct Laid {
    SourceResult<std::vector<Frame>> frames;
    library::Sink sink;
  };
  auto lay = [&](std::size_t i) {
    const Pending& p = pending[i];
    Laid out{std::vector<Frame>{}, library::Sink()};
    memo::TrackedMut<library::Sink> tracked(out.sink);
    library::Engine task(engine.world, engine.library, engine.introspector, engine.traced, tracked,
                         engine.route);
    out.frames = f(task, *p.par, p.loc, *p.styles, base, expand_x, p.place);
    return out;
  };
  std::vector<Laid> laid;
  if (pending.size() == 1) {
    // One paragraph: in the caller's engine, as a walk without gaps would.
    laid.push_back(Laid{f(engine, *pending[0].par, pending[0].loc, *pending[0].styles, base,
                          expand_x, pending[0].place),
                        library::Sink()});
  } else if (pending.size() > 1) {
    laid = page_run_pool().map(pending.size(), lay);
  }

  auto put = [&](Stretch& s) {
    for (auto& w : s.warnings) engine.sink_warn(std::move(w));
    // The first stretch is all of a flow without paragraphs: taken whole, not copied.
    if (children.empty()) {
      children = std::move(s.children);
      return;
    }
    children.insert(children.end(), std::make_move_iterator(s.children.begin()),
                    std::make_move_iterator(s.children.end()));
  };
  // Every child the flow ends with, counted first: a paragraph gives a line and the
  // leading before it for each line, and its spacing around them.
  std::size_t total = 0;
  for (const Stretch& s : stretches) total += s.children.size();
  for (const Laid& l : laid) total += l.frames ? 2 * l.frames->size() + 1 : 0;
  put(stretches[0]);
  children.reserve(total);
  for (std::size_t i = 0; i < laid.size(); ++i) {
    if (pending.size() > 1) library::sink_extend(engine.sink, std::move(laid[i].sink));
    if (!laid[i].frames) return std::unexpected(std::move(laid[i].frames.error()));
    const StyleChain& styles = *pending[i].styles;
    const ParStyles& resolved = par_styles_of(styles);
    const Abs spacing = resolved.spacing;
    const Abs leading = resolved.leading;
    children.push_back(Child::make_rel(RelAbs{{}, spacing}, 4));
    lines(std::move(*laid[i].frames), leading, styles);
    children.push_back(Child::make_rel(RelAbs{{}, spacing}, 4));
    put(stretches[i + 1]);
  }
  return walked;
}

void Collector::tag(const Content& c) {
  // Most are one tag: taken as it is, with no list to make and free for it.
  if (auto lone = lone_tag(c)) {
    tags.push_back(std::move(*lone));
    Child ch{Child::Kind::Tag};
    ch.tag = &tags.back();
    children.push_back(ch);
    return;
  }
  for (TagItem& t : tags_within(c)) {
    tags.push_back(std::move(t));
    Child ch{Child::Kind::Tag};
    ch.tag = &tags.back();
    children.push_back(ch);
  }
}

SourceResult<std::vector<Frame>> Collector::paragraph(const Content& par,
                                                      const StyleChain& styles) {
  const library::Locator loc = locator.next(par.span());
  ParagraphLayouter f = g_paragraphs.load();
  if (f == nullptr) f = layout_paragraph;
  return f(engine, par, loc, styles, base, expand_x,
           par.is<library::ParElem>() ? paragraph_place() : ParagraphPlace::None);
}

ParagraphPlace Collector::paragraph_place() const {
  return previous == Previous::Nothing     ? ParagraphPlace::First
         : previous == Previous::Paragraph ? ParagraphPlace::Consecutive
                                           : ParagraphPlace::Other;
}

const Collector::ParStyles& Collector::par_styles_of(const StyleChain& styles) {
  // A reader standing in for a chain may look like the chain kept before it.
  if (!par_styles || !par_styles->chain.same(styles) || typeid(styles) != typeid(StyleChain))
    par_styles =
        ParStyles{styles, styles_alignment(styles), resolve_length(library::length_em(1.2), styles),
                  resolve_length(library::length_em(0.65), styles)};
  return *par_styles;
}

namespace {
void find_notes(std::vector<std::pair<Abs, Content>>& out, const Frame& frame, Abs offset);

// Most lines hold neither a group nor a tag: no note to look for.
bool may_hold_notes(const Frame& frame) {
  return std::ranges::any_of(frame.items(), [](const auto& p) {
    return std::holds_alternative<library::FrameGroup>(p.second.v) ||
           std::holds_alternative<TagItem>(p.second.v);
  });
}

// The notes started by the tags waiting for the flow's next frame.
void waiting_notes(std::vector<std::pair<Abs, Content>>& out,
                   std::span<const TagItem* const> tags) {
  for (const TagItem* t : tags)
    if (t->kind == TagItem::Kind::Start && t->element.is<library::FootnoteElem>())
      out.emplace_back(Abs::zero(), t->element);
}

void line_notes(LineChild& line) {
  if (may_hold_notes(line.frame)) find_notes(line.notes, line.frame, Abs::zero());
}
}  // namespace

void Collector::lines(std::vector<Frame> frames, Abs leading, const StyleChain& styles) {
  const auto align = par_styles_of(styles).align;
  const std::size_t n = frames.size();
  if (n == 0) return;
  // Orphan and widow prevention at their default costs.
  const bool orphans = n >= 2 && !frames[1].is_empty();
  const bool widows = n >= 2 && !frames[n - 2].is_empty();
  const bool together = n == 3 && orphans && widows;
  // A line and the spacing before it: all of them at once rather than regrowing the
  // flow's list as a long paragraph goes on.
  const std::size_t first = children.size();
  children.resize(first + 2 * n - 1);
  // Each need reads heights of lines not yet moved into their records.
  const auto height = [&](std::size_t i) { return frames[i].height(); };
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) children[first + 2 * i - 1] = Child::make_rel(RelAbs{{}, leading}, 5);
    Abs need = height(i);
    if (i == 0 && together) {
      need = height(0) + leading + height(1) + leading + height(n - 1);
    } else if (i == 0 && orphans) {
      need = height(0) + leading + height(1);
    } else if (i >= 2 && i == n - 2 && widows) {
      need = height(n - 2) + leading + height(n - 1);
    }
    LineChild& line = line_records.push_back(LineChild{std::move(frames[i]), need, align});
    if (level == FlowLevel::PageBody) line_notes(line);
    Child& ch = children[first + 2 * i];
    ch.kind = Child::Kind::Line;
    ch.line = &line;
  }
}

void Collector::block(const Content& c, const StyleChain& styles, bool alone) {
  using library::BlockElem;
  const auto& elem = c.elem_data<library::BlockElem>();
  SingleChild rec;
  rec.elem = &c;
  rec.styles = styles;
  if (!block_styles || !block_styles->chain.same(styles)) {
    block_styles = BlockStyles{
        styles, styles_alignment(styles), resolve_length(library::length_em(1.2), styles),
        sets_fields(styles, library::BlockElem::elem()), FrameModifiers::get_in(styles).is_empty()};
  }
  // A reader standing in for a chain may look like the chain kept before it.
  const StyleChain& fields = block_styles->sets_block_fields || typeid(styles) != typeid(StyleChain)
                                 ? styles
                                 : empty_chain();
  rec.align = block_styles->align;
  rec.plain = block_styles->plain && typeid(styles) == typeid(StyleChain);
  rec.sticky = plain_field(elem.sticky, fields, BlockElem::default_sticky(),
                           [&] { return elem.get_sticky(fields); });
  rec.alone = alone;
  const Abs fallback = block_styles->spacing;
  const auto spacing = [&](const library::Smart<library::Spacing>& s) {
    if (s.is_auto()) return Child::make_rel(RelAbs{{}, fallback}, 4);
    const library::Spacing& v = s.custom_value();
    if (const auto* fr = std::get_if<library::Fr>(&v.v)) return Child::make_fr(*fr, 2);
    return Child::make_rel(resolve_rel(std::get<library::Rel>(v.v), styles), 3);
  };
  children.push_back(spacing(plain_field(elem.above, fields, BlockElem::default_above(),
                                         [&] { return elem.get_above(fields); })));
  const bool fractional = std::holds_alternative<library::Fr>(
      plain_field(elem.height, fields, BlockElem::default_height(), [&] {
        return elem.get_height(fields);
      }).v);
  const bool breakable = plain_field(elem.breakable, fields, BlockElem::default_breakable(),
                                     [&] { return elem.get_breakable(fields); });
  if (breakable && !fractional) {
    rec.locator = locator.next(c.span());
    Child ch{Child::Kind::Multi};
    const bool small = small_body(c, styles);
    bool any_height = false;
    if (small && std::holds_alternative<std::monostate>(
                     plain_field(elem.height, fields, BlockElem::default_height(), [&] {
                       return elem.get_height(fields);
                     }).v)) {
      const auto inset = elem.get_inset(fields);
      const auto fixed = [](const std::optional<library::Rel>& r) { return !r || r->rel.v == 0; };
      any_height = fixed(inset.top) && fixed(inset.bottom);
    }
    ch.multi = &multi_records.push_back(MultiChild{rec.elem,
                                                   rec.styles,
                                                   rec.locator,
                                                   rec.align,
                                                   rec.sticky,
                                                   rec.alone,
                                                   small,
                                                   any_height,
                                                   {}});
    children.push_back(ch);
  } else {
    // A block without content needs no locator of its own: hashing one for each of
    // thousands of shapes cost more than their layout's bookkeeping.
    rec.no_content = lays_out_no_content(c, styles);
    if (rec.no_content) {
      locator.pass(c.span());
    } else {
      rec.locator = locator.next(c.span());
    }
    Child ch{Child::Kind::Single};
    ch.single = &single_records.push_back(std::move(rec));
    children.push_back(ch);
  }
  children.push_back(spacing(plain_field(elem.below, fields, BlockElem::default_below(),
                                         [&] { return elem.get_below(fields); })));
}

SourceResult<void> Collector::place(const Content& c, const StyleChain& styles) {
  const auto& elem = c.elem_data<library::PlaceElem>();
  PlacedChild rec;
  rec.elem = &c;
  rec.styles = styles;
  rec.location = c.location();
  const auto alignment = elem.get_alignment(styles);
  rec.scope = elem.get_scope(styles);
  rec.float_ = elem.get_float_(styles);
  const bool rtl = text_rtl(styles);
  if (alignment.is_auto()) {
    rec.align_x = ResolvedAlignment::Center;
    rec.align_y = PlacedChild::YAuto;
  } else {
    const library::Alignment& a = alignment.custom_value();
    rec.align_x = a.x() ? resolve_h(*a.x(), rtl) : ResolvedAlignment::Start;
    if (!a.y()) {
      rec.align_y = PlacedChild::YNone;
    } else {
      rec.align_y = static_cast<PlacedChild::YAlign>(static_cast<int>(resolve_v(*a.y())));
    }
  }
  constexpr std::string_view kFloatHint =
      "you can enable floating placement with `place(float: true, ..)`";
  if (rec.float_ && (rec.align_y == PlacedChild::YNone ||
                     rec.align_y == static_cast<PlacedChild::YAlign>(ResolvedAlignment::Center))) {
    return std::unexpected(
        error_at(c.span(), "vertical floating placement must be `auto`, `top`, or `bottom`"));
  }
  if (!rec.float_ && alignment.is_auto()) {
    return std::unexpected(error_at(
        c.span(), "automatic positioning is only available for floating placement", kFloatHint));
  }
  if (!rec.float_ && rec.scope == library::PlacementScope::Parent) {
    return std::unexpected(error_at(
        c.span(), "parent-scoped positioning is currently only available for floating placement",
        kFloatHint));
  }
  rec.locator = locator.next(c.span());
  rec.clearance = resolve_length(elem.get_clearance(styles), styles);
  rec.delta = {resolve_rel(elem.get_dx(styles), styles), resolve_rel(elem.get_dy(styles), styles)};
  placed_records.push_back(std::move(rec));
  Child ch{Child::Kind::Placed};
  ch.placed = &placed_records.back();
  children.push_back(ch);
  return {};
}

// ---- Distribution ----

namespace {

bool is_migratable(const DItem& item, const Frame& f) {
  if (item.kind == DItem::Kind::Tag || item.kind == DItem::Kind::Placed) return true;
  if (item.kind != DItem::Kind::Frame) return false;
  if (!f.width().is_zero() || !f.height().is_zero()) return false;
  return std::ranges::all_of(f.items(), [](const auto& p) {
    return std::holds_alternative<TagItem>(p.second.v) ||
           std::holds_alternative<library::LinkItem>(p.second.v);
  });
}

Abs align_pos(ResolvedAlignment a, Abs extent) {
  switch (a) {
    case ResolvedAlignment::Start:
      return Abs::zero();
    case ResolvedAlignment::Center:
      return finite_or_zero(Abs::raw(extent.to_raw() / 2));
    case ResolvedAlignment::End:
      return finite_or_zero(extent);
  }
  return Abs::zero();
}

class Distributor {
 public:
  // The lists are the composer's, handed from one distribution to the next, so that a
  // flow of many regions allocates them once, at the size its fullest region needed; the
  // first has room for the items of the children ahead, up to what a page or so holds.
  Distributor(Composer& composer, Regions regions)
      : c_(composer),
        regions_(regions),
        items_(std::move(composer.spare_items)),
        frames_(std::move(composer.spare_frames)),
        logging_(composer.may_place_line_notes()) {
    items_.clear();
    frames_.clear();
    const std::size_t ahead = std::min<std::size_t>(c_.work.children.size(), 64);
    if (ahead == 0) return;
    items_.reserve(ahead);
    frames_.reserve(ahead / 2 + 1);
  }
  Distributor(const Distributor&) = delete;
  Distributor& operator=(const Distributor&) = delete;
  ~Distributor() {
    items_.clear();
    frames_.clear();
    c_.spare_items = std::move(items_);
    c_.spare_frames = std::move(frames_);
  }

  FlowResult<Frame> distribute() {
    initial_ = snapshot();
    notes_base_ = c_.notes_met;
    return go_on();
  }

  // After a relayout stop for the notes of a line, in `pod` (the regions of the stop but
  // for a shorter height): goes on from that line when every answer the distribution got
  // before it, asked again in `pod`, is the same, as then a distribution from the start
  // would place the same items up to that line. False when it cannot.
  bool resume(const Regions& pod) {
    if (unsafe_ || !resume_) return false;
    Regions r = regions_;
    r.size.y = pod.size.y;
    for (std::size_t i = 0; i < resume_->steps; ++i) {
      const Step& step = steps_[i];
      switch (step.kind) {
        case Step::Kind::Shrink:
          r.size.y -= step.amount;
          break;
        case Step::Kind::Grow:
          r.size.y += step.amount;
          break;
        case Step::Kind::Fits:
          if (r.size.y.fits(step.amount) != step.answer) return false;
          break;
        case Step::Kind::MayProgress:
          if (r.may_progress() != step.answer) return false;
          break;
        case Step::Kind::Full:
          if (r.is_full() != step.answer) return false;
          break;
        case Step::Kind::Multi: {
          const auto& [child, frame] = multis_[step.multi];
          auto laid = child->layout(c_.engine, r);
          if (!laid || laid->second || !same_frame(laid->first, frame)) return false;
          break;
        }
      }
    }
    regions_.size.y = r.size.y;
    c_.work = std::move(resume_->work);
    steps_.resize(resume_->steps);
    multis_.resize(resume_->multis);
    resume_.reset();
    notes_base_ = c_.notes_met;
    return true;
  }

  FlowResult<Frame> go_on() {
    bool forced;
    auto run_result = run();
    if (run_result) {
      forced = c_.work.done();
    } else if (run_result.error().kind == Stop::Kind::Finish) {
      forced = run_result.error().forced;
    } else {
      return std::unexpected(std::move(run_result.error()));
    }
    return arrange(initial_, forced);
  }

 private:
  struct Snapshot {
    Work work;
    std::size_t items;
  };
  // What the distribution did to the height left and asked of it, in order.
  struct Step {
    enum class Kind : std::uint8_t { Shrink, Grow, Fits, MayProgress, Full, Multi };
    Kind kind;
    bool answer = false;
    Abs amount{};
    std::size_t multi = 0;  // Multi: the block and the frame it gave, in `multis_`
  };
  // Where a relayout for a line's notes goes on: the work as the line found it and how
  // many steps came before it.
  struct ResumePoint {
    Work work;
    std::size_t steps;
    std::size_t multis;
  };

  // The same list, or else one of the same hash, as frames compare.
  static bool same_frame(const Frame& a, const Frame& b) {
    if (a.shares_items_with(b))
      return a.size() == b.size() && a.baseline() == b.baseline() && a.hardness() == b.hardness();
    return a == b;
  }
  void log(Step step) {
    if (logging_) steps_.push_back(step);
  }
  void shrink(Abs amount) {
    regions_.size.y -= amount;
    log({Step::Kind::Shrink, false, amount});
  }
  void grow(Abs amount) {
    regions_.size.y += amount;
    log({Step::Kind::Grow, false, amount});
  }
  bool fits(Abs amount) {
    const bool answer = regions_.size.y.fits(amount);
    log({Step::Kind::Fits, answer, amount});
    return answer;
  }
  bool may_progress() {
    const bool answer = regions_.may_progress();
    log({Step::Kind::MayProgress, answer});
    return answer;
  }
  bool is_full() {
    const bool answer = regions_.is_full();
    log({Step::Kind::Full, answer});
    return answer;
  }
  Snapshot snapshot() const { return Snapshot{c_.work, items_.size()}; }
  void restore(const Snapshot& s) {
    c_.work = s.work;
    items_.resize(s.items);
  }

  FlowResult<void> run() {
    if (c_.work.remainder) {
      unsafe_ = true;
      if (regions_.is_full()) return std::unexpected(Stop::finish(false));
      MultiRemainder rest = std::move(*c_.work.remainder);
      c_.work.remainder.reset();
      const Axes<ResolvedAlignment> align = rest.align();
      auto laid = std::move(rest).layout(c_.engine, regions_);
      if (!laid) return std::unexpected(Stop::error(std::move(laid.error())));
      // The block's references here are met for the first time.
      if (auto r = c_.footnotes(regions_, laid->first, laid->first.height(), true, true); !r)
        return r;
      ++c_.work.resumed;
      place_frame(std::move(laid->first), align, false);
      if (laid->second) {
        c_.work.remainder = std::move(laid->second);
        return std::unexpected(Stop::finish(false));
      }
    }
    while (const Child* child = c_.work.head()) {
      ahead::before_layout(c_.work.children);
      if (auto r = handle(*child); !r) return r;
      c_.work.advance();
    }
    return {};
  }

  FlowResult<void> handle(const Child& child) {
    switch (child.kind) {
      case Child::Kind::Tag:
        c_.work.tags.push_back(child.tag);
        return {};
      case Child::Kind::Rel:
        rel(relative_to(child.rel, regions_.full_height), child.weakness);
        return {};
      case Child::Kind::Fr:
        fr(child.fr, child.weakness);
        return {};
      case Child::Kind::Line: {
        const LineChild& line = *child.line;
        const std::size_t mark = steps_.size();
        if (!fits(line.frame.height()) && may_progress())
          return std::unexpected(Stop::finish(false));
        if (!fits(line.need)) {
          std::optional<Abs> second;
          if (!regions_.later_heights.empty()) {
            second = regions_.later_heights.front();
          } else {
            second = regions_.final_height;
          }
          if (second && second->fits(line.need)) return std::unexpected(Stop::finish(false));
        }
        // A relayout for this line's notes may go on from here (see `resume`).
        const bool may_place = logging_ && (!line.notes.empty() || !c_.work.tags.empty());
        if (may_place && c_.notes_met == notes_base_)
          resume_.emplace(ResumePoint{c_.work, mark, multis_.size()});
        // Most lines hold no note and have no tag waiting for them: nothing to place.
        if (!line.notes.empty() || !c_.work.tags.empty())
          if (auto r = c_.footnotes(regions_, line); !r) return r;
        if (may_place) resume_.reset();
        place_line(line);
        return {};
      }
      case Child::Kind::Single: {
        auto frame =
            child.single->layout(c_.engine, library::Region{regions_.base(), regions_.axis_flags});
        if (!frame) return std::unexpected(Stop::error(std::move(frame.error())));
        if (fits(frame->height()) || !may_progress()) {
          if (auto r = c_.footnotes(regions_, *frame, frame->height(), false, true); !r) return r;
          place_frame(std::move(*frame), child.single->align, child.single->sticky);
          return {};
        }
        return std::unexpected(Stop::finish(false));
      }
      case Child::Kind::Multi: {
        if (is_full()) return std::unexpected(Stop::finish(false));
        auto laid = child.multi->layout(c_.engine, regions_);
        if (!laid) return std::unexpected(Stop::error(std::move(laid.error())));
        auto& [frame, rest] = *laid;
        if (rest) {
          unsafe_ = true;
        } else if (logging_) {
          steps_.push_back({Step::Kind::Multi, false, Abs{}, multis_.size()});
          multis_.emplace_back(child.multi, frame);
        }
        // A block that would leave only an empty frame here moves on whole.
        if (rest && frame.is_empty() && rest->has_content && regions_.may_progress())
          return std::unexpected(Stop::finish(false));
        if (auto r = c_.footnotes(regions_, frame, frame.height(), true, true); !r) return r;
        place_frame(std::move(frame), child.multi->align, child.multi->sticky);
        if (rest) {
          c_.work.remainder = std::move(rest);
          c_.work.advance();
          return std::unexpected(Stop::finish(false));
        }
        return {};
      }
      case Child::Kind::Placed: {
        const PlacedChild& placed = *child.placed;
        unsafe_ = true;
        if (placed.float_) {
          // The float may use the trailing weak spacing, which it would otherwise trim.
          const Abs weak = trailing_weak();
          grow(weak);
          auto inserted = c_.insert_float(placed, regions_);
          shrink(weak);
          if (!inserted) return std::unexpected(std::move(inserted.error()));
          if (*inserted) return {};
        }
        auto frame = placed.layout(c_.engine, regions_.base());
        if (!frame) return std::unexpected(Stop::error(std::move(frame.error())));
        // It takes no room from the flow: its notes take only their own.
        if (auto r = c_.footnotes(regions_, *frame, Abs::zero(), false, false); !r) return r;
        flush_tags();
        DItem item{DItem::Kind::Placed};
        item.frame = keep(std::move(*frame));
        item.placed = &placed;
        items_.push_back(std::move(item));
        return {};
      }
      case Child::Kind::Flush:
        if (!c_.work.floats.empty()) return std::unexpected(Stop::finish(false));
        return {};
      case Child::Kind::Break:
        if ((!child.weak_break || !items_.empty()) &&
            (!regions_.later_heights.empty() || regions_.final_height)) {
          c_.work.advance();
          return std::unexpected(Stop::finish(true));
        }
        return {};
    }
    return {};
  }

  void rel(Abs amount, std::uint8_t weakness) {
    if (weakness > 0) {
      for (std::size_t i = items_.size(); i > 0; --i) {
        DItem& prev = items_[i - 1];
        switch (prev.kind) {
          case DItem::Kind::Abs:
            if (prev.weakness == 0) continue;
            if (weakness < prev.weakness || (weakness == prev.weakness && amount > prev.amount)) {
              shrink(amount - prev.amount);
              prev.amount = amount;
              prev.weakness = weakness;
            }
            return;
          case DItem::Kind::Tag:
          case DItem::Kind::Placed:
            continue;
          case DItem::Kind::Fr:
            if (prev.block == nullptr) return;
            goto push;
          case DItem::Kind::Frame:
            goto push;
        }
      }
      return;  // weak spacing never starts a region
    }
  push:
    shrink(amount);
    DItem item{DItem::Kind::Abs};
    item.amount = amount;
    item.weakness = weakness;
    items_.push_back(std::move(item));
  }

  void fr(library::Fr fraction, std::uint8_t weakness) {
    if (weakness > 0) {
      bool push = false;
      for (std::size_t i = items_.size(); i > 0 && !push; --i) {
        DItem& prev = items_[i - 1];
        if (prev.kind == DItem::Kind::Fr && prev.weakness > 0 && prev.block == nullptr) {
          if (weakness < prev.weakness || (weakness == prev.weakness && fraction.v > prev.fr.v)) {
            prev.fr = fraction;
            prev.weakness = weakness;
          }
          return;
        }
        if (prev.kind == DItem::Kind::Fr || prev.kind == DItem::Kind::Frame) push = true;
      }
      if (!push) return;
    }
    trim_spacing();
    DItem item{DItem::Kind::Fr};
    item.fr = fraction;
    item.weakness = weakness;
    items_.push_back(std::move(item));
  }

  Abs trailing_weak() const {
    for (std::size_t i = items_.size(); i > 0; --i) {
      const DItem& prev = items_[i - 1];
      if (prev.kind == DItem::Kind::Abs && prev.weakness > 0) return prev.amount;
      if (prev.kind == DItem::Kind::Tag || prev.kind == DItem::Kind::Placed ||
          prev.kind == DItem::Kind::Abs)
        continue;
      break;
    }
    return Abs::zero();
  }

  void trim_spacing() {
    for (std::size_t i = items_.size(); i > 0; --i) {
      DItem& prev = items_[i - 1];
      if (prev.kind == DItem::Kind::Abs && prev.weakness > 0) {
        grow(prev.amount);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i - 1));
        return;
      }
      if (prev.kind == DItem::Kind::Fr && prev.weakness > 0 && prev.block == nullptr) {
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i - 1));
        return;
      }
      if (prev.kind == DItem::Kind::Tag || prev.kind == DItem::Kind::Placed ||
          prev.kind == DItem::Kind::Abs)
        continue;
      return;
    }
  }

  void flush_tags() {
    for (const TagItem* t : c_.work.tags) {
      DItem item{DItem::Kind::Tag};
      item.tag = t;
      items_.push_back(std::move(item));
    }
    c_.work.tags.clear();
  }

  void place_frame(Frame frame, Axes<ResolvedAlignment> align, bool sticky) {
    before_frame(frame, sticky);
    DItem item{DItem::Kind::Frame};
    item.frame = keep(std::move(frame));
    item.align = align;
    items_.push_back(item);
  }
  // A line's frame stays in its record until `arrange` puts it into the region's frame.
  void place_line(const LineChild& line) {
    before_frame(line.frame, false);
    DItem item{DItem::Kind::Frame};
    item.line = &line.frame;
    item.align = line.align;
    items_.push_back(item);
  }
  void before_frame(const Frame& frame, bool sticky) {
    if (sticky) {
      if (!sticky_) {
        if (!stickable_) stickable_ = may_progress();
        if (*stickable_) sticky_ = snapshot();
      }
    } else if (!frame.is_empty()) {
      sticky_.reset();
      stickable_.reset();
    }
    shrink(frame.height());
    flush_tags();
  }
  const Frame& frame_of(const DItem& item) const {
    return item.line != nullptr ? *item.line : frames_[item.frame];
  }

  // How many items `arrange` puts into its frame: a tag each, a group for a hard frame or
  // a soft one of more than five items (unless it comes first), else the frame's items.
  std::size_t output_items() const {
    std::size_t n = 0;
    for (const DItem& item : items_) {
      if (item.kind == DItem::Kind::Tag) ++n;
      if (item.kind != DItem::Kind::Frame && item.kind != DItem::Kind::Placed) continue;
      const Frame& f = frame_of(item);
      const bool dissolves =
          f.hardness() == library::FrameHardness::Soft && (n == 0 || f.item_count() <= 5);
      n += dissolves ? f.item_count() : 1;
    }
    return n;
  }

  FlowResult<Frame> arrange(const Snapshot& initial, bool forced) {
    const Size region = c_.start.size;
    const Axes<bool> expand = c_.start.axis_flags;
    if (forced) {
      flush_tags();
    } else if (!items_.empty() && std::ranges::all_of(items_, [&](const DItem& i) {
                 return is_migratable(i, frame_of(i));
               })) {
      restore(initial);
    } else if (sticky_) {
      restore(*sticky_);
    }
    trim_spacing();
    Abs used_h, used_w;
    double total_fr = 0;
    for (const DItem& item : items_) {
      if (item.kind == DItem::Kind::Abs) used_h += item.amount;
      if (item.kind == DItem::Kind::Fr) total_fr += item.fr.v;
      if (item.kind == DItem::Kind::Frame) {
        const Frame& f = frame_of(item);
        used_h += f.height();
        used_w.set_max(f.width());
      }
    }
    Abs fr_space;
    if (total_fr > 0 && region.y.is_finite()) {
      fr_space = region.y - used_h;
      used_h = region.y;
    }
    used_w.set_max(c_.insertion_width());
    const Size size{expand.x ? region.x : used_w.min(region.x),
                    expand.y ? region.y : used_h.min(region.y)};
    const Abs free = size.y - used_h;
    Frame out = Frame::soft(size);
    out.reserve(output_items());
    Abs offset;
    ResolvedAlignment ruler = ResolvedAlignment::Start;
    bool first_frame = true;
    for (DItem& item : items_) {
      switch (item.kind) {
        case DItem::Kind::Tag:
          out.push({Abs::zero(), offset + align_pos(ruler, free)}, FrameItem{*item.tag});
          break;
        case DItem::Kind::Abs:
          offset += item.amount;
          break;
        case DItem::Kind::Fr: {
          const double share = item.fr.v / total_fr * fr_space.to_raw();
          offset += std::isfinite(share) && share > 0 ? Abs::raw(share) : Abs::zero();
          break;
        }
        case DItem::Kind::Frame: {
          ruler = std::max(ruler, item.align.y);
          const Frame& frame = frame_of(item);
          const Abs x = align_pos(item.align.x, size.x - frame.width());
          const Abs y = offset + align_pos(ruler, free);
          if (first_frame && frame.baseline()) out.set_baseline(y + *frame.baseline());
          first_frame = false;
          offset += frame.height();
          // A line's frame stays in its record: the copy shares its items.
          if (item.line != nullptr) {
            out.push_frame({x, y}, frame);
          } else {
            out.push_frame({x, y}, std::move(frames_[item.frame]));
          }
          break;
        }
        case DItem::Kind::Placed: {
          const PlacedChild& p = *item.placed;
          Frame& frame = frames_[item.frame];
          const Abs x = align_pos(p.align_x, size.x - frame.width());
          Abs y = offset + align_pos(ruler, free);
          if (p.align_y != PlacedChild::YAuto && p.align_y != PlacedChild::YNone)
            y = align_pos(static_cast<ResolvedAlignment>(p.align_y), size.y - frame.height());
          const Point at{x + relative_to(p.delta.x, size.x), y + relative_to(p.delta.y, size.y)};
          out.push_frame(at, std::move(frame));
          break;
        }
      }
    }
    return out;
  }

  // Frames of restored items stay here unused until the distribution ends.
  std::uint32_t keep(Frame f) {
    frames_.push_back(std::move(f));
    return static_cast<std::uint32_t>(frames_.size() - 1);
  }

  Composer& c_;
  Regions regions_;
  std::vector<DItem> items_;
  std::vector<Frame> frames_;
  std::optional<Snapshot> sticky_;
  std::optional<bool> stickable_;
  Snapshot initial_;
  std::vector<Step> steps_;
  std::vector<std::pair<const MultiChild*, Frame>> multis_;
  std::optional<ResumePoint> resume_;
  // Something was met whose answers `resume` cannot ask again (a float, a block's rest).
  bool unsafe_ = false;
  bool logging_ = false;  // see `Composer::may_place_line_notes`
  std::size_t notes_base_ = 0;
};

// Stacks an insertion area's frames around the flow's frame.
Frame finalize_area(const Insertions& area, Frame inner, Abs vacated = Abs::zero()) {
  if (area.frames.empty() && area.notes.empty() && vacated.is_zero()) return inner;
  Abs width = inner.width();
  for (const auto& [f, top] : area.frames) width.set_max(f.width());
  Frame out = Frame::soft(Size{width, inner.height() + area.height});
  Abs y;
  for (const auto& [f, top] : area.frames)
    if (top) {
      out.push_frame({Abs::zero(), y}, f);
      y += f.height();
    }
  const Abs inner_h = inner.height();
  out.push_frame({Abs::zero(), y}, std::move(inner));
  y += inner_h + vacated;
  for (const auto& [f, top] : area.frames)
    if (!top) {
      out.push_frame({Abs::zero(), y}, f);
      y += f.height();
    }
  for (const Frame& f : area.notes) {
    out.push_frame({Abs::zero(), y}, f);
    y += f.height();
  }
  return out;
}

// Every footnote start tag in the frame and its groups, with its vertical position.
void find_notes(std::vector<std::pair<Abs, Content>>& out, const Frame& frame, Abs offset) {
  for (const auto& [p, item] : frame.items()) {
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
      find_notes(out, g->frame, offset + p.y);
    } else if (const auto* t = std::get_if<TagItem>(&item.v)) {
      if (t->kind == TagItem::Kind::Start && t->element.is<library::FootnoteElem>())
        out.emplace_back(offset + p.y, t->element);
    }
  }
}

void find_notes_into(std::vector<Content>& out, const Frame& frame) {
  std::vector<std::pair<Abs, Content>> found;
  find_notes(found, frame, Abs::zero());
  for (auto& [y, c] : found) out.push_back(std::move(c));
}

// A frame moved down by `by` inside a frame that much taller.
Frame offset_frame(Frame inner, Abs by) {
  Frame out = Frame::soft(Size{inner.width(), inner.height() + by});
  out.push_frame({Abs::zero(), by}, std::move(inner));
  return out;
}

}  // namespace

bool Composer::may_place_line_notes() {
  if (config.level != FlowLevel::PageBody || notes.styles == nullptr) return false;
  if (!line_notes)
    line_notes = std::ranges::any_of(work.children, [](const Child& c) {
      if (c.kind == Child::Kind::Line) return !c.line->notes.empty();
      return c.kind == Child::Kind::Tag && c.tag->kind == TagItem::Kind::Start &&
             c.tag->element.is<library::FootnoteElem>();
    });
  return *line_notes;
}

bool Composer::skipped(library::Location loc) const {
  const auto in = [&](const std::vector<library::Location>& v) {
    return std::ranges::find(v, loc) != v.end();
  };
  // The column's own first: a relayout meets again the notes it placed above.
  return in(column_insertions.skips) || in(page_insertions.skips) || work.skips_location(loc);
}

Abs Composer::insertion_width() const {
  Abs w;
  for (const auto& [f, top] : page_insertions.frames) w.set_max(f.width());
  for (const auto& [f, top] : column_insertions.frames) w.set_max(f.width());
  return w;
}

namespace {

// The float's frame as wide as the area, at its alignment and moved by its delta, with
// its clearance on the side towards the flow.
Frame float_frame(const PlacedChild& placed, Frame frame, Abs width, bool top) {
  const Abs h = frame.height();
  Frame out = Frame::soft(Size{width, h + placed.clearance});
  const Abs x = align_pos(placed.align_x, width - frame.width());
  const Size size = out.size();
  const Point at{x + relative_to(placed.delta.x, size.x),
                 (top ? Abs::zero() : placed.clearance) + relative_to(placed.delta.y, size.y)};
  out.push_frame(at, std::move(frame));
  return out;
}

}  // namespace

Abs Composer::parent_width() const {
  const double cols = static_cast<double>(config.columns);
  return not_nan(
      Abs::raw(config.column_width.to_raw() * cols + config.gutter.to_raw() * (cols - 1)));
}

FlowResult<bool> Composer::place_float(const PlacedChild& placed, Regions& regions, bool forced,
                                       bool queued) {
  const bool parent = placed.scope == library::PlacementScope::Parent;
  const Size base{parent ? parent_width() : regions.size.x, regions.full_height};
  auto frame = placed.layout(engine, base);
  if (!frame) return std::unexpected(Stop::error(std::move(frame.error())));
  Insertions& area = parent ? page_insertions : column_insertions;
  const bool clearance = !regions.size.y.approx_eq(start.size.y) || !area.frames.empty();
  const Abs need = frame->height() + (clearance ? placed.clearance : Abs::zero());
  if (!forced && !regions.size.y.fits(need) && regions.may_progress()) return false;
  // A float met by the column's flow places its notes as a frame of the flow would; the
  // others come where no flow is laid out again after them, or one that starts over
  // without the column's area, and their notes wait for the head of the column.
  const bool notes_now = !queued && !parent;
  if (notes_now)
    if (auto r = footnotes(regions, *frame, need, false, false, false); !r)
      return std::unexpected(std::move(r.error()));
  if (!notes_now && config.level == FlowLevel::PageBody) find_notes_into(area.float_notes, *frame);
  bool top = placed.align_y == PlacedChild::YStart;
  // A queued float heads its new column unless it asked for the bottom.
  if (queued && placed.align_y == PlacedChild::YAuto) {
    top = true;
  } else if (placed.align_y == PlacedChild::YAuto) {
    const double full = base.y.to_raw();
    const double used = full - regions.size.y.to_raw();
    const double ratio = (used + need.to_raw() / 2) / full;
    top = !(std::isfinite(ratio) && ratio > 0.5);
  }
  const Abs amount = frame->height() + placed.clearance;
  area.frames.emplace_back(float_frame(placed, std::move(*frame), base.x, top), top);
  area.height += amount;
  area.skips.push_back(*placed.location);
  regions.size.y -= amount;
  return true;
}

FlowResult<void> Composer::place_queued_floats(Regions regions) {
  std::size_t placed = 0;
  for (; placed < work.floats.size(); ++placed) {
    const PlacedChild& f = *work.floats[placed];
    if (f.location && skipped(*f.location)) continue;
    // The head of a fresh column is the best place a float gets: one that does not fit
    // there is placed all the same, so that the flow goes on.
    const bool forced = column_insertions.frames.empty() && page_insertions.frames.empty();
    auto r = place_float(f, regions, forced, true);
    if (!r) return std::unexpected(std::move(r.error()));
    if (!*r) break;
  }
  work.floats.erase(work.floats.begin(), work.floats.begin() + static_cast<std::ptrdiff_t>(placed));
  return {};
}

FlowResult<bool> Composer::insert_float(const PlacedChild& placed, const Regions& regions) {
  const InsertionSource source = g_insertions.load();
  if (!placed.location) return false;
  if (source == nullptr) {
    if (skipped(*placed.location)) return true;
    // Floats keep their order: one behind a queued float waits too.
    if (!work.floats.empty()) {
      if (std::ranges::find(work.floats, &placed) == work.floats.end())
        work.floats.push_back(&placed);
      return true;
    }
    const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
      return std::unexpected(Stop::error(error_at(Span::detached(), "compilation was cancelled")));
    Regions pod = regions;
    auto r = place_float(placed, pod, false, false);
    if (!r) return std::unexpected(std::move(r.error()));
    if (!*r) {
      work.floats.push_back(&placed);
      return true;
    }
    ++relayouts;
    return std::unexpected(Stop::relayout(placed.scope == library::PlacementScope::Parent));
  }
  if (skipped(*placed.location)) return true;
  auto frame = placed.layout(engine, regions.base());
  if (!frame) return std::unexpected(Stop::error(std::move(frame.error())));
  auto insertion = source(*frame, *placed.location);
  if (!insertion) return false;
  Insertions& area = insertion->parent ? page_insertions : column_insertions;
  area.height += insertion->frame.height();
  area.frames.emplace_back(std::move(insertion->frame), insertion->top);
  area.skips.push_back(*placed.location);
  ++relayouts;
  return std::unexpected(Stop::relayout(insertion->parent));
}

namespace {

std::shared_ptr<const std::vector<library::Location>> merged(
    const std::shared_ptr<const std::vector<library::Location>>& sorted,
    const std::vector<library::Location>& more) {
  auto all = std::make_shared<std::vector<library::Location>>();
  all->reserve((sorted ? sorted->size() : 0) + more.size());
  if (sorted) {
    std::ranges::merge(*sorted, more, std::back_inserter(*all), {}, &library::Location::v,
                       &library::Location::v);
  } else {
    all->insert(all->end(), more.begin(), more.end());
  }
  return all;
}

}  // namespace

void Work::skip(const std::vector<library::Location>& more) {
  constexpr std::size_t kRecent = 256;
  std::vector<library::Location> added = more;
  std::ranges::sort(added, {}, &library::Location::v);
  auto recent = merged(recent_skips, added);
  if (recent->size() < kRecent) {
    recent_skips = std::move(recent);
    return;
  }
  skips = merged(skips, *recent);
  recent_skips.reset();
}

bool Work::skips_location(library::Location loc) const {
  const auto in = [&](const std::shared_ptr<const std::vector<library::Location>>& v) {
    return v && std::ranges::binary_search(*v, loc.v, {}, &library::Location::v);
  };
  return in(recent_skips) || in(skips);
}

FlowResult<void> Composer::footnotes(const Regions& regions, const Frame& frame, Abs need,
                                     bool breakable, bool migratable, bool waiting) {
  if (config.level != FlowLevel::PageBody || notes.styles == nullptr) return {};
  // Most frames hold neither a group nor a tag: no note to gather.
  if ((!waiting || work.tags.empty()) && !may_hold_notes(frame)) return {};
  std::vector<std::pair<Abs, Content>> found;
  if (waiting) waiting_notes(found, work.tags);
  find_notes(found, frame, Abs::zero());
  return place_notes(regions, found, need, breakable, migratable, waiting);
}

FlowResult<void> Composer::footnotes(const Regions& regions, const LineChild& line) {
  if (config.level != FlowLevel::PageBody || notes.styles == nullptr) return {};
  const Abs need = line.frame.height();
  if (work.tags.empty()) return place_notes(regions, line.notes, need, false, true, true);
  // The tags waiting for the line go with it, and the notes they start come first.
  std::vector<std::pair<Abs, Content>> found;
  waiting_notes(found, work.tags);
  found.insert(found.end(), line.notes.begin(), line.notes.end());
  return place_notes(regions, found, need, false, true, true);
}

FlowResult<void> Composer::place_notes(const Regions& regions,
                                       std::span<const std::pair<Abs, Content>> found, Abs need,
                                       bool breakable, bool migratable, bool waiting) {
  if (found.empty()) return {};
  if (!entries_ahead) lay_entries_ahead(regions);
  Regions pod = regions;
  bool placed = false;
  std::vector<Content> nested;
  // A note queued since `waited` for the next column is held with the composer, as a
  // relayout of the column would not meet its reference again.
  const auto hold_queued = [&](std::size_t waited) {
    if (work.queued_notes.size() > waited) {
      held_notes.push_back(std::move(work.queued_notes.back()));
      work.queued_notes.pop_back();
    }
  };
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Abs flow_need = breakable ? found[i].first : need;
    const bool mig = i == 0 && migratable && !breakable;
    const std::size_t waited = work.queued_notes.size();
    auto r = footnote(found[i].second, pod, flow_need, mig, nested, true);
    if (!r) return std::unexpected(std::move(r.error()));
    placed = placed || *r;
    // A float once placed is not met again when the column is laid out again.
    if (!waiting) hold_queued(waited);
    // A note inside an entry comes right after that entry, before the next note.
    // The list only grows by what entries hold, so this ends with the input.
    while (!nested.empty()) {
      std::vector<Content> batch = std::move(nested);
      nested.clear();
      for (const Content& n : batch) {
        const std::size_t waited_inner = work.queued_notes.size();
        auto inner = footnote(n, pod, flow_need, false, nested, true);
        if (!inner) return std::unexpected(std::move(inner.error()));
        placed = placed || *inner;
        // Nor is an entry's reference to a nested note.
        hold_queued(waited_inner);
      }
    }
  }
  if (!placed) return {};
  ++relayouts;
  return std::unexpected(Stop::relayout(false));
}

namespace {

bool sink_empty(const library::Sink& sink) {
  return sink.introspections().empty() && sink.delayed().empty() && sink.warning_list().empty() &&
         sink.values().empty();
}

Content entry_of(const Content& note, library::Location loc) {
  library::FootnoteEntry entry;
  entry.note = note;
  return Content::make(std::move(entry)).located(library::location_variant(loc, 1));
}

}  // namespace

std::vector<std::pair<Content, library::Location>> Composer::entries_to_lay_ahead() const {
  std::vector<std::pair<Abs, Content>> found;
  for (const Child& c : work.children)
    if (c.kind == Child::Kind::Line && !c.line->notes.empty())
      found.insert(found.end(), c.line->notes.begin(), c.line->notes.end());
  std::vector<std::pair<Content, library::Location>> entries;
  entries.reserve(found.size());
  for (const auto& [y, note] : found) {
    const auto loc = note.location();
    if (!loc || note.elem_data<library::FootnoteElem>().body.label() != nullptr) continue;
    if (skipped(*loc)) continue;
    entries.emplace_back(note, *loc);
  }
  return entries;
}

void Composer::lay_entries_ahead(const Regions& regions) {
  entries_ahead = true;
  const auto entries = entries_to_lay_ahead();
  if (entries.size() < 2 || par::observing_lines()) return;
  lay_entries(engine, entries, regions, *notes.styles, notes.styles_hash, engine.route, nullptr);
}

void lay_entries(const library::Engine& engine,
                 std::span<const std::pair<Content, library::Location>> entries,
                 const Regions& regions, const StyleChain& styles, utils::Hash128 styles_hash,
                 const library::Route& route, const std::atomic<bool>* stop) {
  Regions pod = regions;
  pod.axis_flags.y = false;
  Regions tall = pod;
  tall.size.y = pod.full_height;
  const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
  // What these layouts find, warnings and errors among them, and what they ask of the
  // introspector come again from the memo where the entries are placed. An entry whose
  // layout depends on the height left is laid out here as well, for its paragraphs.
  page_run_pool().for_each_batched(entries.size(), 4, [&](std::size_t i) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return;
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
    AheadEngine ahead(engine, route);
    library::Engine& task = ahead.engine;
    const auto& [note, loc] = entries[i];
    auto entry = entry_in_full_height(task, note, loc, styles, styles_hash, tall);
    if (entry && entry->free) return;
    (void)layout_fragment(task, entry_of(note, loc), library::Locator(loc.v, nullptr), styles, pod);
  });
}

SourceResult<Fragment> Composer::lay_entry(const Content& note, library::Location loc,
                                           const Regions& pod) {
  // The exact layout where the full-height one would not be the same: a block that does
  // not fit whole, or a region whose flow stops before its first block.
  if (pod.size.y <= pod.full_height && !pod.is_full()) {
    Regions tall = pod;
    tall.size.y = pod.full_height;
    // What the entry pushes goes to the flow's sink only once the layout is taken.
    library::Sink sink;
    memo::TrackedMut<library::Sink> tracked(sink);
    library::Engine probe(engine.world, engine.library, engine.introspector, engine.traced, tracked,
                          engine.route);
    auto entry = entry_in_full_height(probe, note, loc, *notes.styles, notes.styles_hash, tall);
    // An entry of no height would move on from every region alike, as the flow makes no
    // progress with it: the exact layout says where it stops.
    if (entry && entry->free && entry->fragment.frames.size() == 1 &&
        !entry->fragment.frames.front().height().is_zero() &&
        entry->fragment.frames.front().height() <= pod.size.y) {
      if (!sink_empty(sink)) library::sink_extend(engine.sink, std::move(sink));
      return std::move(entry->fragment);
    }
  }
  return layout_fragment(engine, entry_of(note, loc), library::Locator(loc.v, nullptr),
                         *notes.styles, pod);
}

SourceResult<Frame> Composer::separator_frame(Size base) {
  if (notes.laid_separator && notes.laid_separator->base == base)
    return notes.laid_separator->frame;
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked(sink);
  library::Engine probe(engine.world, engine.library, engine.introspector, engine.traced, tracked,
                        engine.route);
  auto sep = layout_frame(probe, notes.separator, library::Locator::root(), *notes.styles,
                          library::Region{base, Axes<bool>{false, false}});
  // What a layout pushes goes out with every column that lays it out, as before: only a
  // layout that pushed nothing is kept.
  const bool quiet = sink_empty(sink);
  library::sink_extend(engine.sink, std::move(sink));
  if (sep && quiet) notes.laid_separator = NoteStyle::LaidSeparator{base, *sep};
  return sep;
}

FlowResult<bool> Composer::footnote(const Content& note, Regions& regions, Abs flow_need,
                                    bool migratable, std::vector<Content>& more, bool in_flow) {
  const auto loc = note.location();
  if (!loc || note.elem_data<library::FootnoteElem>().body.label() != nullptr) return false;
  if (skipped(*loc)) return false;
  ++notes_met;
  const auto same = [&](const Content& q) { return q.location() == loc; };
  if (std::ranges::any_of(work.queued_notes, same) || std::ranges::any_of(held_notes, same))
    return false;
  if (!work.note_rest.empty() || !work.queued_notes.empty() ||
      !column_insertions.note_rest.empty() || !held_notes.empty()) {
    work.queued_notes.push_back(note);
    return false;
  }
  const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
    return std::unexpected(Stop::error(error_at(Span::detached(), "compilation was cancelled")));
  std::optional<Frame> separator;
  Abs separator_need;
  if (column_insertions.notes.empty()) {
    auto sep = separator_frame(regions.base());
    if (!sep) return std::unexpected(Stop::error(std::move(sep.error())));
    separator_need = notes.clearance + sep->height();
    separator = std::move(*sep);
  }
  Regions pod = regions;
  pod.axis_flags.y = false;
  pod.size.y -= flow_need + separator_need + notes.gap;
  auto laid = lay_entry(note, *loc, pod);
  if (!laid) return std::unexpected(Stop::error(std::move(laid.error())));
  std::vector<Frame>& frames = laid->frames;
  if (frames.empty()) return false;
  // The pieces of an entry broken over columns are drawn after the flow of each, so what
  // the entry leaves open at the end of one piece goes on in the next, not in the flow.
  // They name the entry's own location (as `entry_of` gives it).
  if (frames.size() > 1) {
    const library::GroupParent piece{library::location_variant(*loc, 1), true};
    for (Frame& f : frames) f.set_parent(piece);
  }
  const bool first_empty = frames.front().is_empty();
  const bool has_content =
      std::ranges::any_of(frames, [](const Frame& f) { return !f.is_empty(); });
  if (first_empty && has_content) {
    if (migratable && regions.may_progress()) return std::unexpected(Stop::finish(false));
    if (regions.may_progress() || !flow_need.is_zero()) {
      work.queued_notes.push_back(note);
      return false;
    }
  }
  for (const Frame& f : frames) find_notes_into(more, f);
  if (separator) {
    column_insertions.notes.push_back(offset_frame(std::move(*separator), notes.clearance));
    column_insertions.height += separator_need;
    regions.size.y -= separator_need;
  }
  const Abs note_need = frames.front().height() + notes.gap;
  if (in_flow)
    flow_notes.push_back({note, *loc, column_insertions.notes.size(),
                          column_insertions.notes.size() + 1, frames.size() > 1});
  column_insertions.notes.push_back(offset_frame(std::move(frames.front()), notes.gap));
  column_insertions.height += note_need;
  column_insertions.skips.push_back(*loc);
  regions.size.y -= note_need;
  // Kept with the area, which outlives the relayout this placement causes; the work
  // takes them when the column is done.
  for (std::size_t i = 1; i < frames.size(); ++i)
    column_insertions.note_rest.push_back(std::move(frames[i]));
  return true;
}

void Composer::follow_moved_references(const Frame& flow) {
  Insertions& area = column_insertions;
  auto& queue = work.queued_notes;
  // The held notes wait first: their references stand in entries placed here, ahead of
  // every reference whose note waits in the queue.
  const auto hold = [&](auto keep) {
    std::vector<Content> held;
    for (Content& n : held_notes)
      if (keep(n)) held.push_back(std::move(n));
    held_notes.clear();
    queue.insert(queue.begin(), std::make_move_iterator(held.begin()),
                 std::make_move_iterator(held.end()));
  };
  // A column that keeps nothing of its flow has no better page to send a note to: its
  // reference moved on because the note and the reference do not fit in one column.
  if (flow_notes.empty() || std::ranges::all_of(flow.items(), [](const auto& p) {
        return std::holds_alternative<TagItem>(p.second.v);
      })) {
    hold([](const Content&) { return true; });
    return;
  }
  // The references this column shows: in its flow, and in the entries it keeps (a note
  // inside an entry).
  std::vector<library::Location> shown;
  std::vector<const Frame*> open;
  // The walk ends once every note placed for the flow has its reference.
  std::size_t unseen = flow_notes.size();
  const auto show = [&](const Frame& frame) {
    if (unseen == 0) return;
    open.assign(1, &frame);
    while (!open.empty() && unseen > 0) {
      const Frame* f = open.back();
      open.pop_back();
      for (const auto& [p, item] : f->items()) {
        if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
          open.push_back(&g->frame);
        } else if (const auto* t = std::get_if<TagItem>(&item.v)) {
          if (t->kind == TagItem::Kind::Start && t->element.is<library::FootnoteElem>()) {
            if (std::ranges::find(shown, t->location) != shown.end()) continue;
            shown.push_back(t->location);
            if (std::ranges::any_of(flow_notes,
                                    [&](const FlowNote& n) { return n.location == t->location; }))
              --unseen;
          }
        }
      }
    }
  };
  const auto is_shown = [&](library::Location loc) {
    return std::ranges::find(shown, loc) != shown.end();
  };
  show(flow);
  // A float keeps its place once placed: the references it holds stay with the column.
  for (const auto& [f, top] : area.frames) show(f);
  for (const auto& [f, top] : page_insertions.frames) show(f);
  std::vector<bool> owned(area.notes.size(), false);
  bool rest_owned = false;
  for (const FlowNote& fn : flow_notes) {
    for (std::size_t i = fn.begin; i < fn.end; ++i) owned[i] = true;
    rest_owned = rest_owned || fn.rest;
  }
  for (std::size_t i = 0; i < area.notes.size(); ++i)
    if (!owned[i]) show(area.notes[i]);
  if (!rest_owned)
    for (const Frame& f : area.note_rest) show(f);
  std::vector<bool> kept(flow_notes.size(), false);
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t k = 0; k < flow_notes.size(); ++k) {
      const auto& fn = flow_notes[k];
      if (kept[k] || !is_shown(fn.location)) continue;
      kept[k] = grew = true;
      for (std::size_t i = fn.begin; i < fn.end; ++i) show(area.notes[i]);
      if (fn.rest)
        for (const Frame& f : area.note_rest) show(f);
    }
  }
  if (std::ranges::all_of(kept, [](bool k) { return k; })) {
    hold([](const Content&) { return true; });
    return;
  }
  // A held note whose entry moves on is met again inside that entry. (With a note moved,
  // the walks above went through every frame.)
  hold([&](const Content& n) {
    const auto loc = n.location();
    return loc && is_shown(*loc);
  });
  // The moved entries go; the space they took stays empty, as the flow was laid out
  // without it.
  std::vector<bool> drop(area.notes.size(), false);
  std::vector<Content> moved;
  for (std::size_t k = 0; k < flow_notes.size(); ++k) {
    const auto& fn = flow_notes[k];
    if (kept[k]) continue;
    for (std::size_t i = fn.begin; i < fn.end; ++i) drop[i] = true;
    if (fn.rest) area.note_rest.clear();
    std::erase(area.skips, fn.location);
    moved.push_back(fn.note);
  }
  std::vector<Frame> left;
  for (std::size_t i = 0; i < area.notes.size(); ++i) {
    if (drop[i]) {
      vacated += area.notes[i].height();
    } else {
      left.push_back(std::move(area.notes[i]));
    }
  }
  // A separator over no entry goes too.
  if (left.size() == 1 && area.note_rest.empty()) {
    vacated += left.front().height();
    left.clear();
  }
  area.notes = std::move(left);
  flow_notes.clear();
  // The moved notes come after those queued for references this column shows, and
  // before those queued for references that moved on with theirs.
  const auto at = std::ranges::find_if(queue, [&](const Content& q) {
    const auto loc = q.location();
    return !loc || !is_shown(*loc);
  });
  queue.insert(at, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
}

void Composer::queue_float_notes() {
  if (config.level != FlowLevel::PageBody || notes.styles == nullptr) return;
  for (const Insertions* area : {&page_insertions, &column_insertions}) {
    for (const Content& note : area->float_notes) {
      const auto loc = note.location();
      if (!loc || skipped(*loc)) continue;
      if (std::ranges::any_of(work.queued_notes,
                              [&](const Content& q) { return q.location() == loc; }))
        continue;
      work.queued_notes.push_back(note);
    }
  }
}

FlowResult<void> Composer::place_queued_notes(Regions regions) {
  if (config.level != FlowLevel::PageBody || notes.styles == nullptr) return {};
  if (work.note_rest.empty() && work.queued_notes.empty()) return {};
  std::vector<Frame> rest = std::move(work.note_rest);
  work.note_rest.clear();
  if (!rest.empty()) {
    auto sep = separator_frame(regions.base());
    if (!sep) return std::unexpected(Stop::error(std::move(sep.error())));
    const Abs separator_need = notes.clearance + sep->height();
    column_insertions.notes.push_back(offset_frame(std::move(*sep), notes.clearance));
    column_insertions.height += separator_need;
    regions.size.y -= separator_need;
    // The rest of one entry continues here frame by frame; what does not fit waits for
    // the column after.
    std::size_t used = 0;
    for (; used < rest.size(); ++used) {
      const Abs h = rest[used].height();
      if (used > 0 && !regions.size.y.fits(h)) break;
      column_insertions.notes.push_back(std::move(rest[used]));
      column_insertions.height += h;
      regions.size.y -= h;
    }
    for (std::size_t i = used; i < rest.size(); ++i) work.note_rest.push_back(std::move(rest[i]));
    if (!work.note_rest.empty()) return {};
  }
  std::vector<Content> queued = std::move(work.queued_notes);
  work.queued_notes.clear();
  std::vector<Content> nested;
  for (std::size_t i = 0; i < queued.size(); ++i) {
    auto r = footnote(queued[i], regions, Abs::zero(), false, nested, false);
    if (!r) return std::unexpected(std::move(r.error()));
    for (Content& n : nested) queued.push_back(std::move(n));
    nested.clear();
  }
  return {};
}

FlowResult<Frame> Composer::column(Regions regions) {
  column_insertions = Insertions();
  flow_notes.clear();
  held_notes.clear();
  vacated = Abs::zero();
  if (g_insertions.load() == nullptr && !work.floats.empty())
    if (auto r = place_queued_floats(regions); !r) return std::unexpected(std::move(r.error()));
  queue_float_notes();
  {
    Regions rest = regions;
    rest.size.y -= column_insertions.height;
    if (auto r = place_queued_notes(rest); !r) return std::unexpected(std::move(r.error()));
  }
  const Work checkpoint = work;
  // A note placed for a line shortens the column: the distribution goes on from that line
  // where it can, else starts again.
  std::optional<Distributor> d;
  for (;;) {
    Regions pod = regions;
    pod.size.y -= column_insertions.height;
    start = pod;
    FlowResult<Frame> frame = [&] {
      if (d && d->resume(pod)) return d->go_on();
      work = checkpoint;
      d.emplace(*this, pod);
      return d->distribute();
    }();
    if (frame) {
      follow_moved_references(*frame);
      // Notes placed here stay placed when their reference is met again further on.
      if (!column_insertions.skips.empty()) work.skip(column_insertions.skips);
      for (Frame& f : column_insertions.note_rest) work.note_rest.push_back(std::move(f));
      column_insertions.note_rest.clear();
      Frame done = finalize_area(column_insertions, std::move(*frame), vacated);
      if (line_styles != nullptr) {
        const library::Locator here = line_numbers.next_inner(utils::StableHasher().finish128());
        // Numbering a column asks for as many layouts as it has lines, one after another
        // where the numbers sit close; the numbers of one column wait for none of the
        // others, so they wait for the flow's end when the column stays its region's frame.
        if (config.columns == 1 && page_insertions.frames.empty() &&
            page_insertions.notes.empty() && holds_line_markers(done)) {
          if (numberer != nullptr) {
            numberer->hand(regions_done, here, column_index, done);
          } else {
            unnumbered.push_back(UnnumberedColumn{regions_done, here, column_index});
          }
          return done;
        }
        if (auto r = layout_line_numbers(engine, config, *line_styles, here, column_index, done);
            !r)
          return std::unexpected(Stop::error(std::move(r.error())));
      }
      return done;
    }
    Stop& stop = frame.error();
    if (stop.kind == Stop::Kind::Relayout && !stop.parent) continue;
    return std::unexpected(std::move(stop));
  }
}

SourceResult<void> Composer::number_columns(std::vector<Frame>& frames) {
  if (unnumbered.empty()) return {};
  struct Numbered {
    SourceResult<void> result;
    library::Sink sink;
  };
  std::vector<Numbered> numbered(unnumbered.size());
  const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
  if (unnumbered.size() > 1) ask_line_counter_ahead(engine);
  page_run_pool().for_each_batched(unnumbered.size(), 1, [&](std::size_t i) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return;
    memo::TrackedMut<library::Sink> tracked(numbered[i].sink);
    library::Engine task(engine.world, engine.library, engine.introspector, engine.traced, tracked,
                         engine.route);
    const UnnumberedColumn& c = unnumbered[i];
    numbered[i].result =
        layout_line_numbers(task, config, *line_styles, c.locator, c.column, frames[c.region]);
  });
  unnumbered.clear();
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
    return std::unexpected(error_at(Span::detached(), "compilation was cancelled"));
  for (Numbered& n : numbered) {
    library::sink_extend(engine.sink, std::move(n.sink));
    if (!n.result) return std::unexpected(std::move(n.result.error()));
  }
  return {};
}

FlowResult<Frame> Composer::columns(Regions pod) {
  if (config.columns == 1) return column(pod);
  std::vector<Abs> backlog;
  {
    std::vector<Abs> heights{pod.size.y};
    heights.insert(heights.end(), pod.later_heights.begin(), pod.later_heights.end());
    for (Abs h : heights)
      for (std::size_t i = 0; i < config.columns; ++i) backlog.push_back(h);
    backlog.erase(backlog.begin());
  }
  Regions inner;
  inner.size = Size{config.column_width, pod.size.y};
  inner.later_heights = backlog;
  inner.full_height = pod.full_height;
  inner.final_height = pod.final_height;
  inner.axis_flags = Axes<bool>{true, pod.axis_flags.y};
  Frame out = Frame::hard(Size{pod.size.x, pod.axis_flags.y ? pod.size.y : Abs::zero()});
  Abs offset;
  for (std::size_t i = 0; i < config.columns; ++i) {
    column_index = i;
    auto frame = column(inner);
    if (!frame) return frame;
    if (!pod.axis_flags.y && out.height() < frame->height()) {
      Frame grown = Frame::hard(Size{out.width(), frame->height()});
      for (const auto& [p, item] : out.items()) grown.push(p, item);
      out = std::move(grown);
    }
    const Abs w = frame->width();
    const Abs x = config.rtl ? pod.size.x - offset - w : offset;
    offset += w + config.gutter;
    out.push_frame({x, Abs::zero()}, std::move(*frame));
    inner.next();
  }
  return out;
}

FlowResult<Frame> compose_region(Composer& composer, const Regions& regions) {
  const Work checkpoint = composer.work;
  for (;;) {
    Regions pod = regions;
    pod.size.y -= composer.page_insertions.height;
    auto frame = composer.columns(pod);
    if (frame) return finalize_area(composer.page_insertions, std::move(*frame));
    Stop& stop = frame.error();
    if (stop.kind == Stop::Kind::Relayout && stop.parent) {
      composer.work = checkpoint;
      continue;
    }
    if (stop.kind != Stop::Kind::Error)
      return std::unexpected(Stop::error(
          library::at_span(library::internal_error("a region stopped early"), Span::detached())));
    return std::unexpected(std::move(stop));
  }
}

// ---- The driver ----

namespace {
// Counts relayouts across a thread's flows, for the tests of the relayout loop.
thread_local std::size_t t_relayouts = 0;
}  // namespace

std::size_t relayouts_on_this_thread() { return t_relayouts; }

FlowLocators flow_locators(library::SplitLocator& locator, FlowLevel level) {
  FlowLocators out{locator.next_inner(utils::StableHasher().finish128()), std::nullopt};
  if (level == FlowLevel::PageBody) {
    utils::StableHasher key;
    key.write_str("line numbers");
    out.line_numbers = locator.next_inner(key.finish128());
  }
  return out;
}

namespace {

// Text and the light inline elements around it; a body holding anything else (a raw
// listing, a figure, an image) is not laid out ahead.
bool inline_piece(std::string_view name) {
  static constexpr std::string_view kPieces[] = {
      "space",  "h",      "linebreak",  "box",         "link",           "emph",
      "strong", "symbol", "smartquote", "prefix-info", "pdf-marker-tag", "counter-display"};
  return std::ranges::find(kPieces, name) != std::end(kPieces);
}

// Whether a breakable block's body is a few inline pieces, as a heading's or an outline
// entry's is: a short walk finds no paragraph break, no block and little text. A longer
// body is laid out only where it is placed: laid out ahead as well, it raised the peak
// memory of exporting a long document of listings and figures by several percent.
bool small_body(const Content& elem, const StyleChain& styles) {
  const auto& block = elem.elem_data<library::BlockElem>();
  std::optional<std::optional<library::BlockBody>> chained;
  const auto& body = own_or_styled(block.body, chained, [&] { return block.get_body(styles); });
  if (!body) return false;
  const Content* root = std::get_if<Content>(&body->v);
  if (root == nullptr) return false;
  constexpr std::size_t kPieces = 32, kText = 256;
  std::size_t pieces = 0, text = 0;
  std::vector<const Content*> open{root};
  while (!open.empty()) {
    const Content& c = *open.back();
    open.pop_back();
    if (++pieces > kPieces) return false;
    if (c.is<library::SequenceElem>()) {
      for (const Content& child : c.elem_data<library::SequenceElem>().children)
        open.push_back(&child);
    } else if (c.is<library::StyledElem>()) {
      open.push_back(&c.elem_data<library::StyledElem>().child);
    } else if (c.is<library::TextElem>()) {
      text += c.elem_data<library::TextElem>().text.text.view().size();
      if (text > kText) return false;
    } else if (!inline_piece(c.elem().name())) {
      return false;
    }
  }
  return true;
}

// Lays the blocks of a one-column page body out side by side on the pool, in its first
// region, before the flow places them one after another: headings, outline entries and
// other blocks with content then find their paragraphs in the memo, which are keyed by
// the width and the full height alone, and an unbreakable block, laid out in the space it
// gets wherever it stands, its whole layout. A breakable block's own layout depends on
// the height left where it is placed and is not kept: it would only add to the memory.
// Only the memo keeps what these layouts make, and what they ask of the introspector is
// recorded where each block is placed, from the memo, as without them; their reports
// come again from there too. A flow of a few blocks lays them out where it meets them,
// handing nothing to the pool.
void lay_blocks_ahead(library::Engine& engine, std::span<const Child> children,
                      const Regions& regions) {
  constexpr std::size_t kWorthAhead = 8;
  std::vector<const Child*> blocks;
  for (const Child& c : children) {
    if ((c.kind == Child::Kind::Multi && c.multi->small) ||
        (c.kind == Child::Kind::Single && !c.single->no_content))
      blocks.push_back(&c);
  }
  if (blocks.size() < kWorthAhead || par::observing_lines()) return;
  const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
  const auto lay = [&](std::size_t i) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return;
    AheadEngine ahead(engine, engine.route);
    library::Engine& task = ahead.engine;
    const Child& c = *blocks[i];
    // The space each kind is asked in at its place, but for the height left there.
    if (c.kind == Child::Kind::Single) {
      const SingleChild& single = *c.single;
      library::Region region{regions.base(), regions.axis_flags};
      region.expand.y = region.expand.y && single.alone;
      (void)layout_single_impl(task, *single.elem, single.locator, single.styles, region);
    } else {
      const MultiChild& multi = *c.multi;
      Regions pod = regions;
      pod.axis_flags.y = pod.axis_flags.y && multi.alone;
      // One laid out in the full height wherever it fits is kept: this is that layout.
      if (multi.any_height && !pod.axis_flags.y) {
        pod.size.y = pod.full_height;
        (void)layout_multi_impl(task, *multi.elem, multi.locator, multi.styles, pod);
        return;
      }
      // As the memo lays a block out, with the place linked and the route as it is: its
      // paragraphs are then those the block asks for where it is placed.
      library::Route route = library::Route::nested(task.route.track());
      route.decrease();
      library::Engine inner(task.world, task.library, task.introspector, task.traced, task.sink,
                            route);
      const library::LocatorLink link{memo::Tracked<library::Locator>(multi.locator)};
      (void)layout_multi_directly(inner, *multi.elem, library::Locator(utils::Hash128{}, &link),
                                  multi.styles, pod);
    }
  };
  page_run_pool().for_each_batched(blocks.size(), 4, lay);
}

}  // namespace

namespace {

// Whether a flow of these children lays out the same wherever its block fits whole: one
// block of a small body and automatic height (see `MultiChild::any_height`), with only
// weak spacing, which never starts a region and is trimmed at its end, and tags around
// it. Laid out in the full height, such a flow's single frame is then its frame in any
// shorter space that holds it.
bool height_free(std::span<const Child> children) {
  std::size_t blocks = 0;
  for (const Child& c : children) {
    switch (c.kind) {
      case Child::Kind::Tag:
        break;
      case Child::Kind::Rel:
        if (c.weakness == 0) return false;
        break;
      case Child::Kind::Multi:
        // A sticky block moves on from the end of a region that is not the last, and a
        // region of the full height may be the last where a shorter one is not.
        if (!c.multi->any_height || c.multi->sticky || ++blocks > 1) return false;
        break;
      default:
        return false;
    }
  }
  return blocks == 1;
}

// `free`, when given, is set to whether the flow is height free (see above); a flow that
// is not is then left unlaid, with no frame.
SourceResult<Fragment> layout_flow_probed(library::Engine& engine,
                                          std::span<const library::RealizedPair> children,
                                          library::SplitLocator& locator, const StyleChain& styles,
                                          const Regions& regions_in, std::size_t columns,
                                          RelAbs gutter, FlowLevel level, bool* free) {
  FlowConfig config;
  config.level = level;
  config.columns = regions_in.size.x.is_finite() ? std::max<std::size_t>(columns, 1) : 1;
  config.gutter = relative_to(gutter, regions_in.size.x);
  const double cols = static_cast<double>(config.columns);
  config.column_width =
      not_nan(Abs::raw((regions_in.size.x.to_raw() - config.gutter.to_raw() * (cols - 1)) / cols));
  config.rtl = text_rtl(styles);
  if (level == FlowLevel::PageBody)
    config.line_number_clearance = default_line_number_clearance(styles);

  FlowLocators locators = flow_locators(locator, level);
  Collector collector{engine, library::SplitLocator(locators.collector),
                      Size{config.column_width, regions_in.full_height}, regions_in.axis_flags.x,
                      level};
  {
    const timing::TimingScope scope("collect");
    if (auto r = collector.collect(children); !r) return std::unexpected(std::move(r.error()));
  }
  if (free != nullptr) {
    *free = height_free(collector.children);
    if (!*free) return Fragment{};
  }
  if (level == FlowLevel::PageBody && config.columns == 1)
    lay_blocks_ahead(engine, collector.children, regions_in);

  Composer composer{engine, Work(collector.children), config};
  if (level == FlowLevel::PageBody) {
    // Separator, clearance and gap come from the styles in force for the page run.
    const library::FootnoteEntry entry;
    composer.notes.separator = entry.get_separator(styles);
    composer.notes.clearance = resolve_length(entry.get_clearance(styles), styles);
    composer.notes.gap = resolve_length(entry.get_gap(styles), styles);
    composer.notes.styles = &styles;
    composer.notes.styles_hash = styles.hash128();
    composer.line_styles = &styles;
    composer.line_numbers = library::SplitLocator(*locators.line_numbers);
  }
  Regions regions = regions_in;
  Fragment out;
  const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
  // How composing the regions ended: with the flow done, or with an error that goes out
  // once the columns finished before it are numbered (unless it is to go out at once).
  struct Composed {
    std::optional<Diagnostics> error;
    bool number_first = true;
  };
  std::size_t relayouts = 0;
  const auto compose = [&]() -> Composed {
    for (;;) {
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
        return Composed{error_at(Span::detached(), "compilation was cancelled"), false};
      const std::size_t before = composer.work.children.size();
      const std::size_t tags_before = composer.work.tags.size();
      const std::size_t resumed_before = composer.work.resumed;
      const std::size_t notes_before = composer.work.queued_notes.size() +
                                       composer.work.note_rest.size() + composer.work.floats.size();
      // Notes and floats placed count as progress too: a region may hold only the entries
      // whose references come in the next.
      const std::size_t skips_before = composer.work.skip_count();
      composer.page_insertions = Insertions();
      auto frame = compose_region(composer, regions);
      relayouts += composer.relayouts;
      composer.relayouts = 0;
      if (!frame) return Composed{std::move(frame.error().errors)};
      out.frames.push_back(std::move(*frame));
      composer.regions_done = out.frames.size();
      const bool done = composer.work.done();
      if (done && (!regions.axis_flags.y || regions.later_heights.empty())) return {};
      // Tags left at the very end of the flow belong in its last region.
      if (done && composer.work.children.empty() && !composer.work.tags.empty() &&
          regions.later_heights.empty())
        return {};
      const Regions prev = regions;
      regions.next();
      const bool repeats = prev.later_heights.empty() && regions.size == prev.size;
      if (!done && repeats && composer.work.children.size() == before &&
          composer.work.tags.size() == tags_before && composer.work.resumed == resumed_before &&
          composer.work.queued_notes.size() + composer.work.note_rest.size() +
                  composer.work.floats.size() >=
              notes_before &&
          composer.work.skip_count() == skips_before)
        return Composed{library::at_span(
            library::internal_error("the flow made no progress in a region that repeats"),
            Span::detached())};
    }
  };
  // A long flow with numbered lines throughout has its columns numbered while it goes on;
  // a short one, or one whose lines are numbered only here and there, at its end.
  constexpr std::size_t kWorthNumberingAlong = 64;
  std::optional<ColumnNumberer> numberer;
  if (composer.line_styles != nullptr && config.columns == 1 &&
      composer.work.children.size() >= kWorthNumberingAlong && page_run_pool().workers() > 1 &&
      library::ParLine::get_numbering(styles).has_value())
    numberer.emplace(engine, config, styles);
  // The entries of a long flow's notes are laid out on the pool while the flow is
  // composed, not all at once where its first note is placed: the composer then takes
  // most from the memo, the first ones as soon as they are laid out. Regions that repeat
  // give every region the entries' full height of the first.
  std::vector<std::pair<Content, library::Location>> ahead;
  // What the entries are laid out with, read before the flow is composed beside them.
  const library::Route ahead_route = engine.route;
  const StyleChain* note_styles = composer.notes.styles;
  const utils::Hash128 note_styles_hash = composer.notes.styles_hash;
  if (composer.notes.styles != nullptr && config.columns == 1 && regions_in.later_heights.empty() &&
      page_run_pool().workers() > 1 && !par::observing_lines()) {
    ahead = composer.entries_to_lay_ahead();
    if (ahead.size() < 2) ahead.clear();
    composer.entries_ahead = !ahead.empty();
  }
  std::atomic<bool> flow_done{false};
  Composed composed;
  if (numberer || !ahead.empty()) {
    composer.numberer = numberer ? &*numberer : nullptr;
    const std::size_t tasks = 1 + (numberer ? 1 : 0) + (ahead.empty() ? 0 : 1);
    // The flow is the first task, so it is taken first, by this thread unless another is
    // already looking for work; the numberer waits only for the flow, and never long,
    // and the entries are laid out only while the flow goes on.
    (void)page_run_pool().map(tasks, [&](std::size_t i) {
      if (i == 0) {
        struct Close {
          ColumnNumberer* n;
          std::atomic<bool>& done;
          ~Close() {
            done.store(true, std::memory_order_relaxed);
            if (n != nullptr) n->close();
          }
        } close{composer.numberer, flow_done};
        composed = compose();
      } else if (i == 1 && numberer) {
        numberer->run();
      } else {
        lay_entries(engine, ahead, regions_in, *note_styles, note_styles_hash, ahead_route,
                    &flow_done);
      }
      return true;
    });
    composer.numberer = nullptr;
  } else {
    composed = compose();
  }
  t_relayouts += relayouts;
  if (composed.error && !composed.number_first) return std::unexpected(std::move(*composed.error));
  // A column numbered before a region that failed fails first.
  if (numberer) {
    if (auto numbered = numberer->finish(out.frames); !numbered)
      return std::unexpected(std::move(numbered.error()));
  }
  if (auto numbered = composer.number_columns(out.frames); !numbered)
    return std::unexpected(std::move(numbered.error()));
  if (composed.error) return std::unexpected(std::move(*composed.error));
  // Queued tags that no region took are placed at the end of the last frame.
  if (!composer.work.tags.empty() && !out.frames.empty()) {
    Frame& last = out.frames.back();
    for (const TagItem* t : composer.work.tags)
      last.push({Abs::zero(), last.height()}, FrameItem{*t});
  }
  return out;
}

}  // namespace

SourceResult<Fragment> layout_flow(library::Engine& engine,
                                   std::span<const library::RealizedPair> children,
                                   library::SplitLocator& locator, const StyleChain& styles,
                                   const Regions& regions_in, std::size_t columns, RelAbs gutter,
                                   FlowLevel level) {
  return layout_flow_probed(engine, children, locator, styles, regions_in, columns, gutter, level,
                            nullptr);
}

namespace {

SourceResult<Fragment> layout_fragment_probed(library::Engine& engine, const Content& content,
                                              const library::Locator& locator,
                                              const StyleChain& styles, const Regions& regions,
                                              std::size_t columns, RelAbs gutter, bool* free) {
  if (!regions.size.x.is_finite() && regions.axis_flags.x)
    return std::unexpected(error_at(content.span(), "cannot expand into infinite width"));
  if (!regions.size.y.is_finite() && regions.axis_flags.y)
    return std::unexpected(error_at(content.span(), "cannot expand into infinite height"));
  library::Engine inner(engine.world, engine.library, engine.introspector, engine.traced,
                        engine.sink, library::Route::nested(engine.route.track()));
  if (auto depth = inner.route.check_layout_depth(); !depth)
    return std::unexpected(library::at_span(depth.error(), content.span()));
  const auto routines = library::routines();
  if (routines.realize == nullptr)
    return std::unexpected(error_at(content.span(), "realization is not installed"));
  library::SplitLocator split(locator);
  library::Arenas arenas;
  bool block = true;
  auto pairs = routines.realize(library::RealizationKind{library::RealizeFragment{&block}}, inner,
                                split, arenas, content, styles);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  if (free != nullptr && !block) {
    *free = false;
    return Fragment{};
  }
  return layout_flow_probed(inner, *pairs, split, styles, regions, columns, gutter,
                            block ? FlowLevel::Block : FlowLevel::Inline, free);
}

}  // namespace

SourceResult<Fragment> layout_fragment_with(library::Engine& engine, const Content& content,
                                            const library::Locator& locator,
                                            const StyleChain& styles, const Regions& regions,
                                            std::size_t columns, RelAbs gutter) {
  return layout_fragment_probed(engine, content, locator, styles, regions, columns, gutter,
                                nullptr);
}

SourceResult<EntryLayout> entry_in_full_height(library::Engine& engine, const Content& note,
                                               library::Location loc, const StyleChain& styles,
                                               utils::Hash128 styles_hash, const Regions& tall) {
  using library::Introspector;
  using library::Route;
  using library::Sink;
  using library::Traced;
  using library::World;
  static auto& cache =
      memo::Cache<SourceResult<EntryLayout>, memo::Tracked<World>, memo::Tracked<Introspector>,
                  memo::Tracked<Traced>, memo::Tracked<Route>, memo::TrackedMut<Sink>>::make();
  // The entry's locator has no outer link: the note's place is all of it.
  utils::StableHasher h;
  h.write_u128(engine.library->hash128());
  h.write_u128(note.hash128());
  h.write_u128(loc.v);
  h.write_u128(styles_hash);
  h.write_u128(key_of(tall));
  const library::Library* library = engine.library;
  const Route route_value = engine.route;
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> outer,
          memo::TrackedMut<Sink> sink) -> SourceResult<EntryLayout> {
        // As the memo lays a block out: the entry's own route adds no level.
        Route route = Route::nested(outer);
        route.decrease();
        library::Engine inner(world, library, introspector, traced, sink, route);
        EntryLayout out;
        auto laid =
            layout_fragment_probed(inner, entry_of(note, loc), library::Locator(loc.v, nullptr),
                                   styles, tall, 1, RelAbs{}, &out.free);
        if (!laid) return std::unexpected(std::move(laid.error()));
        out.fragment = std::move(*laid);
        return out;
      },
      engine.world, engine.introspector, engine.traced, route_value.track(), engine.sink);
}

SourceResult<Fragment> layout_fragment(library::Engine& engine, const Content& content,
                                       const library::Locator& locator, const StyleChain& styles,
                                       const Regions& regions) {
  return layout_fragment_with(engine, content, locator, styles, regions, 1, RelAbs{});
}

SourceResult<Frame> layout_frame(library::Engine& engine, const Content& content,
                                 const library::Locator& locator, const StyleChain& styles,
                                 library::Region region) {
  // An empty body, as in `rect[]`, flows into nothing: no realization, no flow.
  if (content.is<library::SequenceElem>() &&
      content.elem_data<library::SequenceElem>().children.empty()) {
    if (!region.size.x.is_finite() && region.expand.x)
      return std::unexpected(error_at(content.span(), "cannot expand into infinite width"));
    if (!region.size.y.is_finite() && region.expand.y)
      return std::unexpected(error_at(content.span(), "cannot expand into infinite height"));
    return Frame::soft(Size{region.expand.x ? region.size.x : Abs::zero(),
                            region.expand.y ? region.size.y : Abs::zero()});
  }
  Regions regions;
  regions.size = region.size;
  regions.full_height = region.size.y;
  regions.axis_flags = region.expand;
  auto frag = layout_fragment(engine, content, locator, styles, regions);
  if (!frag) return std::unexpected(std::move(frag.error()));
  auto frame = std::move(*frag).into_frame();
  if (!frame) return std::unexpected(library::at_span(frame.error(), content.span()));
  return std::move(*frame);
}

SourceResult<Fragment> layout_columns(library::Engine& engine, const Content& elem,
                                      const library::Locator& locator, const StyleChain& styles,
                                      const Regions& regions) {
  const timing::TimingScope scope("layout_columns");
  const auto& columns = elem.elem_data<library::ColumnsElem>();
  return layout_fragment_with(engine, columns.body, locator, styles, regions,
                              columns.get_count(styles).v,
                              resolve_rel(columns.get_gutter(styles), styles));
}

}  // namespace morvane::layout
