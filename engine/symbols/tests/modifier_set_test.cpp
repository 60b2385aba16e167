/*
 * Pins how ModifierSet splits dotted text, tests membership, counts pieces and appends them, empty
 * and repeated pieces included.
 */
#include "morvane/symbols/modifier_set.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::symbols {
namespace {

std::vector<std::string> pieces(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view p : ModifierSet(text)) out.emplace_back(p);
  return out;
}

TEST(ModifierSet, ContainsMatchesWholePiecesOnly) {
  struct Case {
    const char* text;
    const char* name;
    bool expected;
  };
  // Empty text has no pieces at all, so even the empty name is absent from it, while "a..b" has an
  // empty piece between its dots and does contain the empty name.
  const Case cases[] = {
      {"", "", false},
      {"", "r", false},
      {"r", "r", true},
      {"r.double", "double", true},
      {"r.double", "doub", false},
      {"rr", "r", false},
      {"man.man", "man", true},
      {"a..b", "", true},
      {"a.b", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModifierSet(c.text).contains(c.name), c.expected) << c.text << " / " << c.name;
  }
}

TEST(ModifierSet, IteratesEveryPieceAsWritten) {
  EXPECT_TRUE(pieces("").empty());
  EXPECT_EQ(pieces("r"), (std::vector<std::string>{"r"}));
  EXPECT_EQ(pieces("man.man"), (std::vector<std::string>{"man", "man"}));
  EXPECT_EQ(pieces("a..b."), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(ModifierSet("").count(), 0u);
  EXPECT_EQ(ModifierSet("a..b.").count(), 4u);
}

TEST(ModifierSet, AppendJoinsWithADot) {
  std::string text;
  // The first append to an empty string writes no leading dot, and the second "r" is kept rather
  // than merged.
  ModifierSet::append(text, "r");
  ModifierSet::append(text, "double");
  ModifierSet::append(text, "r");
  EXPECT_EQ(text, "r.double.r");
}

}  // namespace
}  // namespace morvane::symbols
