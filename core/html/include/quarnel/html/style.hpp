#pragma once
// What a page of HTML is for: the render that writes it and the finishing pass that
// shapes some elements for it share this one type.

#include <cstdint>

namespace quarnel::html {

enum class Style : std::uint8_t { Preview = 0, Html = 1, Epub = 2 };

}  // namespace quarnel::html
