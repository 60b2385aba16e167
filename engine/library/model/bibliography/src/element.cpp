/*
 * Builds bibliography elements and their set rules from arguments, and answers whether a
 * bibliography in the document holds a given key. Construction loads the sources and decodes them
 * at once, so the element carries both the sources as written and the shared decoded entries.
 * Comparing and hashing use the decoded data's identity instead of walking its entries. The key
 * lookup goes through the engine's introspection and then asks the decoded data of the elements it
 * finds.
 */
#include "morvane/library/model/bibliography/element.hpp"

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/style_entry.hpp"
#include "morvane/library/generated/bibliography.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/query.hpp"
#include "morvane/library/model/bibliography/caps.hpp"
#include "morvane/library/model/reference.hpp"

namespace morvane::library {

namespace {

// The place of the value of the last `name` argument, the one a reader keeps.
std::optional<Span> last_named_span(const Args& args, std::string_view name) {
  std::optional<Span> at;
  for (const Arg& a : args.items()) {
    if (a.name && a.name->view() == name) at = a.value_span;
  }
  return at;
}

// The `style` argument loaded at once: an older name warns here, a file is read here.
SourceResult<std::optional<DerivedCslStyle>> take_style(Engine& engine, Args& args) {
  // This place goes to load_csl_style for its diagnostics; the span of the whole argument list
  // stands in when no style was named.
  const auto at = last_named_span(args, "style");
  auto source = named<CslSource>(args, "style");
  if (!source) return std::unexpected(std::move(source.error()));
  if (!*source) return std::optional<DerivedCslStyle>();
  auto loaded = load_csl_style(engine, **source, at.value_or(args.span()));
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return std::optional<DerivedCslStyle>(std::move(*loaded));
}

}  // namespace

// The sources as written must match as well as the decoded data. The pointer comparison settles
// the shared case and the case where both are null; after it, one null pointer means unequal, and
// two separate decodings are equal when their identities are.
bool operator==(const BibliographySources& a, const BibliographySources& b) {
  if (a.sources != b.sources) return false;
  if (a.bibliography == b.bibliography) return true;
  return a.bibliography && b.bibliography &&
         a.bibliography->identity() == b.bibliography->identity();
}

// Gives an array even for a single source. Only the sources as written are in it; the decoded
// entries are left out.
Value Cast<BibliographySources>::into(const BibliographySources& s) {
  std::vector<Value> items;
  items.reserve(s.sources.size());
  for (const DataSource& d : s.sources) items.push_back(Cast<DataSource>::into(d));
  return Value(Array{utils::CowVec<Value>(std::move(items))});
}

// Checks only the shape of the value, one source or several. A true result does not promise a
// conversion, since from() refuses such values too.
bool Cast<BibliographySources>::castable(const Value& v) {
  return Cast<OneOrMultiple<DataSource>>::castable(v);
}

// Fails for every value. One of the wrong shape gets the cast's own error; one of the right shape
// gets the message below, because decoded entries come from load() and Bibliography::decode(),
// which need the engine's world and the argument's span. bibliography_construct makes those calls.
HintedStrResult<BibliographySources> Cast<BibliographySources>::from(const Value& v) {
  auto sources = Cast<OneOrMultiple<DataSource>>::from(v);
  if (!sources) return std::unexpected(std::move(sources.error()));
  return std::unexpected(HintedString("bibliography sources are read where they are named"));
}

CastInfo Cast<BibliographySources>::info() {
  return Cast<PathOrStr>::info() + CastInfo::of(Value::Kind::Bytes) +
         CastInfo::of(Value::Kind::Array);
}

// Covers the same two parts that operator== compares, so equal values hash alike; a field added to
// one must be added to the other. The count goes in first to separate lists of different lengths,
// and a null bibliography is hashed as a default Hash128.
void hash_value(utils::StableHasher& h, const BibliographySources& s) {
  h.write_usize(s.sources.size());
  ErasedHasher<utils::StableHasher> erased(h);
  for (const DataSource& d : s.sources) d.hash(erased);
  h.write_u128(s.bibliography ? s.bibliography->identity() : utils::Hash128{});
}

namespace gen {
// The entry count comes from the decoded data, not from the number of sources: two files with 10
// entries between them show as 10 entries, and a null bibliography shows as 0.
void debug_value(std::string& out, const BibliographySources& s) {
  out += "Sources(";
  out += library::repr(Cast<BibliographySources>::into(s));
  out += ", ";
  out += std::to_string(s.bibliography ? s.bibliography->size() : 0);
  out += " entries)";
}
}  // namespace gen

SourceResult<Content> bibliography_construct(Engine& engine, Args& args) {
  BibliographyElem e;
  {
    // Read together with its span, which load() needs to place a failure at the sources argument.
    auto sources = expect_spanned<OneOrMultiple<DataSource>>(args, "sources");
    if (!sources) return std::unexpected(std::move(sources.error()));
    auto loaded = load(engine.world, sources->v, sources->span);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    auto bibliography = Bibliography::decode(*loaded);
    if (!bibliography) return std::unexpected(std::move(bibliography.error()));
    // The source list is moved out only now, since load() above still reads it.
    e.sources = BibliographySources{std::move(sources->v.items), std::move(*bibliography)};
  }
  // Leaves the field untouched when the argument is absent, and overwrites it only after a
  // successful conversion.
  const auto take = [&](auto& field, std::string_view name) -> SourceResult<void> {
    using T = typename std::remove_reference_t<decltype(field)>::value_type;
    auto v = named<T>(args, name);
    if (!v) return std::unexpected(std::move(v.error()));
    if (*v) field = std::move(**v);
    return {};
  };
  if (auto r = take(e.title, "title"); !r) return std::unexpected(std::move(r.error()));
  if (auto r = take(e.full, "full"); !r) return std::unexpected(std::move(r.error()));
  {
    auto style = take_style(engine, args);
    if (!style) return std::unexpected(std::move(style.error()));
    if (*style) e.style = std::move(**style);
  }
  if (auto r = take(e.target, "target"); !r) return std::unexpected(std::move(r.error()));
  if (auto r = take(e.group, "group"); !r) return std::unexpected(std::move(r.error()));
  return Content::make(std::move(e));
}

// Covers title, full, style, target and group, but not the sources, which only the constructor
// reads. Entries are pushed in that order whatever order the arguments were written in, and the
// first failure discards the whole list.
SourceResult<Styles> bibliography_set(Engine& engine, Args& args) {
  Styles styles;
  const Element elem = BibliographyElem::elem();
  const auto take = [&](auto tag, std::uint8_t field, std::string_view name) -> SourceResult<void> {
    using T = typename decltype(tag)::type;
    auto v = named<T>(args, name);
    if (!v) return std::unexpected(std::move(v.error()));
    if (*v) styles.list.push_back(Style{elem, field, Cast<T>::into(**v), args.span(), {}});
    return {};
  };
  using Title = Smart<std::optional<Content>>;
  if (auto r = take(std::type_identity<Title>{}, BibliographyElem::k_title, "title"); !r) {
    return std::unexpected(std::move(r.error()));
  }
  if (auto r = take(std::type_identity<bool>{}, BibliographyElem::k_full, "full"); !r) {
    return std::unexpected(std::move(r.error()));
  }
  {
    auto style = take_style(engine, args);
    if (!style) return std::unexpected(std::move(style.error()));
    // Kept whole: a style read from a file cannot be loaded again from its value form.
    if (*style) {
      styles.list.push_back(
          Style{elem, BibliographyElem::k_style, into_dyn(std::move(**style)), args.span(), {}});
    }
  }
  using Target = Smart<LocatableSelector>;
  if (auto r = take(std::type_identity<Target>{}, BibliographyElem::k_target, "target"); !r) {
    return std::unexpected(std::move(r.error()));
  }
  using Group = Smart<std::optional<Str>>;
  if (auto r = take(std::type_identity<Group>{}, BibliographyElem::k_group, "group"); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return styles;
}

// Asks for the bibliography elements known to the engine's introspection, so the answer depends on
// what has been introspected so far and not on the source text. The span belongs to the request
// and is handed to the query. Elements without decoded data are skipped, and the first one that
// holds the key ends the search.
bool bibliography_has(Engine& engine, LabelValue key, Span span) {
  const ValueList found =
      engine.introspect(QueryIntrospection{Selector::elem(BibliographyElem::elem()), span});
  for (const Value& v : found) {
    const Content* c = v.get_if<Content>();
    if (c == nullptr || !c->is<BibliographyElem>()) continue;
    const auto& bib = c->elem_data<BibliographyElem>().sources.bibliography;
    if (bib && bib->contains(key.name)) return true;
  }
  return false;
}

template <>
const Synthesize& capability_of<Synthesize, BibliographyElem>() {
  static const Synthesize cap{
      +[](Content& elem, Engine&, const StyleChain& styles) -> SourceResult<void> {
        // Language and region are stored in the element so that code holding only the element,
        // without its style chain, can still read them.
        BibliographyElem& e = elem.elem_mut<BibliographyElem>();
        e.lang = TextElem::get_lang(styles);
        e.region = TextElem::get_region(styles);
        return {};
      }};
  return cap;
}

template <>
const Locatable& capability_of<Locatable, BibliographyElem>() {
  // Has no behaviour of its own; providing it is what marks bibliographies as locatable. Works
  // looks up a rendered bibliography by such a location.
  static const Locatable cap;
  return cap;
}

}  // namespace morvane::library
