// Outlines: the indent cast, the title, the listed entries, an entry's prefix and inner
// part, and the widths entries record for the auto indent.

#include "morvane/library/model/outline.hpp"

#include <algorithm>
#include <memory>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/scope.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/outline.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/convergence.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/introspection/location_methods.hpp"
#include "morvane/library/introspection/query.hpp"
#include "morvane/library/layout/spacing.hpp"
#include "morvane/library/model/outline_caps.hpp"
#include "morvane/library/model/supplement.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/text/terms.hpp"
#include "morvane/library/visualize/shape_fields.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::library {

namespace {

// Builds an outline from the document's own elements. A query finds the targets, each outlinable
// one is wrapped in an entry with its level, and an entry is later asked for its prefix, its page
// and its inner line. Entries depend on their element having a location, since numbers and pages
// are displayed as of that place. Prefix widths come from records found by query and matched to
// their outline by key, so that entries of one outline can align. Style rules set on the outline
// reach its title, its entries and the paragraphs inside.
Content text_content(std::string_view s) {
  TextElem t;
  t.text = Str{SharedString(s)};
  return Content::make(std::move(t));
}

Diagnostics error_at(Span span, std::string message) {
  return Diagnostics({SourceDiagnostic::error(span, SharedString(message))});
}

// Every entry's inner part holds the same spaces and word joiner: made once and shared.
// Never released: a worker may still lay out an entry while the process exits.
const Content& shared_space() {
  static const Content* const space = new Content(Content::make(SpaceElem{}));
  return *space;
}
const Content& word_joiner() {
  static const Content* const joiner = new Content(text_content("\u2060"));
  return *joiner;
}

}  // namespace

