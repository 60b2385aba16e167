#pragma once
// The OpenType feature records the shaper applies to a run, from the text element's
// typographic switches. A switch left unset anywhere in the style chain emits nothing,
// so the shaper's own defaults apply.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "morvane/library/text/variations.hpp"

namespace morvane::library::text {

struct Feature {
  std::uint32_t tag = 0;  // first character in the most significant byte
  std::uint32_t value = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0xFFFFFFFF;
  friend bool operator==(const Feature&, const Feature&) = default;
};

enum class Smallcaps : std::uint8_t { Minuscules, All };
enum class NumberType : std::uint8_t { Lining, OldStyle };
enum class NumberWidth : std::uint8_t { Proportional, Tabular };
enum class MathSize : std::uint8_t { ScriptScript, Script, Text, Display };

// The switches as the style chain gives them: nothing where no style sets the field,
// automatic number forms included (their set-but-auto value emits nothing either).
struct FeatureSwitches {
  std::optional<bool> kerning;
  std::optional<Smallcaps> smallcaps;
  std::optional<std::uint32_t> alternates;  // true is 1
  std::uint32_t stylistic_sets = 0;         // bit n - 1 enables set n, 1 to 20
  std::optional<bool> ligatures, discretionary_ligatures, historical_ligatures;
  std::optional<NumberType> number_type;    // nothing also for auto
  std::optional<NumberWidth> number_width;  // nothing also for auto
  std::optional<bool> slashed_zero, fractions;
  std::optional<MathSize> math_size;
  // The folded raw list, outermost styles' pairs first.
  std::vector<std::pair<Tag, std::uint32_t>> features;
};

std::vector<Feature> features(const FeatureSwitches& s);

}  // namespace morvane::library::text
