// Outlines: the title and the entries; an entry as a link to its element around its
// prefix and inner part, indented by level (the library's indented layout).

#include "morvane/layout/layout.hpp"
#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/outline.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/outline.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/memo/cache.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::layout::rules {

namespace {

// The width of a prefix that is one run of text, as the entry's own measurement would lay
// it out (its lines unnumbered), found without laying it out; none when layout must
// decide. Nothing in such a text is locatable, so equal prefixes in equal styles are
// measured once, across compile attempts, while the tracked inputs answer as before.
std::optional<SourceResult<library::Abs>> text_prefix_width(Engine& engine, const Content& prefix,
                                                            const StyleChain& styles) {
  if (!prefix.is<library::TextElem>()) return std::nullopt;
  using library::Introspector;
  using library::Route;
  using library::Sink;
  using library::Traced;
  using library::World;
  using Width = std::optional<SourceResult<library::Abs>>;
  static auto& cache =
      memo::Cache<Width, memo::Tracked<World>, memo::Tracked<Introspector>, memo::Tracked<Traced>,
                  memo::Tracked<Route>, memo::TrackedMut<Sink>>::make();
  const StyleChain chain = styles.chain(unnumbered_lines());
  utils::StableHasher h;
  h.write_str("outline prefix width");
  h.write_u128(engine.library->hash128());
  h.write_u128(prefix.hash128());
  h.write_u128(chain.hash128());
  const library::Library* library = engine.library;
  const Route route_value = engine.route;
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> outer,
          memo::TrackedMut<Sink> sink) -> Width {
        library::Engine inner(world, library, introspector, traced, sink, Route::nested(outer));
        return lone_text_width(inner, prefix, chain);
      },
      engine.world, engine.introspector, engine.traced, route_value.track(), engine.sink);
}

}  // namespace

RuleResult OUTLINE_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto title = library::outline_realize_title(elem, styles);
  auto entries = library::outline_realize_flat(elem, engine, styles);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // The title stays out of the body: a tagged outline's TOC holds only its entries.
  // Located at the outline, so that what is said of its TOC points there.
  Content body =
      library::pdf::outline_body(library::sequence(std::move(*entries)).spanned(elem.span()));
  if (!title) return body;
  return library::sequence({std::move(*title), std::move(body)});
}

RuleResult OUTLINE_ENTRY_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  const library::Span span = elem.span();
  auto loc = library::outline_entry_location(elem);
  if (!loc) return std::unexpected(library::at_span(loc.error(), span));
  auto prefix = library::outline_entry_prefix(elem, engine, styles, span);
  if (!prefix) return std::unexpected(std::move(prefix.error()));
  auto inner = library::outline_entry_inner(elem, engine, styles, span);
  if (!inner) return std::unexpected(std::move(inner.error()));
  std::optional<library::Abs> width;
  if (*prefix) {
    if (auto found = text_prefix_width(engine, **prefix, styles)) {
      if (!*found) return std::unexpected(std::move(found->error()));
      width = **found;
    }
  }
  auto block = library::outline_entry_indented(elem, engine, styles, span, std::move(*prefix),
                                               std::move(*inner), library::Length{0, 0.5}, width);
  if (!block) return block;
  library::DirectLinkElem link;
  link.loc = *loc;
  link.body = std::move(*block);
  return Content::make(std::move(link)).spanned(span);
}

RuleResult PREFIX_INFO_RULE(const Content&, Engine&, const StyleChain&) { return Content::empty(); }

}  // namespace morvane::layout::rules
