// Resolving a link's label and describing its destination for assistive technology.

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/introspection/location_methods.hpp"
#include "morvane/library/introspection/query.hpp"
#include "morvane/library/model/link.hpp"
#include "morvane/library/model/supplement.hpp"
#include "morvane/library/text/local_names.hpp"
#include "morvane/library/text/terms.hpp"

namespace morvane::library {

// Turns a link's target into a concrete destination, and a destination into the words that
// describe it. A label target is looked up by introspection and replaced by the location of the
// element found, while a target that already is a destination passes through. The description then
// depends on what the destination holds: a URL, a page position or a location in the document. For
// a location the referenced element's own supplement and number are preferred, and the page text
// is used where these are missing.
std::string_view url_contact_scheme_name_in(UrlContactScheme scheme, const StyleChain& styles) {
  return text::localized_str_in(styles, scheme == UrlContactScheme::Email ? "email" : "telephone");
}

SourceResult<Destination> LinkTarget::resolve_early(Engine& engine, Span span) const {
  if (const auto* d = std::get_if<Destination>(&v)) return *d;
  const LabelValue label = std::get<LabelValue>(v);
  // The lookup's error is plain text, so it is wrapped in a diagnostic at the caller's span before
  // it is returned.
  auto found = engine.introspect(QueryLabelIntrospection{Label{label.name.into_raw()}, span});
  if (!found) return std::unexpected(Diagnostics({SourceDiagnostic::error(span, found.error())}));
  const auto loc = found->location();
  if (!loc)
    return std::unexpected(at_span(internal_error("a labelled element without a location"), span));
  return Destination{*loc};
}

namespace {

std::string page_word(const StyleChain& styles) {
  return std::string(text::local_name_in<PageElem>(styles));
}

// "page" and the page counter at the location as the page numbering there shows it.
SourceResult<std::string> page_text(Engine& engine, Location loc, const StyleChain& styles,
                                    Span span) {
  auto numbering = engine.introspect(PageNumberingIntrospection{{loc, span}});
  if (!numbering) {
    // Built on first use and never freed. The parse result is dereferenced unchecked because "1"
    // is itself a counting symbol, so the pattern has a piece.
    static const Numbering* const one = new Numbering{*NumberingPattern::parse("1")};
    numbering = *one;
  }
  auto shown = Counter{CounterKey::page()}.display_at(engine, loc, styles, *numbering, span);
  if (!shown) return std::unexpected(std::move(shown.error()));
  return page_word(styles) + " " + plain_text(*shown);
}

}  // namespace

SourceResult<std::string> Destination::alt_text(Engine& engine, const StyleChain& styles,
                                                Span span) const {
  if (const auto* u = std::get_if<Url>(&v)) {
    // A contact URL is worded as the localized scheme name, a space and the second part of the
    // scheme pair; other URLs are given as written.
    if (const auto scheme = url_contact_scheme(u->view()))
      return std::string(url_contact_scheme_name_in(scheme->first, styles)) + " " +
             std::string(scheme->second);
    return std::string(u->view());
  }
  if (const auto* p = std::get_if<PagedPosition>(&v))
    return page_word(styles) + " " + std::to_string(p->page);
  const Location loc = std::get<Location>(v);
  const auto found = engine.introspect(QueryFirstIntrospection{Selector::location(loc), span});
  const Refable* refable = found ? refable_of(*found) : nullptr;
  // Nothing found at the location, or an element that cannot be referenced, leaves the page as the
  // only description.
  if (refable == nullptr) return page_text(engine, loc, styles, span);
  const std::string supplement = plain_text(refable->supplement(*found));
  // A supplement "Section" with numbers "2.1" gives "Section 2.1". Without a numbering the page
  // stands in after a comma, as in "Section, page 4".
  if (const auto numbering = refable->numbering(*found)) {
    auto numbers = refable->counter(*found).display_at(engine, loc, styles, *numbering, span);
    if (!numbers) return std::unexpected(std::move(numbers.error()));
    return supplement + " " + plain_text(*numbers);
  }
  auto page = page_text(engine, loc, styles, span);
  if (!page) return std::unexpected(std::move(page.error()));
  return supplement + ", " + *page;
}

}  // namespace morvane::library
