#include <cmath>

#include "morvane/layout/math.hpp"
#include "morvane/layout/modifiers.hpp"
#include "morvane/layout/par.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/smartquote.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/layout/spacing.hpp"
#include "morvane/library/text/case.hpp"
#include "morvane/library/text/smartquote.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::par {

namespace {

using library::TextElem;

// Bidirectional isolate marks, put around the items of an inline element; each takes three bytes
// of UTF-8.
constexpr std::string_view kLri = "\u2066";
constexpr std::string_view kPdi = "\u2069";

// Spacing that came out infinite or NaN counts as none.
Abs finite(Abs a) { return std::isfinite(a.to_raw()) ? a : Abs::zero(); }

// The byte lengths of the segments add up to the size of the text, so text and segments must grow
// together: add to them through the two push functions.
struct Collector {
  std::string text;
  std::vector<Segment> segments;
  SpanMap spans;
  library::text::SmartQuoter quoter;

  void push_text(std::string_view s, const StyleChain& styles) {
    text += s;
    // Joins the run before it when that has the same styles, so "ab" and "cd" become one run of 4
    // bytes. An item in between starts a new run.
    if (!segments.empty())
      if (auto* t = std::get_if<Segment::Text>(&segments.back().v); t && t->styles.same(styles)) {
        t->len += s.size();
        return;
      }
    segments.push_back(Segment{Segment::Text{s.size(), styles}});
  }

  void push_item(Item item) {
    // Neighbouring weak spaces collapse into the larger: 3pt then 5pt leaves one of 5pt, and the
    // text gains no second space. A tag or any other item between them prevents this.
    if (const auto* a = std::get_if<Absolute>(&item.v); a && a->weak && !segments.empty())
      if (auto* last = std::get_if<Item>(&segments.back().v))
        if (auto* prev = std::get_if<Absolute>(&last->v); prev && prev->weak) {
          prev->amount = std::max(prev->amount, a->amount);
          return;
        }
    // The text has to be read before the item is moved into its segment.
    text += item.textual();
    segments.push_back(Segment{std::move(item)});
  }
};

// The baseline shift of the chain, moving the frame down for a positive shift.
void apply_shift(Frame& frame, const StyleChain& styles) {
  const Abs shift = library::text::resolve_length(TextElem::get_baseline(styles), styles);
  if (!shift.is_zero()) frame.translate(library::Point{Abs::zero(), shift});
}

}  // namespace

// Counts bytes, not characters: a frame's U+FFFC counts 3.
std::size_t Item::textual_len() const { return textual().size(); }

std::string_view Item::textual() const {
  // The numbers are positions in the variant, so reordering its alternatives means changing these
  // cases too; otherwise std::get may throw. Spacing reads as a space, a frame as the object
  // replacement character and a tag as nothing.
  switch (v.index()) {
    case 0:
      return std::get<shaping::ShapedText>(v).text;
    case 1:
    case 2:
      return " ";
    case 3:
      return "\uFFFC";
    case 4:
      return "";
    default:
      return std::get<Skip>(v).text;
  }
}

