#include <atomic>
#include <cmath>

#include "morvane/layout/layout.hpp"
#include "morvane/layout/lines.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/library.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

namespace par {

library::SourceResult<std::vector<Frame>> finalize(library::Engine& engine, const Preparation& p,
                                                   const std::vector<Line>& lines,
                                                   library::Size region, bool expand,
                                                   const library::Locator& locator);

namespace {

std::atomic<LineObserver> g_observer{nullptr};

std::optional<ParSituation> situation_of(ParagraphPlace place) {
  switch (place) {
    case ParagraphPlace::First:
      return ParSituation::First;
    case ParagraphPlace::Consecutive:
      return ParSituation::Consecutive;
    case ParagraphPlace::Other:
      return ParSituation::Other;
    case ParagraphPlace::None:
      break;
  }
  return std::nullopt;
}

// Inline content that is no paragraph element: collected and prepared as a paragraph's
// body would be, with the chain's paragraph settings and no place, so no indent.
library::SourceResult<std::unique_ptr<PreparedPar>> prepare_inline(library::Engine& engine,
                                                                   const Content& body,
                                                                   const library::Locator& locator,
                                                                   const StyleChain& styles,
                                                                   library::Size region) {
  const library::Library* lib = engine.library;
  if (lib == nullptr || lib->routines.realize == nullptr)
    library::throw_internal("realization is not installed");
  auto out = std::make_unique<PreparedPar>();
  library::SplitLocator split(locator);
  auto pairs = lib->routines.realize(library::RealizationKind{library::RealizeParagraph{}}, engine,
                                     split, out->arenas, body, styles);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  out->children = std::move(*pairs);
  out->config = configure(ParSettings::of(styles), out->children, styles, std::nullopt);
  auto collected = collect(engine, out->children, split.next(body.span()), region, out->config);
  if (!collected) return std::unexpected(std::move(collected.error()));
  out->collected = std::move(*collected);
  out->prep = prepare(engine, out->config, out->collected.text, std::move(out->collected.segments),
                      std::move(out->collected.spans));
  return out;
}

}  // namespace

library::SourceResult<std::unique_ptr<PreparedPar>> prepare_any(
    library::Engine& engine, const Content& par, const library::Locator& locator,
    const StyleChain& styles, library::Size region, ParagraphPlace place) {
  if (par.is<library::ParElem>())
    return prepare_par(engine, par, locator, styles, region, situation_of(place));
  return prepare_inline(engine, par, locator, styles, region);
}

void set_line_observer(LineObserver observer) { g_observer.store(observer); }

// The width lines break in: the region's less the hanging indent.
Abs break_width(const PreparedPar& prepared, library::Size region) {
  const double w = (region.x - prepared.config.hanging_indent).to_raw();
  return Abs::raw(std::isnan(w) ? 0.0 : w);
}

}  // namespace par

SourceResult<std::vector<Frame>> layout_paragraph(library::Engine& engine, const Content& par,
                                                  const library::Locator& locator,
                                                  const StyleChain& styles, Size region,
                                                  bool expand, ParagraphPlace place) {
  auto prepared = par::prepare_any(engine, par, locator, styles, region, place);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const par::Preparation& p = (*prepared)->prep;
  const Abs width = par::break_width(**prepared, region);
  const std::vector<par::Line> lines = par::linebreak(engine, p, width);
  if (const par::LineObserver observe = par::g_observer.load()) observe(**prepared, lines, width);
  return par::finalize(engine, p, lines, region, expand, locator);
}

}  // namespace morvane::layout
