#pragma once
// Writing a counter value in one of thirty named numeral systems, as numbering patterns
// name them by a shorthand character.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::symbols {

enum class NamedNumeralSystem : std::uint8_t {
  Arabic,
  CircledArabic,
  DoubleCircledArabic,
  LowerLatin,
  UpperLatin,
  LowerRoman,
  UpperRoman,
  LowerGreek,
  UpperGreek,
  LowerArmenian,
  UpperArmenian,
  Hebrew,
  LowerSimplifiedChinese,
  UpperSimplifiedChinese,
  LowerTraditionalChinese,
  UpperTraditionalChinese,
  HiraganaAiueo,
  HiraganaIroha,
  KatakanaAiueo,
  KatakanaIroha,
  KoreanJamo,
  KoreanSyllable,
  EasternArabic,
  ArabicAbjad,
  Persian,
  Devanagari,
  Tibetan,
  Bengali,
  BengaliLetters,
  Symbols,
};

// The whole text must be a system's shorthand ("1", "a", "I", "一", ...).
std::optional<NamedNumeralSystem> numeral_system_from_shorthand(std::string_view text);
// The name used in messages ("latin", "arabic.o", ...).
std::string_view numeral_system_name(NamedNumeralSystem s);

// Results longer than this many bytes are refused: the additive and cycling systems would
// otherwise write gigabytes for a large number.
inline constexpr std::size_t kMaxNumeralBytes = 10000;

// The number's text, or the zero error, the too-large error, or the length bound's error.
std::expected<std::string, std::string> represent_number(std::uint64_t n, NamedNumeralSystem s);

}  // namespace morvane::symbols
