#pragma once

#include <cstddef>
#include <string_view>

namespace quarnel::html {

// Deeper than this the sanitiser does not parse: the render lets at most 512 raw elements
// stay open, and its own nesting caps add far fewer than the rest.
inline constexpr std::size_t kMaxCleanDepth = 1024;

bool is_void_element(std::string_view lower_name);

// The parser checks each attribute against the ones before it in the tag: 100,000
// attributes in one tag take about a minute. Tags with few attributes cost little; the
// squares of the larger counts may add up to this.
inline constexpr std::size_t kCheapAttributes = 16;
inline constexpr std::size_t kMaxAttributeCost = 10'000'000;

// Whether more than `depth_limit` elements would be open at once by the tag scanner's
// count, or the tags' attributes would cost the parser too much.
bool exceeds_parse_limits(std::string_view html, std::size_t depth_limit);

std::size_t tag_starts(std::string_view html);

}  // namespace quarnel::html
