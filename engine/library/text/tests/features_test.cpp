/*
 * Checks the list of OpenType features built from the text switches: which records each switch
 * adds, with which values, and in what order. Switches left at their defaults add nothing. Raw
 * features come last and are appended without merging, so a tag may occur twice. Each case starts
 * from default switches and compares the whole list, so an extra record fails as surely as a
 * missing one.
 */
#include "morvane/library/text/features.hpp"

#include <gtest/gtest.h>

namespace morvane::library::text {
namespace {

// Turns records into readable pairs and checks on the way that each one spans the whole text, from
// 0 to the largest 32-bit value.
std::vector<std::pair<std::string, std::uint32_t>> pairs(const std::vector<Feature>& fs) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const auto& f : fs) {
    EXPECT_EQ(f.start, 0u);
    EXPECT_EQ(f.end, 4294967295u);
    // The tag holds its first character in the highest byte: 0x6B65726E gives k, e, r, n.
    out.push_back({{static_cast<char>(f.tag >> 24), static_cast<char>(f.tag >> 16),
                    static_cast<char>(f.tag >> 8), static_cast<char>(f.tag)},
                   f.value});
  }
  return out;
}

TEST(Features, RecordsInStepOrder) {
  using P = std::vector<std::pair<std::string, std::uint32_t>>;
  struct Case {
    const char* what;
    FeatureSwitches s;
    P expected;
  };
  // Changes only what the lambda sets, so a case shows just the switches that matter to it.
  const auto with = [](auto f) {
    FeatureSwitches s;
    f(s);
    return s;
  };
  // Kerning adds a record only when off. Alternates pass their number on as the value, and 0 adds
  // nothing. Stylistic sets are a bit mask in which bit n stands for set n + 1, so bit 19 is ss20,
  // and they are listed in ascending order. Only the two script sizes add ssty, with 1 and 2.
  const Case cases[] = {
      {"nothing set", {}, {}},
      {"kerning off", with([](auto& s) { s.kerning = false; }), {{"kern", 0}}},
      {"kerning on", with([](auto& s) { s.kerning = true; }), {}},
      {"all small caps",
       with([](auto& s) { s.smallcaps = Smallcaps::All; }),
       {{"smcp", 1}, {"c2sc", 1}}},
      {"minuscules", with([](auto& s) { s.smallcaps = Smallcaps::Minuscules; }), {{"smcp", 1}}},
      {"alternates true", with([](auto& s) { s.alternates = 1; }), {{"salt", 1}}},
      {"alternates 3", with([](auto& s) { s.alternates = 3; }), {{"salt", 3}}},
      {"alternates false", with([](auto& s) { s.alternates = 0; }), {}},
      {"sets 20 and 1",
       with([](auto& s) { s.stylistic_sets = (1u << 19) | 1u; }),
       {{"ss01", 1}, {"ss20", 1}}},
      {"set 5", with([](auto& s) { s.stylistic_sets = 1u << 4; }), {{"ss05", 1}}},
      {"ligatures off", with([](auto& s) { s.ligatures = false; }), {{"liga", 0}, {"clig", 0}}},
      {"old-style tabular",
       with([](auto& s) {
         s.number_type = NumberType::OldStyle;
         s.number_width = NumberWidth::Tabular;
       }),
       {{"onum", 1}, {"tnum", 1}}},
      {"script", with([](auto& s) { s.math_size = MathSize::Script; }), {{"ssty", 1}}},
      {"script-script", with([](auto& s) { s.math_size = MathSize::ScriptScript; }), {{"ssty", 2}}},
      {"text", with([](auto& s) { s.math_size = MathSize::Text; }), {}},
      {"display", with([](auto& s) { s.math_size = MathSize::Display; }), {}},
      {"raw after kerning",
       with([](auto& s) {
         // The switch's record comes first and the raw one after it; both stay in the list.
         s.kerning = false;
         s.features = {{Tag::of("kern"), 1}};
       }),
       {{"kern", 0}, {"kern", 1}}},
      {"raw fold order",
       with([](auto& s) {
         // Raw features keep the order given and aren't sorted by tag.
         s.features = {{Tag::of("liga"), 1}, {Tag::of("kern"), 0}};
       }),
       {{"liga", 1}, {"kern", 0}}},
      {"every step",
       with([](auto& s) {
         // The switches are set in the reverse of the expected order, which shows that the output
         // order comes from the steps and not from the assignments.
         s.features = {{Tag::of("cv01"), 2}};
         s.math_size = MathSize::Script;
         s.fractions = true;
         s.slashed_zero = true;
         s.number_width = NumberWidth::Proportional;
         s.number_type = NumberType::Lining;
         s.historical_ligatures = true;
         s.discretionary_ligatures = true;
         s.ligatures = false;
         s.stylistic_sets = 1u << 1;
         s.alternates = 2;
         s.smallcaps = Smallcaps::Minuscules;
         s.kerning = false;
       }),
       {{"kern", 0},
        {"smcp", 1},
        {"salt", 2},
        {"ss02", 1},
        {"liga", 0},
        {"clig", 0},
        {"dlig", 1},
        {"hlig", 1},
        {"lnum", 1},
        {"pnum", 1},
        {"zero", 1},
        {"frac", 1},
        {"ssty", 1},
        {"cv01", 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(pairs(features(c.s)), c.expected) << c.what;
}

}  // namespace
}  // namespace morvane::library::text
