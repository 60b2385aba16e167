#pragma once
// Typing-order scoring of a short query against titles and headings.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::folder {

// The sum of the best score of every white-space separated word of `query` in
// `candidate`, both lower-cased; none when some word cannot be matched. A query without
// words scores 0.
std::optional<std::int64_t> fuzzy_score(std::string_view query, std::string_view candidate);

// Positions of the candidates the query matches, best score first, ties in position order.
std::vector<std::size_t> rank(std::string_view query, std::span<const std::string> candidates);

}  // namespace quarnel::folder
