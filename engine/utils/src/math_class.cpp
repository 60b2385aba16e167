#include "morvane/utils/math_class.hpp"

#include <unicode/uchar.h>

namespace morvane::utils {
namespace {

struct Override {
  char32_t first;
  char32_t last;
  MathClass cls;
};

// Characters whose class in the engine differs from the Unicode math class data.
constexpr Override kOverrides[] = {
    {U'.', U'/', MathClass::Normal},
    {U':', U':', MathClass::Relation},
    {0x060C, 0x060C, MathClass::Punctuation},
    {0x214B, 0x214B, MathClass::Binary},
    {0x22A5, 0x22A5, MathClass::Normal},
    {0x22EE, 0x22F1, MathClass::Normal},
    {0x23B0, 0x23B0, MathClass::Opening},
    {0x23B1, 0x23B1, MathClass::Closing},
    {0x27C5, 0x27C5, MathClass::Opening},
    {0x27C6, 0x27C6, MathClass::Closing},
    {0x27C7, 0x27C7, MathClass::Binary},
};

}  // namespace

std::optional<MathClass> default_math_class(char32_t c) {
  for (const auto& o : kOverrides) {
    if (c >= o.first && c <= o.last) return o.cls;
  }
  const auto cp = static_cast<UChar32>(c);
  // The delimiter classes follow from the character data: opening and closing
  // punctuation that is mathematical, plus the ASCII brackets, which the data does
  // not mark as mathematical.
  switch (c) {
    case U'(': case U'[': case U'{': return MathClass::Opening;
    case U')': case U']': case U'}': return MathClass::Closing;
    case U'|': return MathClass::Fence;
    default: break;
  }
  if (u_hasBinaryProperty(cp, UCHAR_MATH)) {
    switch (u_charType(cp)) {
      case U_START_PUNCTUATION: return MathClass::Opening;
      case U_END_PUNCTUATION: return MathClass::Closing;
      default: break;
    }
  }
  return std::nullopt;
}

}  // namespace morvane::utils
