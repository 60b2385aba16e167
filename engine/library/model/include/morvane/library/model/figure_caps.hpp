#pragma once
// The capability tables of figures and captions, and the caption's realization.

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/model/supplement.hpp"

namespace morvane::library {

struct FigureElem;
struct FigureCaption;
template <>
const Synthesize& capability_of<Synthesize, FigureElem>();
template <>
const ShowSet& capability_of<ShowSet, FigureElem>();
template <>
const Count& capability_of<Count, FigureElem>();
template <>
const Refable& capability_of<Refable, FigureElem>();
template <>
const Outlinable& capability_of<Outlinable, FigureElem>();
template <>
const Locatable& capability_of<Locatable, FigureElem>();
template <>
const Tagged& capability_of<Tagged, FigureElem>();
template <>
const Synthesize& capability_of<Synthesize, FigureCaption>();
template <>
const Locatable& capability_of<Locatable, FigureCaption>();
template <>
const Tagged& capability_of<Tagged, FigureCaption>();

// The supplement, a no-break space, the number at the figure's location and the
// separator before the body; the body alone when the figure is unnumbered or has no
// supplement.
SourceResult<Content> caption_realize(const Content& caption, Engine& engine,
                                      const StyleChain& styles);

}  // namespace morvane::library
