#pragma once
// The default math class of a character.

#include <cstdint>
#include <optional>

namespace morvane::utils {

enum class MathClass : std::uint8_t {
  Normal,
  Alphabetic,
  Binary,
  Closing,
  Diacritic,
  Fence,
  GlyphPart,
  Large,
  Opening,
  Punctuation,
  Relation,
  Space,
  Unary,
  Vary,
  Special,
};

std::optional<MathClass> default_math_class(char32_t c);

}  // namespace morvane::utils
