#pragma once
// The few Unicode services the structure passes need, over ICU.

#include <string>
#include <string_view>

namespace quarnel::structure::unicode {

// Full lower-case mapping of the root locale (final sigma, dotted capital I).
std::string lower(std::string_view text);

enum class Class { Word, Space, Other };  // Word: letters, marks, numbers, Pc
Class classify(char32_t c);

}  // namespace quarnel::structure::unicode
