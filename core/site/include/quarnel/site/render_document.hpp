#pragma once
// A document rendered as its folder asks: the format its file name tells and the dialect of
// the site configuration above it, style Preview. The render reads no file itself; it is
// handed the dialect read here.

#include <filesystem>
#include <string_view>

#include "quarnel/render/render.hpp"

namespace quarnel::site {

render::RenderResult render_document(std::string_view text, const std::filesystem::path& document);

}  // namespace quarnel::site
