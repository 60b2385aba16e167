/*
 * Turns a paragraph element into a PreparedPar: it realizes the body into children, settles the
 * configuration from styles and situation, collects the children into one text with segments, and
 * has prepare shape these. Each stage reads what the one before stored in the result, so their
 * order is fixed. An error from realization or collection is returned at once and the half-filled
 * result is dropped.
 */
#include "morvane/layout/par.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/library.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::layout::par {

library::SourceResult<std::unique_ptr<PreparedPar>> prepare_par(
    library::Engine& engine, const Content& par, const library::Locator& locator,
    const StyleChain& styles, library::Size region, std::optional<ParSituation> situation) {
  const library::Library* lib = engine.library;
  if (lib == nullptr || lib->routines.realize == nullptr)
    library::throw_internal("realization is not installed");
  // On the heap because prepare keeps a pointer to out->config; handing back the unique_ptr leaves
  // that address unchanged.
  auto out = std::make_unique<PreparedPar>();
  library::SplitLocator split(locator);
  const Content& body = par.elem_data<library::ParElem>().body;
  auto pairs = lib->routines.realize(library::RealizationKind{library::RealizeParagraph{}}, engine,
                                     split, out->arenas, body, styles);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  out->children = std::move(*pairs);
  ParSettings settings = ParSettings::of(styles);
  const library::ParElem& elem = par.elem_data<library::ParElem>();
  settings.justify = elem.get_justify(styles);
  settings.linebreaks = elem.get_linebreaks(styles);
  settings.first_line_indent = elem.get_first_line_indent(styles);
  settings.hanging_indent = library::text::resolve_length(elem.get_hanging_indent(styles), styles);
  out->config = configure(settings, out->children, styles, situation);
  auto collected = collect(engine, out->children, split.next(par.span()), region, out->config);
  if (!collected) return std::unexpected(std::move(collected.error()));
  out->collected = std::move(*collected);
  // From here on the segments and spans have been moved out of out->collected, while its text
  // stays in place.
  out->prep = prepare(engine, out->config, out->collected.text, std::move(out->collected.segments),
                      std::move(out->collected.spans));
  return out;
}

}  // namespace morvane::layout::par
