#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/html/sanitize.hpp"

namespace quarnel::html {

// The walk over the HTML5 parser's tree, for text already within the parse limits, with
// the parser given at most `memory` bytes; nothing when the parser's memory ran out.
std::optional<std::string> parse_clean(const Config& config, std::string_view html,
                                       std::size_t memory = SIZE_MAX);

}  // namespace quarnel::html
