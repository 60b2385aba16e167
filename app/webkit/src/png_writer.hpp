#pragma once
// A page picture as PNG, written for speed: a picture of several megapixels is saved while
// the reader waits, and the fastest deflate level makes it a third of the default's time
// for files about a quarter larger. Opaque pictures, which pages almost always are, are
// written without an alpha channel.

#include <optional>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace quarnel::app::webkit {

// The ARGB32 image surface as PNG bytes; none when it is no such surface or cannot be
// encoded.
std::optional<std::string> png_of(cairo_surface_t* surface);

}  // namespace quarnel::app::webkit
