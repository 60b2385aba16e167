#pragma once
// Image layout: the room an image takes and the size it is drawn at inside it.

#include "morvane/layout/layout.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/visualize/image/image_fields.hpp"

namespace morvane::layout {

struct ImageSizes {
  Size target;  // the room taken
  Size fitted;  // the size drawn at, centred in the room
};

// `aspect` is the image's width over its height; `natural` its size at its resolution.
ImageSizes fit_image(double aspect, Size natural, library::Region region,
                     library::image::ImageFit fit);

SourceResult<Frame> layout_image(const Content& elem, library::Engine& engine,
                                 const library::Locator& locator, const StyleChain& styles,
                                 library::Region region);

}  // namespace morvane::layout