// The first inline element or box that fails to lay out ends the collection, and its error is
// returned instead of a partial result.
library::SourceResult<Collected> collect(library::Engine& engine,
                                         std::span<const library::RealizedPair> children,
                                         const library::Locator& locator, library::Size region,
                                         const InlineConfig& config) {
  const timing::TimingScope scope("collect");
  // Equations of a paragraph share most of their glyphs.
  const math::KeptGlyphPlans plans(engine);
  Collector c;
  c.segments.reserve(children.size() + 2);
  library::SplitLocator locs(locator);
  if (!config.first_line_indent.is_zero()) {
    c.push_item(Item{Absolute{config.first_line_indent, false}});
    // The length 1 matches the single space that the item adds to the text.
    c.spans.push_back({1, library::Span::detached()});
  }
  // The hanging indent enters as negative space at the start of the paragraph: 20pt becomes -20pt,
  // after any first-line indent.
  if (!config.hanging_indent.is_zero()) {
    c.push_item(Item{Absolute{finite(-config.hanging_indent), false}});
    c.spans.push_back({1, library::Span::detached()});
  }
  for (const library::RealizedPair& pair : children) {
    const Content& child = *pair.content;
    const StyleChain& styles = pair.styles;
    const std::size_t before = c.text.size();
    if (child.is<library::SpaceElem>()) {
      c.push_text(" ", styles);
    } else if (child.is<TextElem>()) {
      const Dir dir = library::text::text_dir(styles);
      // Text that runs against the paragraph's direction is wrapped in an embedding mark and its
      // closing U+202C. All three pushes share the styles, so "abc" becomes one stretch of 9 bytes
      // under a single span.
      const bool differs = dir != config.dir;
      if (differs) c.push_text(dir.kind == Dir::Kind::Rtl ? "\u202B" : "\u202A", styles);
      const std::string_view raw = child.elem_data<TextElem>().text.text.view();
      if (auto conv = TextElem::get_case_conversion(styles))
        c.push_text(library::text::apply(*conv, raw), styles);
      else
        c.push_text(raw, styles);
      if (differs) c.push_text("\u202C", styles);
    } else if (child.is<library::HElem>()) {
      const auto& h = child.elem_data<library::HElem>();
      if (h.amount.is_zero()) continue;  // no trace at all, not even in the span map
      if (const auto* rel = std::get_if<library::Rel>(&h.amount.v)) {
        const Abs abs = library::text::resolve_length(rel->abs, styles);
        // The relative part is taken of the region's width: 50 % + 10pt in 200pt gives 110pt. In
        // an infinite region the product is dropped and the 10pt remain.
        const double product = rel->rel.v * region.x.to_raw();
        const Abs amount = finite(abs + (std::isfinite(product) ? Abs::raw(product) : Abs::zero()));
        c.push_item(Item{Absolute{amount, h.get_weak(styles)}});
      } else {
        c.push_item(Item{Fractional{std::get<library::Fr>(h.amount.v), nullptr, {}, {}}});
      }
    } else if (child.is<library::LinebreakElem>()) {
      // The two kinds of break stay distinguishable in the text itself: U+2028 for a justified
      // line, a newline otherwise.
      const bool justify = child.elem_data<library::LinebreakElem>().get_justify(styles);
      c.push_text(justify ? "\u2028" : "\n", styles);
    } else if (child.is<library::SmartQuoteElem>()) {
      // The choice depends on the quoter's state and on the text before the quote, so it has to be
      // made before the quote is pushed.
      const auto quote =
          library::text::quote_element(c.quoter, child.elem_data<library::SmartQuoteElem>(), styles,
                                       library::text::quote_context(c.text));
      c.push_text(quote, styles);
    } else if (child.is<library::InlineElem>()) {
      // The isolate keeps the element's items together in left-to-right order, whatever the
      // direction of the text around them. Each item pushed before the closing mark belongs to it.
      c.push_item(Item{Skip{kLri}});
      const library::Locator loc = locs.next(child.span());
      const auto& elem = child.elem_data<library::InlineElem>();
      const FrameModifiers modifiers = FrameModifiers::get_in(styles);
      auto items = modifiers.link_destination
                       ? elem.get_body(styles).call(
                             engine, loc, styles.chain(FrameModifiers::unlinked()), region)
                       : elem.get_body(styles).call(engine, loc, styles, region);
      if (!items) return std::unexpected(std::move(items.error()));
      for (auto& it : *items) {
        if (auto* space = std::get_if<library::InlineItem::Space>(&it.v)) {
          c.push_item(Item{Absolute{space->width, space->weak}});
        } else {
          Frame frame = std::move(std::get<Frame>(it.v));
          modify_frame(frame, modifiers, std::nullopt);
          // Shifting comes after the modifiers so that the translation also moves what they added
          // to the frame.
          apply_shift(frame, styles);
          c.push_item(Item{std::move(frame)});
        }
      }
      c.push_item(Item{Skip{kPdi}});
    } else if (child.is<library::BoxElem>()) {
      const library::Locator loc = locs.next(child.span());
      const auto& box = child.elem_data<library::BoxElem>();
      const library::Sizing width = box.get_width(styles);
      // A fractional width depends on the space left over in a line, so such a box is not laid out
      // here. The item keeps a pointer to the child with its locator and styles, so the child must
      // outlive the collected result.
      if (const auto* fr = std::get_if<library::Fr>(&width.v)) {
        c.push_item(Item{Fractional{*fr, &child, loc, styles}});
      } else {
        // The box is the link area; what it holds is laid out without the destination,
        // so that the area is not repeated inside.
        const FrameModifiers modifiers = FrameModifiers::get_in(styles);
        auto frame =
            modifiers.link_destination
                ? layout_box(child, engine, loc, styles.chain(FrameModifiers::unlinked()), region)
                : layout_box(child, engine, loc, styles, region);
        if (!frame) return std::unexpected(std::move(frame.error()));
        modify_frame(*frame, modifiers, std::nullopt);
        apply_shift(*frame, styles);
        c.push_item(Item{std::move(*frame)});
      }
    } else if (child.is<library::TagElem>()) {
      // Holds a pointer to the child, not a copy, and adds no text.
      c.push_item(Item{Tagged{&child}});
    } else {
      library::sink_warn(
          engine.sink,
          library::SourceDiagnostic::warning(
              child.span(),
              library::SharedString(std::string(child.elem().name()) +
                                    " may not occur inside of a paragraph and was ignored")));
    }
    // One entry is added for each child that gets this far, even with length 0, as after a tag, a
    // merged weak space or an ignored element. The lengths therefore add up to the size of the
    // text.
    c.spans.push_back({c.text.size() - before, child.span()});
  }
  return Collected{std::move(c.text), std::move(c.segments), std::move(c.spans)};
}

}  // namespace morvane::layout::par
