#include "morvane/utils/math_class.hpp"

#include <algorithm>
#include <iterator>

#include "morvane/utils/hash.hpp"

namespace morvane::utils {
namespace {

struct Override {
  char32_t first;
  char32_t last;
  MathClass cls;
};

// Characters whose class in the engine differs from the Unicode math class data.
constexpr Override kOverrides[] = {
    {U'.', U'/', MathClass::Normal},          {U':', U':', MathClass::Relation},
    {0x060C, 0x060C, MathClass::Punctuation}, {0x214B, 0x214B, MathClass::Binary},
    {0x22A5, 0x22A5, MathClass::Normal},      {0x22EE, 0x22F1, MathClass::Normal},
    {0x23B0, 0x23B0, MathClass::Opening},     {0x23B1, 0x23B1, MathClass::Closing},
    {0x27C5, 0x27C5, MathClass::Opening},     {0x27C6, 0x27C6, MathClass::Closing},
    {0x27C7, 0x27C7, MathClass::Binary},
};

struct MathClassRange {
  char32_t first;
  char32_t last;
  MathClass cls;
};

#include "math_class_table.inc"

}  // namespace

std::optional<MathClass> default_math_class(char32_t c) {
  for (const auto& o : kOverrides) {
    if (c >= o.first && c <= o.last) return o.cls;
  }
  const auto* end = std::end(kMathClassTable);
  const auto* it =
      std::upper_bound(std::begin(kMathClassTable), end, c,
                       [](char32_t v, const MathClassRange& r) { return v < r.first; });
  if (it == std::begin(kMathClassTable)) return std::nullopt;
  --it;
  if (c > it->last) return std::nullopt;
  return it->cls;
}

int math_class_revision() { return kMathClassRevision; }

void hash_value(StableHasher& h, MathClass c) { h.write_u8(static_cast<std::uint8_t>(c)); }

}  // namespace morvane::utils