bool operator==(const OutlineIndent& a, const OutlineIndent& b) {
  // Equality, hashing and debug output all go through the value form, so equal indents also hash
  // and print alike.
  return Cast<OutlineIndent>::into(a) == Cast<OutlineIndent>::into(b);
}
Value Cast<OutlineIndent>::into(const OutlineIndent& i) {
  if (const Rel* r = std::get_if<Rel>(&i.v)) return Cast<Rel>::into(*r);
  return Value(std::get<Func>(i.v));
}
bool Cast<OutlineIndent>::castable(const Value& v) {
  return Cast<Rel>::castable(v) || Cast<Func>::castable(v);
}
HintedStrResult<OutlineIndent> Cast<OutlineIndent>::from(const Value& v) {
  // A relative length is tried before a function, in the same order in which castable accepts
  // them.
  if (Cast<Rel>::castable(v)) {
    auto r = Cast<Rel>::from(v);
    if (!r) return std::unexpected(std::move(r.error()));
    return OutlineIndent{*r};
  }
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from(v);
    if (!f) return std::unexpected(std::move(f.error()));
    return OutlineIndent{std::move(*f)};
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<OutlineIndent>::info() { return Cast<Rel>::info() + Cast<Func>::info(); }
void hash_value(utils::StableHasher& h, const OutlineIndent& i) {
  h.write_u128(value_hash128(Cast<OutlineIndent>::into(i)));
}
void debug_value(std::string& out, const OutlineIndent& i) {
  out += repr(Cast<OutlineIndent>::into(i));
}
void hash_value(utils::StableHasher& h, const LocatableSelector& s) { s.hash(h); }
void debug_value(std::string& out, const LocatableSelector& s) { s.debug(out); }

LocatableSelector outline_default_target() {
  return LocatableSelector{Selector::elem(HeadingElem::elem())};
}

const std::optional<Content>& outline_default_fill() {
  // Made once and kept for the whole run, so callers can hold the reference. The optional always
  // has content here; an entry without fill gets that from its styles or fields instead.
  static const std::optional<Content>* const fill = [] {
    RepeatElem r;
    r.body = text_content(".");
    r.gap = Length{0, 0.15};
    return new std::optional<Content>(Content::make(std::move(r)));
  }();
  return *fill;
}

Scope outline_scope() {
  Scope s = Scope::deduplicating();
  // Makes the entry element reachable by name inside the outline's scope, for instance in show
  // rules.
  s.define("entry", Cast<Element>::into(OutlineEntry::elem()));
  return s;
}

SourceResult<Content> prefix_info_construct(Engine&, Args& args) {
  // Script code that tries to build this element gets an error at the call, whatever the
  // arguments; the records are meant to come from the outline's own machinery.
  return std::unexpected(error_at(args.span(), "cannot be constructed manually"));
}

// The title has three states: automatic gives the localized word, custom content is used as given,
// and an explicit none returns nothing, so no heading is produced.
std::optional<Content> outline_realize_title(const Content& outline, const StyleChain& styles) {
  const auto title = outline.elem_data<OutlineElem>().get_title(styles);
  Content body;
  if (title.is_auto()) {
    body = text_content(text::localized_str_in(styles, "outline")).spanned(outline.span());
  } else if (title.custom_value()) {
    body = *title.custom_value();
  } else {
    return std::nullopt;
  }
  HeadingElem heading;
  heading.body = std::move(body);
  // The depth is set on the heading itself, which puts the title at the first level regardless of
  // the surrounding styles for that field.
  heading.depth = NonZero<std::uint64_t>{1};
  return Content::make(std::move(heading)).spanned(outline.span());
}

SourceResult<std::vector<OutlineItem<Content>>> outline_realize_iter(const Content& outline,
                                                                     Engine& engine,
                                                                     const StyleChain& styles) {
  const OutlineElem& elem = outline.elem_data<OutlineElem>();
  const LocatableSelector target = elem.get_target(styles);
  const ValueList found = engine.introspect(QueryIntrospection{target.selector, outline.span()});
  const auto depth = elem.get_depth(styles);
  // Without a depth setting the limit is the largest 64-bit number, so the comparison below lets
  // every level through.
  const std::uint64_t limit = depth ? depth->v : UINT64_MAX;
  std::vector<OutlineItem<Content>> out;
  out.reserve(found.size());
  for (const Value& v : found) {
    const Content* c = v.get_if<Content>();
    if (c == nullptr) continue;
    const Outlinable* cap = outlinable_of(*c);
    // A single element that cannot be outlined fails the whole outline, reported at the outline's
    // span rather than at the element.
    if (cap == nullptr)
      return std::unexpected(
          error_at(outline.span(), "cannot outline " + std::string(c->elem().name())));
    // A level of 0 is raised to 1, because the entry stores it as a non-zero number and the prefix
    // slots are indexed by level - 1.
    const std::uint64_t level = std::max<std::uint64_t>(cap->level_of(*c), 1);
    OutlineEntry entry;
    entry.level = NonZero<std::uint64_t>{level};
    entry.element = *c;
    // Hidden and too deep elements are returned as well, only marked as not included. With a depth
    // of 2, a level 3 heading is in the list with the flag off.
    out.push_back(OutlineItem<Content>{Content::make(std::move(entry)).spanned(outline.span()),
                                       static_cast<std::size_t>(level),
                                       cap->outlined(*c) && level <= limit});
  }
  return out;
}

// Keeps only the included entries, in the order the query returned them, and drops the level that
// goes with each.
SourceResult<std::vector<Content>> outline_realize_flat(const Content& outline, Engine& engine,
                                                        const StyleChain& styles) {
  auto items = outline_realize_iter(outline, engine, styles);
  if (!items) return std::unexpected(std::move(items.error()));
  std::vector<Content> out;
  for (auto& item : *items)
    if (item.included) out.push_back(std::move(item.entry));
  return out;
}

// Returns plain text errors, which callers with a span turn into diagnostics. The message tells an
// element that could be outlined but has no location from one that cannot be outlined at all.
StrResult<Location> outline_entry_location(const Content& entry) {
  const Content& elem = entry.elem_data<OutlineEntry>().element;
  if (const auto loc = elem.location()) return *loc;
  const std::string name(elem.elem().name());
  if (outlinable_of(elem) != nullptr)
    return std::unexpected(SharedString(name + " must have a location"));
  return std::unexpected(SharedString("cannot outline " + name));
}

namespace {

SourceResult<Location> located(const Content& entry, Span span) {
  auto loc = outline_entry_location(entry);
  if (loc) return *loc;
  const Content& elem = entry.elem_data<OutlineEntry>().element;
  auto d = SourceDiagnostic::error(span, loc.error());
  // The hint is added only where the element can be outlined and merely lacks a location; for
  // other elements the error stands alone.
  if (outlinable_of(elem) != nullptr)
    d = std::move(d).with_hint(
        SharedString("try using a show rule to customize the outline.entry instead"));
  return std::unexpected(Diagnostics({std::move(d)}));
}

}  // namespace

SourceResult<std::optional<Content>> outline_entry_prefix(const Content& entry, Engine& engine,
                                                          const StyleChain& styles, Span span) {
  const Content& elem = entry.elem_data<OutlineEntry>().element;
  const Outlinable* cap = outlinable_of(elem);
  if (cap == nullptr)
    return std::unexpected(error_at(span, "cannot outline " + std::string(elem.elem().name())));
  const auto numbering = cap->refable.numbering(elem);
  // No numbering means no prefix, which is a success with an empty optional. This returns before
  // the location is needed, so an unnumbered element without one does not fail here.
  if (!numbering) return std::optional<Content>();
  auto loc = located(entry, span);
  if (!loc) return std::unexpected(std::move(loc.error()));
  // The counter is read at the element's location, not at the outline's, so the entry shows the
  // number the element itself carries.
  auto numbers = cap->refable.counter(elem).display_at(engine, *loc, styles, *numbering, span);
  if (!numbers) return std::unexpected(std::move(numbers.error()));
  return std::optional<Content>(cap->prefix(elem, std::move(*numbers)));
}

SourceResult<Content> outline_entry_page(const Content& entry, Engine& engine,
                                         const StyleChain& styles, Span span) {
  auto loc = located(entry, span);
  if (!loc) return std::unexpected(std::move(loc.error()));
  auto numbering = engine.introspect(PageNumberingIntrospection{{*loc, span}});
  // Pages without a numbering still need something to show, so plain Arabic numbers are used. The
  // pattern is known to parse, hence the unchecked dereference.
  if (!numbering) numbering = Numbering{*NumberingPattern::parse("1")};
  return Counter{CounterKey::page()}.display_at(engine, *loc, styles, *numbering, span);
}

// Lays out the line as body, filler, word joiner and page number. The page is worked out first, so
// an entry without a usable location fails before any content is assembled.
SourceResult<Content> outline_entry_inner(const Content& entry, Engine& engine,
                                          const StyleChain& styles, Span span) {
  const OutlineEntry& e = entry.elem_data<OutlineEntry>();
  const Outlinable* cap = outlinable_of(e.element);
  if (cap == nullptr)
    return std::unexpected(
        error_at(span, "cannot outline " + std::string(e.element.elem().name())));
  auto page = outline_entry_page(entry, engine, styles, span);
  if (!page) return std::unexpected(std::move(page.error()));

  std::vector<Content> seq;
  seq.reserve(7);
  Content body = cap->body(e.element);
  if (text::text_dir(styles).kind == Dir::Kind::Rtl) {
    // In right-to-left text the body is enclosed in an embedding opened by U+202B and closed by
    // U+202C. The two must stay paired, or the embedding would run on into the filler and page
    // number.
    seq.push_back(text_content("\u202B"));
    seq.push_back(std::move(body));
    seq.push_back(text_content("\u202C"));
  } else {
    seq.push_back(std::move(body));
  }
  if (const auto fill = e.get_fill(styles)) {
    seq.push_back(shared_space());
    BoxElem box;
    // A width of one fraction makes the box take the space left on the line, so the fill stretches
    // between the body and the page number.
    box.width = Sizing{Fr{1}};
    box.body = std::optional<Content>(*fill);
    seq.push_back(Content::make(std::move(box)).spanned(span));
    seq.push_back(shared_space());
  } else {
    // Without a fill, flexible space of the same fraction takes the box's place, so the page
    // number still ends up at the far end.
    HElem h;
    h.amount = Spacing::fr(Fr{1});
    seq.push_back(Content::make(std::move(h)).spanned(span));
  }
  // The word joiner U+2060 forbids a line break at its place, which keeps the page number from
  // being split off onto a line of its own.
  seq.push_back(word_joiner());
  seq.push_back(std::move(*page));
  return sequence(std::move(seq));
}

namespace {

// The widest prefix of each level among the records of the outline `key`.
std::vector<std::optional<Abs>> widest_prefixes(const ValueList& found, Location key) {
  // Slot n - 1 belongs to level n. Insets of 12 at level 2, 8 at level 1 and 15 at level 2 give 8
  // and 15. A level without records below the deepest one stays empty, which is distinct from a
  // width of zero.
  std::vector<std::optional<Abs>> slots;
  for (const Value& v : found) {
    const Content* c = v.get_if<Content>();
    if (c == nullptr || !c->is<PrefixInfo>()) continue;
    const PrefixInfo& info = c->elem_data<PrefixInfo>();
    // A document may hold several outlines, and the query returns the records of all of them; the
    // key picks out those of this one.
    if (!(info.key == key)) continue;
    // Levels come from headings, so a huge one is bounded by the slots it would need.
    const std::size_t level =
        static_cast<std::size_t>(std::min<std::uint64_t>(info.level.v, 1u << 12));
    if (slots.size() < level) slots.resize(level);
    // Only the absolute part of the inset takes part in the comparison.
    const Abs inset = Abs::raw(info.inset.abs);
    auto& slot = slots[level - 1];
    if (!slot || inset >= *slot) slot = inset;
  }
  return slots;
}

}  // namespace

std::vector<std::optional<Abs>> outline_prefix_widths(Engine& engine, Location key, Span span) {
  // Every entry of an outline asks for the widths of all its prefixes: walked once per
  // document and outline rather than once per entry, which made a long outline cost the
  // square of its length. The question is still recorded for each entry, at its span.
  using Slots = std::vector<std::optional<Abs>>;
  // One cache serves all outlines. The outline's key is hashed into the lookup key, and the
  // introspector is passed as a tracked argument rather than captured, so that a result is tied to
  // what was read from it.
  static auto& cache = memo::Cache<Slots, memo::Tracked<Introspector>>::make();
  const Selector records = Selector::elem(PrefixInfo::elem());
  utils::StableHasher h;
  h.write_u128(key.v);
  Slots slots = memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<Introspector> introspector) {
        return widest_prefixes(introspector_query_values(introspector, records), key);
      },
      engine.introspector);
  // Stands outside the memoized function on purpose: on a cache hit that function does not run,
  // and the introspection would otherwise go unrecorded for this entry.
  sink_introspection(engine.sink, std::make_shared<const IntrospectionOf<QueryIntrospection>>(
                                      QueryIntrospection{records, span}));
  return slots;
}

