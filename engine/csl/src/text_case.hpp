#pragma once
// Case changes and small text helpers over UTF-8.

#include <string>
#include <string_view>

namespace morvane::csl::detail {

std::string lower(std::string_view s);
std::string upper(std::string_view s);
// The first letter upper-cased, the rest left.
std::string capitalize_first(std::string_view s);
// Each word's first letter upper-cased; with `stop_words`, English small words that do
// not start the text (`at_start`) stay lower-case, and words already holding capitals are
// left as written.
std::string capitalize_words(std::string_view s, bool stop_words, bool& at_start);
bool has_lower(std::string_view s);
std::string roman(long long n);  // lower-case; 1 to 3999

}  // namespace morvane::csl::detail
