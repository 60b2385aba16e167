// Headings, titles, quotes and dividers, assembled from other elements.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/divider.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/generated/title.hpp"
#include "morvane/library/model/title.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/quote.hpp"
#include "morvane/library/generated/shapes.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/layout/elements.hpp"
#include "morvane/library/model/heading.hpp"
#include "morvane/library/model/outline.hpp"
#include "morvane/library/model/quote.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/layout/lines.hpp"
#include "morvane/layout/par.hpp"
#include "morvane/library/foundations/recipe.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::layout::rules {

namespace {

Content spanned_if_detached(Content c, library::Span span) {
  if (c.span().is_detached()) c.set_span(span);
  return c;
}

}  // namespace

RuleResult QUOTE_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& quote = elem.elem_data<library::QuoteElem>();
  const bool block = quote.get_block(styles);
  const library::Smart<bool> quotes = quote.get_quotes(styles);
  Content realized = quote.body;
  const bool quoting = quotes.is_custom() ? quotes.custom_value() : !block;
  if (quoting) {
    realized = library::quote_quoted(
        library::sequence({library::shared_hole(), std::move(realized), library::shared_hole()}),
        styles);
  }
  const std::optional<library::Attribution> attribution = quote.get_attribution(styles);

  if (block) {
    std::vector<Content> parts;
    parts.push_back(spanned_if_detached(library::packed_block(std::move(realized)), elem.span()));
    if (attribution) {
      library::VElem v;
      v.amount = library::Spacing::rel(library::Rel{library::Ratio{0}, library::Length{0, 0.9}});
      v.weak = true;
      parts.push_back(Content::make(std::move(v)));
      const Content aligned =
          library::styled(attribution->realize(elem.span()),
                          library::Style(library::Property{
                              library::AlignElem::elem(), library::AlignElem::k_alignment,
                              library::Block::of<library::Alignment>(
                                  library::Alignment::of(library::HAlignment::End))}));
      parts.push_back(library::packed_block(aligned));
    }
    library::PadElem pad;
    pad.body = library::sequence(std::move(parts));
    return Content::make(std::move(pad));
  }

  if (attribution) {
    if (const auto* label = std::get_if<library::LabelValue>(&attribution->v)) {
      library::CiteElem cite;
      cite.key = *label;
      return library::sequence({std::move(realized), Content::make(library::SpaceElem{}),
                                Content::make(std::move(cite)).spanned(elem.span())});
    }
  }
  return realized;
}

namespace {

library::Spacing em_spacing(double em) {
  return library::Spacing::rel(library::Rel{library::Ratio{0}, library::Length{0, em}});
}

Content text_content(std::string_view s) {
  library::TextElem t;
  t.text = library::Str{library::SharedString(s)};
  return Content::make(std::move(t));
}

// How wide the number is on a line of its own, as layout will draw it.
SourceResult<library::Abs> measured_width(Engine& engine, const Content& number,
                                          library::Location location, library::Span span,
                                          const StyleChain& styles) {
  const library::LocatorLink link = library::LocatorLink::measure(location, span);
  const library::Locator locator(utils::Hash128{}, &link);
  const library::Region region{library::Size{library::Abs::inf(), library::Abs::inf()},
                               library::Axes<bool>{false, false}};
  auto frame = layout_frame(engine, number, locator, styles, region);
  if (!frame) return std::unexpected(std::move(frame.error()));
  return frame->width();
}

}  // namespace

// A text or regex rule, a rule on what holds the text, or one whose selector is not read
// here; an element or label rule for anything else never selects it.
bool rules_may_reach_text(const StyleChain& styles,
                          std::span<const library::ContentVtable* const> also) {
  using library::Selector;
  const auto reaches = [also](const library::ContentVtable* t) {
    return t == nullptr || t == &library::TextElem::elem().table() ||
           t == &library::SequenceElem::elem().table() ||
           t == &library::StyledElem::elem().table() || t == &library::ParElem::elem().table() ||
           t == &library::SpaceElem::elem().table() ||
           std::find(also.begin(), also.end(), t) != also.end();
  };
  return styles.walk([&](const library::Style& entry) {
    const library::Recipe* r = entry.recipe();
    if (r == nullptr || !r->selector) return false;
    const auto* sel = library::dyn_cast<Selector>(*r->selector);
    // Realization passes over a rule whose selector is no selector.
    if (sel == nullptr) return false;
    if (sel->kind() == Selector::Kind::Label) return false;
    return sel->kind() != Selector::Kind::Elem || reaches(sel->node().elem);
  });
}

