// Headings: the level, the synthesis of level, number and supplement, the built-in
// styles, counting, and the answers to references and outlines.

#include "morvane/library/model/heading.hpp"

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/layout/elements.hpp"
#include "morvane/library/model/heading_caps.hpp"
#include "morvane/library/text/local_names.hpp"

#include <array>

namespace morvane::library {

namespace {

// Fills in what a heading leaves open and answers the engine's questions about it.
// heading_synthesize resolves supplement, number and level against the styles and stores them in
// the element. Counting, references and outlines come without styles and read the stored fields,
// so they depend on synthesis having run first. heading_resolve_level is shared by all of these
// paths and by the choice of built-in styles, which keeps them in agreement about the level.
Content text_content(std::string_view s) {
  TextElem t;
  t.text = Str{SharedString(s)};
  return Content::make(std::move(t));
}

Smart<Spacing> em_spacing(double em) {
  return Smart<Spacing>::custom(Spacing::rel(Rel{Ratio{}, Length{0, em}}));
}

}  // namespace

void hash_value(utils::StableHasher& h, NonZero<std::uint64_t> n) { h.write_u64(n.v); }
void debug_value(std::string& out, NonZero<std::uint64_t> n) { out += std::to_string(n.v); }

// An explicit level wins over offset and depth. Otherwise offset 1 and depth 2 give level 3; as
// depth is non-zero, the sum is at least 1, which the NonZero in heading_synthesize needs. Testing
// against UINT64_MAX - depth avoids computing a sum that could overflow.
std::uint64_t heading_resolve_level(const HeadingElem& heading, const StyleChain& styles) {
  if (const auto level = heading.get_level(styles); level.is_custom())
    return level.custom_value().v;
  const std::uint64_t offset = heading.get_offset(styles);
  const std::uint64_t depth = heading.get_depth(styles).v;
  // Both come from scripts as non-negative 64-bit integers: saturate rather than wrap.
  return offset > UINT64_MAX - depth ? UINT64_MAX : offset + depth;
}

const Counter& heading_counter() {
  static const Counter* const c = [] {
    CounterKey key;
    key.kind = CounterKey::Kind::Selector;
    key.selector = Selector::elem(HeadingElem::elem());
    return new Counter{std::move(key)};
  }();
  return *c;
}

SourceResult<void> heading_synthesize(Content& elem, Engine& engine, const StyleChain& styles) {
  const HeadingElem& heading = elem.elem_data<HeadingElem>();
  Content supplement;
  // Three cases: auto takes the element's localized name, a given supplement is resolved with the
  // heading itself as its argument, and an explicit none matches neither branch and leaves the
  // content empty.
  const SupplementSetting setting = heading.get_supplement(styles);
  if (setting.is_auto()) {
    supplement = text_content(text::local_name_in<HeadingElem>(styles));
  } else if (const auto& given = setting.custom_value()) {
    const Value self(elem);
    auto r = given->resolve(engine, styles, std::span(&self, 1));
    if (!r) return std::unexpected(std::move(r.error()));
    supplement = std::move(*r);
  }

  std::optional<Str> numbers;
  if (const auto numbering = heading.get_numbering(styles)) {
    // Without a location there is no place to read the counter at, so the heading keeps whatever
    // numbers it had.
    if (const auto loc = elem.location()) {
      // A pattern's number is already the text that is kept; only what a numbering
      // function returns is displayed and read back as text.
      auto shown = heading_counter().number_at(engine, *loc, styles, *numbering, elem.span());
      if (shown) {
        if (const Str* text = shown->get_if<Str>())
          numbers = *text;
        else
          numbers = Str{SharedString(plain_text(display(*shown)))};
      }
    }
  }

  const std::uint64_t level = heading_resolve_level(heading, styles);
  // Writing starts after the last step that can return an error, so a failed supplement leaves the
  // element unchanged. Don't read through heading past this point, since elem_mut hands out the
  // element for modification.
  HeadingElem& out = elem.elem_mut<HeadingElem>();
  if (numbers) out.numbers = std::move(*numbers);
  // Stored as a custom value, the level no longer depends on styles: later calls to
  // heading_resolve_level with an empty StyleChain return the same result.
  out.level = Smart<NonZero<std::uint64_t>>::custom(NonZero<std::uint64_t>{level});
  out.supplement = SupplementSetting::custom(Supplement{std::move(supplement)});
  return {};
}

namespace {

Styles make_show_set(std::uint64_t level) {
  const double scale = level == 1 ? 1.4 : level == 2 ? 1.2 : 1.0;
  Styles out;
  out.set(TextElem::elem(), TextElem::k_size, text::TextSize{Length{0, scale}});
  out.set(TextElem::elem(), TextElem::k_weight, text::FontWeight::from_number(700));
  const auto push = [&](std::uint8_t field, Value v) {
    out.list.push_back(Style{BlockElem::elem(), field, std::move(v), Span::detached(), {}});
  };
  // Spacing is divided by scale because its em is that of the enlarged heading text. For level 1,
  // 1.8 / 1.4 is about 1.29em, which at 1.4 times the size comes back to 1.8em of the surrounding
  // text; for level 2, 1.44 / 1.2 gives 1.2em.
  push(BlockElem::k_above,
       Cast<Smart<Spacing>>::into(em_spacing((level == 1 ? 1.8 : 1.44) / scale)));
  push(BlockElem::k_below, Cast<Smart<Spacing>>::into(em_spacing(0.75 / scale)));
  push(BlockElem::k_sticky, Value(true));
  return out;
}

}  // namespace

Styles heading_show_set(const Content& elem, const StyleChain& styles) {
  // The styles depend on the level alone, and every level past the second has the same:
  // each heading shares one list, whose entries keep their hashes once computed.
  // Never released: a worker may still ask while the process exits.
  static const auto* const sets =
      new std::array<Styles, 3>{make_show_set(1), make_show_set(2), make_show_set(3)};
  const std::uint64_t level = heading_resolve_level(elem.elem_data<HeadingElem>(), styles);
  return (*sets)[level == 1 ? 0 : level == 2 ? 1 : 2];
}

namespace {

std::optional<CounterUpdate> heading_update(const Content& elem) {
  const HeadingElem& heading = elem.elem_data<HeadingElem>();
  // The outer optional is an unset field, the inner one an explicit none; in both cases the
  // heading does not step the counter. The styles are not consulted here.
  if (!heading.numbering || !*heading.numbering) return std::nullopt;
  CounterUpdate u;
  u.kind = CounterUpdate::Kind::Step;
  u.level = heading_resolve_level(heading, StyleChain());
  return u;
}

Content heading_supplement(const Content& elem) {
  const auto& s = elem.elem_data<HeadingElem>().supplement;
  // Returns content just when the stored supplement is resolved content, the form
  // heading_synthesize writes. Unset, auto, none or any other kind gives empty content.
  if (s && s->is_custom() && s->custom_value()) {
    if (const Content* c = std::get_if<Content>(&s->custom_value()->v)) return *c;
  }
  return Content::empty();
}
Counter heading_refable_counter(const Content&) { return heading_counter(); }
std::optional<Numbering> heading_numbering(const Content& elem) {
  const auto& n = elem.elem_data<HeadingElem>().numbering;
  // Flattens the two optionals, so an unset field and an explicit none look the same to a
  // reference.
  return n ? *n : std::nullopt;
}

}  // namespace

template <>
const Synthesize& capability_of<Synthesize, HeadingElem>() {
  static const Synthesize cap{&heading_synthesize};
  return cap;
}
template <>
const ShowSet& capability_of<ShowSet, HeadingElem>() {
  static const ShowSet cap{&heading_show_set};
  return cap;
}
template <>
const Count& capability_of<Count, HeadingElem>() {
  static const Count cap{&heading_update};
  return cap;
}
template <>
const Refable& capability_of<Refable, HeadingElem>() {
  static const Refable cap{&heading_supplement, &heading_refable_counter, &heading_numbering};
  return cap;
}
template <>
const Outlinable& capability_of<Outlinable, HeadingElem>() {
  // The callbacks are positional, so their order must match the members of Outlinable. The unary
  // plus turns each captureless lambda into a plain function pointer.
  static const Outlinable cap{
      capability_of<Refable, HeadingElem>(),
      +[](const Content& elem) { return elem.elem_data<HeadingElem>().get_outlined(StyleChain()); },
      +[](const Content& elem) {
        return heading_resolve_level(elem.elem_data<HeadingElem>(), StyleChain());
      },
      +[](const Content&, Content numbers) { return numbers; },
      +[](const Content& elem) { return elem.elem_data<HeadingElem>().body; }};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, HeadingElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, HeadingElem>() {
  static const Tagged cap;
  return cap;
}

}  // namespace morvane::library
