/*
 * Translates the text settings into a flat list of OpenType feature tags and values. Settings are
 * visited in a fixed order, and one that asks for nothing special adds no entry, which leaves that
 * feature to the shaper's default. Features given explicitly by tag come last, and nothing removes
 * duplicates, so a tag can appear twice.
 */
#include "morvane/library/text/features.hpp"

namespace morvane::library::text {
namespace {

// The array of five takes exactly four letters and the terminator, so a literal of another length
// does not compile.
constexpr std::uint32_t tag(const char (&s)[5]) { return make_tag(s[0], s[1], s[2], s[3]); }

}  // namespace

std::vector<Feature> features(const FeatureSwitches& s) {
  std::vector<Feature> out;
  const auto add = [&](std::uint32_t t, std::uint32_t v) { out.push_back(Feature{t, v}); };
  if (s.kerning == false) add(tag("kern"), 0);
  if (s.smallcaps) {
    add(tag("smcp"), 1);
    if (*s.smallcaps == Smallcaps::All) add(tag("c2sc"), 1);
  }
  if (s.alternates && *s.alternates != 0) add(tag("salt"), *s.alternates);
  for (std::uint32_t n = 1; n <= 20; ++n) {
    // Bit n - 1 stands for set n. For n = 12 the digits are 12 / 10 = 1 and 12 % 10 = 2, which
    // gives the tag ss12.
    if ((s.stylistic_sets >> (n - 1)) & 1) {
      add(make_tag('s', 's', static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)), 1);
    }
  }
  if (s.ligatures == false) {
    add(tag("liga"), 0);
    add(tag("clig"), 0);
  }
  if (s.discretionary_ligatures == true) add(tag("dlig"), 1);
  if (s.historical_ligatures == true) add(tag("hlig"), 1);
  if (s.number_type) add(*s.number_type == NumberType::Lining ? tag("lnum") : tag("onum"), 1);
  if (s.number_width)
    add(*s.number_width == NumberWidth::Proportional ? tag("pnum") : tag("tnum"), 1);
  if (s.slashed_zero == true) add(tag("zero"), 1);
  if (s.fractions == true) add(tag("frac"), 1);
  if (s.math_size == MathSize::Script) add(tag("ssty"), 1);
  if (s.math_size == MathSize::ScriptScript) add(tag("ssty"), 2);
  for (const auto& [t, v] : s.features) add(t.opentype(), v);
  return out;
}

}  // namespace morvane::library::text