namespace {

// Whether the text holds a character of a mandatory line break class.
bool has_mandatory_break(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x0A && c <= 0x0D) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
      return true;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9))
      return true;
  }
  return false;
}

}  // namespace

namespace {

// What the chain decides for a lone text, read once per chain for the texts that share
// it (the headings of one level, the line numbers of a document): whether the text is
// left to layout (a rule may reach it, or its line would carry a located numbering
// marker), and else the settings of its line. Both read the chain's values alone.
struct Settled {
  utils::Hash128 chain;
  bool left = false;
  par::InlineConfig config;
};

const Settled& settle(const Content& text, const StyleChain& styles,
                      std::optional<utils::Hash128> known = std::nullopt) {
  thread_local std::array<std::optional<Settled>, 4> settled;
  thread_local std::size_t next_slot = 0;
  const utils::Hash128 chain = known ? *known : styles.hash128();
  for (const auto& slot : settled)
    if (slot && slot->chain == chain) return *slot;
  const std::array<library::RealizedPair, 1> pairs{library::RealizedPair{&text, styles}};
  Settled fresh{chain, rules_may_reach_text(styles, {}), {}};
  if (!fresh.left) {
    fresh.config = par::configure(par::ParSettings::of(styles), pairs, styles, std::nullopt);
    if (fresh.config.numbering_marker) fresh = Settled{chain, true, {}};
  }
  settled[next_slot] = std::move(fresh);
  const Settled& out = *settled[next_slot];
  next_slot = (next_slot + 1) % settled.size();
  return out;
}

bool nonempty_text(const Content& text) {
  return text.is<library::TextElem>() &&
         !text.elem_data<library::TextElem>().text.text.view().empty();
}

const library::Size k_unbounded{library::Abs::inf(), library::Abs::inf()};

// The lines of a text with no mandatory break in a width without bound. Every line fits
// there: first fit carries each opportunity over to the text's end, and the optimizing
// breaker, whose lines before the last cost a line stretched ten times at least, finds
// nothing cheaper than the one line, unless a negative hyphenation cost pays for a break.
// That line is built as the breakers build it; the opportunities are not walked.
std::vector<par::Line> unbroken(Engine& engine, const par::Preparation& p, library::Abs width) {
  const par::InlineConfig& config = *p.config;
  const bool simple = config.linebreaks == library::Linebreaks::Simple;
  const bool costs_nothing_less = library::text::Costs::or_full(config.costs.hyphenation).v >= 0;
  if (!p.text.empty() && std::isinf(width.to_raw()) && width.to_raw() > 0 &&
      (simple || costs_nothing_less)) {
    std::vector<par::Line> lines;
    lines.reserve(1);
    lines.push_back(par::line(engine, p, 0, p.text.size(),
                              par::Breakpoint{p.text.size(), par::BreakKind::Mandatory}, nullptr));
    if (width.fits(lines.front().width)) return lines;
  }
  return par::linebreak(engine, p, width);
}

}  // namespace

// Nothing in the chain reshapes the text, so it is one run of inline content, and with
// no mandatory break in it both line breakers give one line from its start to its end,
// whose width with the paragraph's own additions is the frame's.
std::optional<SourceResult<library::Abs>> lone_text_width(Engine& engine, const Content& text,
                                                          const StyleChain& styles) {
  if (!nonempty_text(text)) return std::nullopt;
  const Settled& found = settle(text, styles);
  if (found.left) return std::nullopt;
  const par::InlineConfig config = found.config;
  // Layout of a fragment checks its depth one level below a memoised layout's.
  const library::Route deeper = library::Route::nested(engine.route.track());
  if (auto depth = deeper.check_layout_depth(); !depth)
    return std::unexpected(library::at_span(depth.error(), text.span()));
  const std::array<library::RealizedPair, 1> pairs{library::RealizedPair{&text, styles}};
  auto collected = par::collect(engine, pairs, library::Locator::root(), k_unbounded, config);
  if (!collected) return std::unexpected(std::move(collected.error()));
  if (collected->text.empty() || has_mandatory_break(collected->text)) return std::nullopt;
  const std::string joined = std::move(collected->text);
  const par::Preparation p = par::prepare(engine, config, joined, std::move(collected->segments),
                                          std::move(collected->spans));
  const par::Line line =
      par::line(engine, p, 0, joined.size(),
                par::Breakpoint{joined.size(), par::BreakKind::Mandatory}, nullptr);
  const double width = (line.width + config.hanging_indent).to_raw();
  return library::Abs::raw(std::isfinite(width) ? width : 0.0);
}

