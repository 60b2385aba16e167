/*
 * Finds the math class of a character, with a short list of overrides winning over a table of
 * ranges. Characters in two common blocks are answered from a byte array, filled on the first
 * lookup from the table and then the overrides; the rest go through a binary search. Both paths
 * have to keep the same precedence, so a change to one belongs in the other too.
 */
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

std::optional<MathClass> search(char32_t c) {
  for (const auto& o : kOverrides) {
    if (c >= o.first && c <= o.last) return o.cls;
  }
  const auto* end = std::end(kMathClassTable);
  // Finds the first range starting after `c`, which leaves the one before it as the sole
  // candidate. This relies on the table being sorted by `first` without overlaps.
  const auto* it =
      std::upper_bound(std::begin(kMathClassTable), end, c,
                       [](char32_t v, const MathClassRange& r) { return v < r.first; });
  if (it == std::begin(kMathClassTable)) return std::nullopt;
  --it;
  // `c` lies in a gap between two ranges.
  if (c > it->last) return std::nullopt;
  return it->cls;
}

// The classes of the Basic Multilingual Plane and of the mathematical alphanumerics,
// where nearly every character of an equation lies, looked up directly; kNone for none.
constexpr std::uint8_t kNone = 0xFF;
constexpr char32_t kAlphanumFirst = 0x1D400, kAlphanumLast = 0x1D7FF;
constexpr std::size_t kBmp = 0x10000;

// One byte per character: 65536 for the first block and 1024 for the second, which starts at slot
// 65536.
struct Direct {
  std::uint8_t cls[kBmp + (kAlphanumLast - kAlphanumFirst + 1)];
  Direct() {
    const auto slot = [](char32_t c) -> std::ptrdiff_t {
      if (c < kBmp) return static_cast<std::ptrdiff_t>(c);
      if (c >= kAlphanumFirst && c <= kAlphanumLast)
        return static_cast<std::ptrdiff_t>(kBmp + (c - kAlphanumFirst));
      return -1;
    };
    std::fill(std::begin(cls), std::end(cls), kNone);
    // The overrides last, since they win over the table.
    const auto fill = [&](char32_t first, char32_t last, MathClass value) {
      // Cuts off ranges that run past the last direct character, so the loop does not walk code
      // points that have no slot.
      const char32_t hi = std::min<char32_t>(last, kAlphanumLast);
      for (char32_t c = first; c <= hi; ++c) {
        if (const auto at = slot(c); at >= 0) cls[at] = static_cast<std::uint8_t>(value);
      }
    };
    for (const auto& r : kMathClassTable) {
      if (r.first <= kAlphanumLast) fill(r.first, r.last, r.cls);
    }
    for (const auto& o : kOverrides) fill(o.first, o.last, o.cls);
  }
};

}  // namespace

std::optional<MathClass> default_math_class(char32_t c) {
  // Built once, even when several threads make the first call, and never freed, so it stays usable
  // while other statics are destroyed.
  static const Direct* direct = new Direct();
  std::ptrdiff_t at = -1;
  if (c < kBmp) {
    at = static_cast<std::ptrdiff_t>(c);
  } else if (c >= kAlphanumFirst && c <= kAlphanumLast) {
    at = static_cast<std::ptrdiff_t>(kBmp + (c - kAlphanumFirst));
  }
  if (at < 0) return search(c);
  const std::uint8_t v = direct->cls[at];
  if (v == kNone) return std::nullopt;
  return static_cast<MathClass>(v);
}

int math_class_revision() { return kMathClassRevision; }

// The enumerator's number goes into the hash, so renumbering the classes changes stored hashes.
void hash_value(StableHasher& h, MathClass c) { h.write_u8(static_cast<std::uint8_t>(c)); }

}  // namespace morvane::utils
