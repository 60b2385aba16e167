/*
 * Checks the choice of a math style and the mapping of characters to their styled forms. A table
 * of single characters covers the choice and the mapping together through styled(). A second test
 * runs to_style over whole alphabets and compares the results with the Unicode data files, where
 * block_holes() supplies the places that the Mathematical Alphanumeric block leaves reserved. That
 * test is skipped where the data files are not installed.
 */
#include "morvane/symbols/styling.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

namespace morvane::symbols {
namespace {

// Keeps all the characters to_style returns, so a variation selector after the letter is part of
// the comparison.
std::u32string styled(char32_t c, std::optional<MathVariant> v, bool bold,
                      std::optional<bool> italic) {
  const ToStyle t = to_style(c, select_math_style(c, v, bold, italic));
  return std::u32string(t.begin(), t.end());
}

TEST(Styling, Cases) {
  using V = MathVariant;
  // An empty optional leaves the slant to select_math_style: x turns italic, while Γ and 2 stay
  // upright.
  const std::optional<bool> automatic;
  struct Case {
    char32_t c;
    std::optional<MathVariant> v;
    bool bold;
    std::optional<bool> italic;
    std::u32string expected;
  };
  // Italic h is U+210E because its place in the block is reserved. Sans-serif α comes out bold
  // italic, as Unicode has no regular-weight sans-serif Greek. A request a style has no form for
  // is dropped: italic Fraktur x stays plain Fraktur. Chancery and roundhand share their letters
  // and differ in the selector, U+FE00 or U+FE01.
  const Case cases[] = {
      {U'x', {}, false, automatic, U"\U0001D465"},
      {U'h', {}, false, automatic, U"\u210E"},
      {U'Γ', {}, false, automatic, U"Γ"},
      {U'γ', {}, false, automatic, U"\U0001D6FE"},
      {U'2', {}, false, automatic, U"2"},
      {U'∂', {}, false, automatic, U"\U0001D715"},
      {U'x', {}, false, false, U"x"},
      {U'x', {}, true, false, U"\U0001D431"},
      {U'ħ', {}, true, false, U"ħ"},
      {U'א', {}, true, false, U"א"},
      {U'x', {}, true, automatic, U"\U0001D499"},
      {U'Γ', {}, true, automatic, U"\U0001D6AA"},
      {U'2', {}, true, automatic, U"\U0001D7D0"},
      {U'R', V::DoubleStruck, false, automatic, U"ℝ"},
      {U'1', V::DoubleStruck, false, automatic, U"\U0001D7D9"},
      {U'π', V::DoubleStruck, false, automatic, U"ℼ"},
      {U'd', V::DoubleStruck, false, true, U"ⅆ"},
      {U'x', V::DoubleStruck, false, true, U"\U0001D569"},
      {U'L', V::Chancery, false, automatic, U"ℒ\uFE00"},
      {U'3', V::Chancery, false, automatic, U"3"},
      {U'L', V::Roundhand, true, automatic, U"\U0001D4DB\uFE01"},
      {U'α', V::SansSerif, false, automatic, U"\U0001D7AA"},
      {U'x', V::Fraktur, false, true, U"\U0001D535"},
      {U'x', V::Monospace, true, true, U"\U0001D6A1"},
      {U'א', {}, false, automatic, U"ℵ"},
      {U'א', {}, false, false, U"א"},
      {U'ϝ', {}, true, automatic, U"\U0001D7CB"},
      {U'C', V::Fraktur, false, automatic, U"ℭ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(styled(c.c, c.v, c.bold, c.italic), c.expected) << static_cast<std::uint32_t>(c.c);
  }
  EXPECT_EQ(to_script(U'7'), U'7');
}

// The holes of the Mathematical Alphanumeric block, each with the Letterlike character
// that NamesList.txt's cross-reference names for it.
std::map<char32_t, char32_t> block_holes(std::ifstream& in) {
  std::map<char32_t, char32_t> holes;
  std::string line;
  // The hole whose cross-reference lines are being read, or 0 while the current entry is of no
  // interest.
  char32_t reserved = 0;
  while (std::getline(in, line)) {
    // Entry lines start with a hexadecimal code point. Tab lines belong to the entry above, and
    // "@" and ";" lines are headings and comments, on which stoul would throw.
    if (!line.empty() && line[0] != '\t' && line[0] != '@' && line[0] != ';') {
      const auto tab = line.find('\t');
      const char32_t cp = static_cast<char32_t>(std::stoul(line.substr(0, tab), nullptr, 16));
      reserved =
          (cp >= 0x1D400 && cp <= 0x1D7FF && line.find("<reserved>") != std::string::npos) ? cp : 0;
    } else if (reserved && line.rfind("\tx (", 0) == 0 && line.back() == ')') {
      // In "\tx (planck constant - 210E)" the dash is found at 19 and the size is 27, so the
      // substring starts at 22 and takes 27 - 19 - 4 = 4 digits, leaving out the closing
      // parenthesis.
      const auto dash = line.rfind(" - ");
      holes[reserved] = static_cast<char32_t>(
          std::stoul(line.substr(dash + 3, line.size() - dash - 4), nullptr, 16));
    }
  }
  return holes;
}

// Every mapped Latin letter, digit and Greek letter lands on a character whose Unicode
// name says its style, or on the Letterlike character filling a hole of the block.
TEST(Styling, NamesMatchTheStyle) {
  std::ifstream in("/usr/share/unicode/UnicodeData.txt");
  std::ifstream names_list("/usr/share/unicode/NamesList.txt");
  if (!in || !names_list) GTEST_SKIP() << "no UnicodeData.txt or NamesList.txt";
  const std::map<char32_t, char32_t> holes = block_holes(names_list);
  // Guards against a parse that finds next to nothing, which would leave the hole checks below
  // with little to compare.
  ASSERT_GE(holes.size(), 20u);
  std::map<char32_t, std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    const auto semi = line.find(';');
    const auto semi2 = line.find(';', semi + 1);
    names[static_cast<char32_t>(std::stoul(line.substr(0, semi), nullptr, 16))] =
        line.substr(semi + 1, semi2 - semi - 1);
  }
  // Both script styles expect the same name prefix, since Unicode names a single script alphabet
  // and tells the two shapes apart by selector.
  const std::pair<MathStyle, const char*> styles[] = {
      {MathStyle::Bold, "MATHEMATICAL BOLD "},
      {MathStyle::Italic, "MATHEMATICAL ITALIC "},
      {MathStyle::BoldItalic, "MATHEMATICAL BOLD ITALIC "},
      {MathStyle::Fraktur, "MATHEMATICAL FRAKTUR "},
      {MathStyle::BoldFraktur, "MATHEMATICAL BOLD FRAKTUR "},
      {MathStyle::SansSerif, "MATHEMATICAL SANS-SERIF "},
      {MathStyle::SansSerifBold, "MATHEMATICAL SANS-SERIF BOLD "},
      {MathStyle::SansSerifItalic, "MATHEMATICAL SANS-SERIF ITALIC "},
      {MathStyle::SansSerifBoldItalic, "MATHEMATICAL SANS-SERIF BOLD ITALIC "},
      {MathStyle::Monospace, "MATHEMATICAL MONOSPACE "},
      {MathStyle::DoubleStruck, "MATHEMATICAL DOUBLE-STRUCK "},
      {MathStyle::Chancery, "MATHEMATICAL SCRIPT "},
      {MathStyle::BoldChancery, "MATHEMATICAL BOLD SCRIPT "},
      {MathStyle::Roundhand, "MATHEMATICAL SCRIPT "},
      {MathStyle::BoldRoundhand, "MATHEMATICAL BOLD SCRIPT "},
  };
  std::set<char32_t> filled;
  std::u32string chars;
  for (char32_t c = 'A'; c <= 'Z'; ++c) chars += c;
  for (char32_t c = 'a'; c <= 'z'; ++c) chars += c;
  for (char32_t c = '0'; c <= '9'; ++c) chars += c;
  // U+03A2 is unassigned, and the block puts the capital theta symbol U+03F4 in that position, so
  // the swap keeps `chars` in step with the block.
  for (char32_t c = 0x391; c <= 0x3A9; ++c) chars += c == 0x3A2 ? 0x3F4 : c;
  chars += U"∇αβγδεζηθικλμνξοπρςστυφχψω∂ϵϑϰϕϱϖ";
  int mapped = 0;
  for (const auto& [style, prefix] : styles) {
    // The block lays each alphabet out in the order of `chars`, so a hole stands one
    // place after the previous letter's character.
    char32_t place = 0;
    for (char32_t c : chars) {
      const ToStyle t = to_style(c, style);
      ASSERT_GE(t.size, 1);
      if (t.size == 2) {
        EXPECT_TRUE(t.chars[1] == 0xFE00 || t.chars[1] == 0xFE01);  // the script variants
      }
      // An unchanged character has no form in this style. The place is cleared so that a later
      // Letterlike character is not measured from a stale position.
      if (t.chars[0] == c) {
        place = 0;
        continue;
      }
      ++mapped;
      // A code point missing from the data yields an empty name, which then fails the prefix
      // check.
      const std::string& name = names[t.chars[0]];
      const bool in_block = t.chars[0] >= 0x1D400 && t.chars[0] <= 0x1D7FF;
      if (in_block) {
        EXPECT_EQ(name.rfind(prefix, 0), 0u) << name << " for " << static_cast<std::uint32_t>(c);
        place = t.chars[0];
      } else if (place == 0) {
        // Outside the block's alphabets (the double-struck Greek letters): Letterlike only.
        EXPECT_TRUE(t.chars[0] >= 0x2100 && t.chars[0] <= 0x214F) << name;
      } else {
        // Italic g is U+1D454, so h is expected at U+1D455, a hole whose cross-reference is
        // U+210E. Neighbouring holes, such as script E and F, work because the place keeps
        // advancing.
        ++place;
        const auto hole = holes.find(place);
        ASSERT_NE(hole, holes.end()) << name << " is not at a hole";
        EXPECT_EQ(t.chars[0], hole->second) << "hole " << static_cast<std::uint32_t>(place);
        // A set, because both script styles reach the same holes and each must count once.
        filled.insert(place);
      }
    }
  }
  // Every hole that Unicode fills from Letterlike Symbols is reached by some style.
  EXPECT_EQ(filled.size(), holes.size());
  // Unmapped characters are skipped above without a failure, so this floor notices when many of
  // them stop being mapped.
  EXPECT_GT(mapped, 700);
}

}  // namespace
}  // namespace morvane::symbols