// The same text realized as a paragraph again would be this one pair under the same
// chain, so it is collected, prepared, broken and committed as that paragraph would be.
// A text of inline content alone places nothing with the locator.
std::optional<SourceResult<Frame>> lone_text_line(Engine& engine, const Content& text,
                                                  const StyleChain& styles,
                                                  const library::Locator& locator,
                                                  std::optional<utils::Hash128> chain) {
  if (!nonempty_text(text)) return std::nullopt;
  const Settled& found = settle(text, styles, chain);
  if (found.left) return std::nullopt;
  // Held as the paragraph entry holds its paragraphs, so that whoever watches paragraph
  // layout's lines sees this one as it saw it when the flow laid it out.
  par::PreparedPar prepared;
  prepared.children.reserve(1);
  prepared.children.push_back(library::RealizedPair{&text, styles});
  prepared.config = found.config;
  auto collected = par::collect(engine, prepared.children, locator, k_unbounded, prepared.config);
  if (!collected) return std::unexpected(std::move(collected.error()));
  if (collected->text.empty() || has_mandatory_break(collected->text)) return std::nullopt;
  prepared.collected = std::move(*collected);
  prepared.prep =
      par::prepare(engine, prepared.config, prepared.collected.text,
                   std::move(prepared.collected.segments), std::move(prepared.collected.spans));
  const par::Preparation& p = prepared.prep;
  const library::Abs width = par::break_width(prepared, k_unbounded);
  const std::vector<par::Line> lines = unbroken(engine, p, width);
  if (lines.size() != 1) return std::nullopt;
  par::observe_lines(prepared, lines, width);
  auto frames = par::finalize(engine, p, lines, k_unbounded, false, locator);
  if (!frames) return std::unexpected(std::move(frames.error()));
  if (frames->size() != 1) return std::nullopt;
  return std::move(frames->front());
}

const library::Styles& unnumbered_lines() {
  // Never released: a worker may still ask while the process exits.
  static const library::Styles* const styles =
      new library::Styles(std::vector<library::Style>{library::outline_prefix_unnumbered()});
  return *styles;
}

namespace {

// The width of a number synthesis stored as text. Nothing in it is locatable, so where it
// is measured does not matter: equal numbers in equal styles are measured once, across
// headings and compile attempts, while the world and the other tracked inputs answer
// as before.
SourceResult<library::Abs> text_number_width(Engine& engine, std::string_view number,
                                             const StyleChain& styles) {
  using library::Introspector;
  using library::Route;
  using library::Sink;
  using library::Traced;
  using library::World;
  static auto& cache =
      memo::Cache<SourceResult<library::Abs>, memo::Tracked<World>, memo::Tracked<Introspector>,
                  memo::Tracked<Traced>, memo::Tracked<Route>, memo::TrackedMut<Sink>>::make();
  utils::StableHasher h;
  h.write_u128(engine.library->hash128());
  h.write_str(number);
  h.write_u128(styles.hash128());
  const library::Library* library = engine.library;
  const Route route_value = engine.route;
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> outer,
          memo::TrackedMut<Sink> sink) -> SourceResult<library::Abs> {
        library::Engine inner(world, library, introspector, traced, sink, Route::nested(outer));
        const Content text = text_content(number);
        // Only the width counts, and a line-number marker has none: without it the number
        // is measured as one shaped line, where a marker would send it through a frame.
        const StyleChain unnumbered = styles.chain(unnumbered_lines());
        if (auto width = lone_text_width(inner, text, unnumbered)) return std::move(*width);
        const library::Region region{library::Size{library::Abs::inf(), library::Abs::inf()},
                                     library::Axes<bool>{false, false}};
        auto frame = layout_frame(inner, text, library::Locator::root(), unnumbered, region);
        if (!frame) return std::unexpected(std::move(frame.error()));
        return frame->width();
      },
      engine.world, engine.introspector, engine.traced, route_value.track(), engine.sink);
}

}  // namespace

