// Quotes: the attribution's cast and line, the marks by nesting depth and the styles of
// block quotes.

#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/quote.hpp"

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/quote.hpp"
#include "morvane/library/layout/elements.hpp"
#include "morvane/library/model/quote_caps.hpp"
#include "morvane/library/text/smartquote.hpp"

namespace morvane::library {

namespace {

// Wraps a string in a text element. The quote marks and the attribution's dash are built through
// it, so they are ordinary text content.
Content text_content(std::string_view s) {
  TextElem t;
  t.text = Str{SharedString(s)};
  return Content::make(std::move(t));
}

// Built on the first call and never deleted, so the reference stays valid to the end of the
// program, even while other statics are being destroyed.
const Content& shared_space() {
  static const Content* const c = new Content(Content::make(SpaceElem{}));
  return *c;
}

}  // namespace

// Yields a dash, a space and then the attribution itself. Given content goes in as it is; a label
// becomes a citation element that uses the label as its key.
Content Attribution::realize(Span span) const {
  std::vector<Content> parts{text_content("\u2014"), shared_space()};
  if (const Content* c = std::get_if<Content>(&v)) {
    parts.push_back(*c);
  } else {
    CiteElem cite;
    cite.key = std::get<LabelValue>(v);
    Content made = Content::make(std::move(cite));
    // The citation is created here and has no source position of its own, so it takes the caller's
    // span. Given content keeps the span it came with.
    made.set_span(span);
    parts.push_back(std::move(made));
  }
  return sequence(std::move(parts));
}

// The stored variant holds either content or a label, so when the content test fails the std::get
// for the label cannot throw.
Value Cast<Attribution>::into(const Attribution& a) {
  if (const Content* c = std::get_if<Content>(&a.v)) return Value(*c);
  return Value(std::get<LabelValue>(a.v));
}
bool Cast<Attribution>::castable(const Value& v) {
  return v.kind() == Value::Kind::Label || Cast<Content>::castable(v);
}
// Labels are tested before content, so a label value stays a label and is later realized as a
// citation. A failed content cast passes on its own error; the error from info() is for values
// that fit neither form.
HintedStrResult<Attribution> Cast<Attribution>::from(const Value& v) {
  if (const LabelValue* l = v.get_if<LabelValue>()) return Attribution{*l};
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from(v);
    if (!c) return std::unexpected(std::move(c.error()));
    return Attribution{std::move(*c)};
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<Attribution>::info() {
  return CastInfo::of(Value::Kind::Content) + CastInfo::of(Value::Kind::Label);
}
// Labels by name, content by content equality; a label never equals content.
bool operator==(const Attribution& a, const Attribution& b) {
  return Cast<Attribution>::into(a) == Cast<Attribution>::into(b);
}
// Hashes the same value that operator== compares, so equality and hash see the same data. Change
// both together, or equal attributions could hash differently.
void hash_value(utils::StableHasher& h, const Attribution& a) {
  hash_value(h, Cast<Attribution>::into(a));
}

// Returns a shared empty optional by reference. The object is created once and never freed, so
// callers may hold on to the reference.
const std::optional<Attribution>& quote_default_attribution() {
  static const std::optional<Attribution>* const none = new std::optional<Attribution>();
  return *none;
}

// Picks the pair by the parity of the nesting depth in the styles: depth 0 gives double marks,
// depth 1 single marks, depth 2 double marks again. The strings are copied out, so the result does
// not depend on the local quotes object.
std::pair<std::string, std::string> quote_marks(const StyleChain& styles) {
  const text::SmartQuotes quotes = text::SmartQuotes::get_in(styles);
  const bool double_ = QuoteElem::get_depth(styles).v % 2 == 0;
  return {std::string(quotes.open(double_)), std::string(quotes.close(double_))};
}

// The marks are chosen from the incoming styles before the depth is set on the result. They are
// plain text by then, so the depth set below does not change this pair; it is there for quotes
// inside the body.
Content quote_quoted(Content body, const StyleChain& styles) {
  auto [open, close] = quote_marks(styles);
  // The holes keep each mark at its word: no break or stray space between them.
  Content marked = sequence(
      {text_content(open), shared_hole(), std::move(body), shared_hole(), text_content(close)});
  return QuoteElem::set_depth(std::move(marked), Depth{1});
}

// Returns an empty style list for an inline quote. Block quotes get 1em of padding left and right,
// 2.4em above and 1.8em below, as em lengths with no absolute part.
Styles quote_show_set(const Content& elem, const StyleChain& styles) {
  Styles out;
  if (!elem.elem_data<QuoteElem>().get_block(styles)) return out;
  // Appends a raw style entry, so the value must already have the form its field expects: the
  // padding fields get a plain relative length, while the block spacings go through the cast of
  // Smart<Spacing>.
  const auto push = [&](Element e, std::uint8_t field, Value v) {
    out.list.push_back(Style{e, field, std::move(v), Span::detached(), {}});
  };
  const Value one_em(Rel{Ratio{}, Length{0, 1}});
  push(PadElem::elem(), PadElem::k_left, one_em);
  push(PadElem::elem(), PadElem::k_right, one_em);
  push(BlockElem::elem(), BlockElem::k_above,
       Cast<Smart<Spacing>>::into(
           Smart<Spacing>::custom(Spacing::rel(Rel{Ratio{}, Length{0, 2.4}}))));
  push(BlockElem::elem(), BlockElem::k_below,
       Cast<Smart<Spacing>>::into(
           Smart<Spacing>::custom(Spacing::rel(Rel{Ratio{}, Length{0, 1.8}}))));
  return out;
}

template <>
const ShowSet& capability_of<ShowSet, QuoteElem>() {
  // The capability holds a pointer to quote_show_set, and the static gives it one fixed address
  // for every call.
  static const ShowSet cap{&quote_show_set};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, QuoteElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, QuoteElem>() {
  static const Tagged cap;
  return cap;
}

}  // namespace morvane::library
