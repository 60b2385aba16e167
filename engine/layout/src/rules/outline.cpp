// Outlines: the title and the entries; an entry as a link to its element around its
// prefix and inner part, indented by level. With the auto indent each entry records its
// prefix's width, and the next attempt lines every level up with the widest.

#include <cmath>

#include "morvane/layout/layout.hpp"
#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/outline.hpp"
#include "morvane/library/model/outline.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::layout::rules {

namespace {

using library::Diagnostics;
using library::Rel;
using library::SourceDiagnostic;
using library::Span;

Diagnostics error_at(Span span, std::string_view message) {
  return Diagnostics({SourceDiagnostic::error(span, library::SharedString(message))});
}

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

Content h_of(Abs amount) {
  library::HElem h;
  h.amount = library::Spacing::rel(Rel{{}, library::Length{amount.to_raw(), 0}});
  return Content::make(std::move(h));
}

// The prefix and the inner part in a block whose start inset is the level's base plus
// the hang; the prefix is pulled back into the hang.
RuleResult indented(Engine& engine, const StyleChain& styles, const Content& entry, Span span,
                    std::optional<Content> prefix, Content inner, library::Length gap) {
  const auto outline = library::OutlineEntry::get_enclosing(styles);
  if (!outline || !outline->is<library::OutlineElem>())
    return std::unexpected(error_at(span, "must be called within the context of an outline"));
  const auto key = outline->location();
  if (!key)
    return std::unexpected(
        library::at_span(library::internal_error("an outline without a location"), span));
  const std::uint64_t level = entry.elem_data<library::OutlineEntry>().level.v;

  std::optional<Abs> prefix_width, prefix_inset;
  if (prefix) {
    const library::LocatorLink link = library::LocatorLink::measure(*key, span);
    const library::Locator locator(utils::hash128(key->v), &link);
    auto frame = layout_frame(
        engine, *prefix, locator, styles,
        library::Region{library::Size{Abs::inf(), Abs::inf()}, library::Axes<bool>{false, false}});
    if (!frame) return std::unexpected(std::move(frame.error()));
    prefix_width = frame->width();
    const Abs gap_abs = library::text::resolve_length(gap, styles);
    prefix_inset = Abs::raw(finite_or_zero(prefix_width->to_raw() + gap_abs.to_raw()));
  }

  const auto indent = outline->elem_data<library::OutlineElem>().get_indent(styles);
  Rel base{};
  std::optional<Abs> hang;
  if (indent.is_auto()) {
    const auto slots = library::outline_prefix_widths(engine, *key, span);
    const Abs fallback = Abs::raw(
        finite_or_zero(library::text::resolve_length(library::Length{0, 1.2}, styles).to_raw()));
    const auto width = [&](std::size_t i) {
      return i < slots.size() && slots[i] ? *slots[i] : fallback;
    };
    double sum = 0;
    for (std::uint64_t i = 0; i + 1 < level && i < (1u << 12); ++i) sum += width(i).to_raw();
    base = Rel{{}, library::Length{finite_or_zero(sum), 0}};
    if (prefix_inset) hang = std::max(*prefix_inset, width(static_cast<std::size_t>(level - 1)));
  } else if (const Rel* per = std::get_if<Rel>(&indent.custom_value().v)) {
    const double n = static_cast<double>(level - 1);
    base = Rel{library::Ratio{finite_or_zero(per->rel.v * n)},
               library::Length{finite_or_zero(per->abs.abs * n), finite_or_zero(per->abs.em * n)}};
    hang = prefix_inset;
  } else {
    const auto& f = std::get<library::Func>(indent.custom_value().v);
    auto v =
        library::call_func(engine, f, {library::Value(static_cast<std::int64_t>(level - 1))}, span);
    if (!v) return std::unexpected(std::move(v.error()));
    auto r = library::Cast<Rel>::from(*v);
    if (!r) return std::unexpected(library::at_span(r.error(), span));
    base = *r;
    hang = prefix_inset;
  }

  Content body;
  if (prefix) {
    std::vector<Content> seq;
    if (indent.is_auto()) {
      library::PrefixInfo info;
      info.key = *key;
      info.level = library::NonZero<std::uint64_t>{level};
      info.inset = library::Length{prefix_inset->to_raw(), 0};
      seq.push_back(Content::make(std::move(info)));
    }
    seq.push_back(h_of(Abs::raw(-hang->to_raw())));
    seq.push_back(library::pdf::label(std::move(*prefix)));
    seq.push_back(h_of(Abs::raw(finite_or_zero(hang->to_raw() - prefix_width->to_raw()))));
    seq.push_back(std::move(inner));
    body = library::sequence(std::move(seq));
  } else {
    body = std::move(inner);
  }

  Rel start = base;
  start.abs.abs = finite_or_zero(start.abs.abs + (hang ? hang->to_raw() : 0.0));
  library::Sides<std::optional<Rel>> inset;
  switch (library::text::text_dir(styles).kind) {
    case library::Dir::Kind::Ltr:
      inset.left = start;
      break;
    case library::Dir::Kind::Rtl:
      inset.right = start;
      break;
    case library::Dir::Kind::Ttb:
      inset.top = start;
      break;
    case library::Dir::Kind::Btt:
      inset.bottom = start;
      break;
  }
  library::BlockElem block;
  block.inset = inset;
  block.body = std::optional<library::BlockBody>(library::BlockBody{std::move(body)});
  return Content::make(std::move(block)).spanned(span);
}

}  // namespace

RuleResult OUTLINE_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  std::vector<Content> seq;
  if (auto title = library::outline_realize_title(elem, styles)) seq.push_back(std::move(*title));
  auto entries = library::outline_realize_flat(elem, engine, styles);
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (Content& e : *entries) seq.push_back(std::move(e));
  return library::pdf::outline_body(library::sequence(std::move(seq)));
}

RuleResult OUTLINE_ENTRY_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  const Span span = elem.span();
  auto loc = library::outline_entry_location(elem);
  if (!loc) return std::unexpected(library::at_span(loc.error(), span));
  auto prefix = library::outline_entry_prefix(elem, engine, styles, span);
  if (!prefix) return std::unexpected(std::move(prefix.error()));
  auto inner = library::outline_entry_inner(elem, engine, styles, span);
  if (!inner) return std::unexpected(std::move(inner.error()));
  auto block = indented(engine, styles, elem, span, std::move(*prefix), std::move(*inner),
                        library::Length{0, 0.5});
  if (!block) return block;
  library::DirectLinkElem link;
  link.loc = *loc;
  link.body = std::move(*block);
  return Content::make(std::move(link)).spanned(span);
}

RuleResult PREFIX_INFO_RULE(const Content&, Engine&, const StyleChain&) { return Content::empty(); }

}  // namespace morvane::layout::rules