RuleResult HEADING_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& heading = elem.elem_data<library::HeadingElem>();
  const library::Smart<library::Length> hanging = heading.get_hanging_indent(styles);
  library::Abs indent = hanging.is_custom()
                            ? library::text::resolve_length(hanging.custom_value(), styles)
                            : library::Abs::zero();
  std::optional<library::Dir> dir;
  const auto direction = [&] {
    if (!dir) dir = library::text::text_dir(styles);
    return *dir;
  };
  const auto numbering = heading.get_numbering(styles);
  const bool numbered = numbering && elem.location();
  if (!numbered && indent == library::Abs::zero()) return library::packed_block(heading.body);
  // The block's pieces in one sequence: the space the first line starts back by, when it
  // hangs, then the number and its gap, when numbered, then the body.
  std::vector<Content> parts;
  parts.reserve(4);
  parts.emplace_back();
  if (numbered) {
    // A pattern's number is the text synthesis stored; only functions are called again.
    const bool stored =
        heading.numbers && std::holds_alternative<library::NumberingPattern>(numbering->v);
    SourceResult<Content> number =
        stored ? SourceResult<Content>(text_content(heading.numbers->text.view()))
               : library::heading_counter().display_at(engine, *elem.location(), styles, *numbering,
                                                       elem.span());
    if (!number) return std::unexpected(std::move(number.error()));
    const library::AlignElem align{};
    const bool starts = library::resolve(align.get_alignment(styles), direction()).x ==
                        library::ResolvedAlignment::Start;
    if (hanging.is_auto() && starts) {
      auto width = stored ? text_number_width(engine, heading.numbers->text.view(), styles)
                          : measured_width(engine, *number, *elem.location(), elem.span(), styles);
      if (!width) return std::unexpected(std::move(width.error()));
      indent = *width + library::text::resolve_em(library::Em{0.3}, styles);
    }
    // Every number is followed by the same weak space: one element, hashed once.
    // Never released: a worker may still ask while the process exits.
    static const Content* const gap = [] {
      library::HElem h;
      h.amount = em_spacing(0.3);
      h.weak = true;
      return new Content(Content::make(std::move(h)));
    }();
    parts.push_back(std::move(*number));
    parts.push_back(*gap);
  }
  parts.push_back(heading.body);
  if (indent == library::Abs::zero()) {
    parts.erase(parts.begin());
    return library::packed_block(library::sequence(std::move(parts)));
  }
  // Lines after the first hang by the indent: the block is inset by it on the start side
  // and the first line starts that far back.
  library::HElem back;
  back.amount = library::Spacing::rel(
      library::Rel{library::Ratio{0}, library::Length{(-indent).to_raw(), 0}});
  parts.front() = Content::make(std::move(back));
  library::BlockElem block;
  block.body =
      std::optional<library::BlockBody>(library::BlockBody{library::sequence(std::move(parts))});
  library::Sides<std::optional<library::Rel>> inset;
  const library::Rel by{library::Ratio{0}, library::Length{indent.to_raw(), 0}};
  if (direction().is_positive())
    inset.left = by;
  else
    inset.right = by;
  block.inset = inset;
  return Content::make(std::move(block));
}

RuleResult TITLE_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  auto body = library::title_resolve_body(elem.elem_data<library::TitleElem>(), styles);
  if (!body) return std::unexpected(library::at_span(body.error(), elem.span()));
  return library::packed_block(std::move(*body));
}

RuleResult DIVIDER_RULE(const Content& elem, Engine&, const StyleChain&) {
  return Content::make(library::LineElem{}).spanned(elem.span());
}

}  // namespace morvane::layout::rules
