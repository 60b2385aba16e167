#pragma once
// Case conversion and blind text: `upper`, `lower` and `lorem`.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "morvane/library/foundations/func.hpp"

namespace morvane::library::text {

enum class Case : std::uint8_t { Lower, Upper };

// Unicode's default full case mapping of the whole text, language-independent: one
// character may become several (ß to SS), and a capital sigma ending a word lower-cases
// to the final sigma.
std::string apply(Case c, std::string_view text);

// The most words one call makes: an array of words could hold no more.
inline constexpr std::size_t kMaxLoremWords = std::size_t{1} << 24;
// Blind text of `words` counted words, the same text for the same count in every run.
std::string lorem(std::size_t words);

const NativeFuncData& upper_function();
const NativeFuncData& lower_function();
const NativeFuncData& lorem_function();

}  // namespace morvane::library::text
