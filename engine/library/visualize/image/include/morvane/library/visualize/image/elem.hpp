#pragma once
// The image element: its constructor and set rule load their sources at once, and
// decoding picks the format (the one given, else the file's extension, else the data's
// content) and makes the image handle.

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/generated/image.hpp"
#include "morvane/library/text/terms.hpp"
#include "morvane/library/visualize/image/image.hpp"

namespace morvane::library {

SourceResult<Content> image_construct(Engine& engine, Args& args);
SourceResult<Styles> image_set(Engine& engine, Args& args);

template <>
const Synthesize& capability_of<Synthesize, ImageElem>();
template <>
const Locatable& capability_of<Locatable, ImageElem>();
template <>
const FigureKindMarker& capability_of<FigureKindMarker, ImageElem>();
template <>
const Tagged& capability_of<Tagged, ImageElem>();

// A figure of an image calls itself by this word.
template <>
struct text::LocalName<ImageElem> {
  static constexpr std::string_view key = "figure";
};

namespace image {

// The element decoded under `styles`; warnings go to the engine's sink. `span` is the
// element's own place.
SourceResult<Image> decode(const ImageElem& elem, Span span, Engine& engine,
                           const StyleChain& styles);

// Why an SVG may not link another SVG.
inline constexpr const char* kSvgNotSupported = "SVG images are not supported yet";

}  // namespace image
}  // namespace morvane::library