namespace {

Styles outline_show_set(const Content& elem, const StyleChain& styles) {
  Styles out;
  // Headings inside the outline, its title among them, are neither listed in outlines nor numbered
  // by default; without the first rule an outline could list its own title.
  out.set(HeadingElem::elem(), HeadingElem::k_outlined, false);
  out.set(HeadingElem::elem(), HeadingElem::k_numbering, std::optional<Numbering>());
  out.set(ParElem::elem(), ParElem::k_justify, false);
  // The leading is resolved from the surrounding styles and becomes the space above blocks, so
  // consecutive entries sit as close as the lines of a paragraph.
  const Length leading = ParElem{}.get_leading(styles);
  out.list.push_back(
      Style{BlockElem::elem(),
            BlockElem::k_above,
            Cast<Smart<Spacing>>::into(Smart<Spacing>::custom(Spacing::rel(Rel{Ratio{}, leading}))),
            Span::detached(),
            {}});
  // Hands the outline itself down to its entries through the field with index 3. That number must
  // follow the field order of OutlineEntry, because nothing here checks it.
  out.list.push_back(Style{
      OutlineEntry::elem(), 3, Cast<std::optional<Content>>::into(elem), Span::detached(), {}});
  return out;
}

}  // namespace

template <>
const ShowSet& capability_of<ShowSet, OutlineElem>() {
  // Holds the function that computes the style rules above. It is a static, so the reference
  // returned for the element type stays valid.
  static const ShowSet cap{&outline_show_set};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, OutlineElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, OutlineElem>() {
  static const Tagged cap;
  return cap;
}
template <>
const Locatable& capability_of<Locatable, OutlineEntry>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, OutlineEntry>() {
  static const Tagged cap;
  return cap;
}
// The width records are elements of their own that outline_prefix_widths finds by query, and their
// location is separate from the key that names their outline.
template <>
const Locatable& capability_of<Locatable, PrefixInfo>() {
  static const Locatable cap;
  return cap;
}

}  // namespace morvane::library
