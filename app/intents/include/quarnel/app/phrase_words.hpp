#pragma once
// Words of a typed or spoken phrase as the catalog compares them: folded so that letter case
// and accents do not count, split at every character that is neither a letter nor a number.
// Bytes that are not UTF-8 count as neither.

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::intents {

// Case-insensitive and accent-insensitive folding of UTF-8 text, with no locale.
std::string fold(std::string_view text);
// The non-empty runs of letters and numbers (of any script), in order.
std::vector<std::string> words(std::string_view text);
// `words(fold(text))`.
std::vector<std::string> folded_words(std::string_view text);

}  // namespace quarnel::app::intents
