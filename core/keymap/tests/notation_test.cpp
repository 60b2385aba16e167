// The key notation and the two tables built from it.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "quarnel/keymap/keymap.hpp"

namespace quarnel::keymap {
namespace {

// The flags follow the order ctrl, meta, shift, so k(",", true, true) is "C-M-,".
Key k(std::string name, bool ctrl = false, bool meta = false, bool shift = false) {
  return Key{std::move(name), ctrl, meta, shift};
}

TEST(Notation, ParsesAsTheRulesSay) {
  // The cases pin where a token splits. "C--" is Control with the minus key, while "--" is two
  // minus keys. A key name counts only when it is the whole token in its exact case, so "Up" is
  // one key but "space" is five and "Spaces" six. An arrow character is stored under its name, and
  // the order of modifiers makes no difference to the result.
  struct Case {
    const char* text;
    std::vector<Key> keys;
  } cases[] = {
      {"  j  ", {k("j")}},
      {"C-M-,", {k(",", true, true)}},
      {"M-C-x", {k("x", true, true)}},
      {"C-x", {k("x", true)}},
      {"S-Tab", {k("Tab", false, false, true)}},
      {"C--", {k("-", true)}},
      {"--", {k("-"), k("-")}},
      {"↑", {k("Up")}},
      {"Up", {k("Up")}},
      {"C-↓", {k("Down", true)}},
      {"space", {k("s"), k("p"), k("a"), k("c"), k("e")}},
      {"Spaces", {k("S"), k("p"), k("a"), k("c"), k("e"), k("s")}},
      {"gg", {k("g"), k("g")}},
      {"C-x r\u3000Space", {k("x", true), k("r"), k("Space")}},  // any Unicode white space
      {"M-é", {k("é", false, true)}},
  };
  for (const auto& c : cases) {
    auto keys = parse_notation(c.text);
    // Asserted because the next check dereferences the result, which is not allowed when it holds
    // an error.
    ASSERT_TRUE(keys) << c.text << ": " << keys.error().message;
    EXPECT_EQ(*keys, c.keys) << c.text;
  }
}

TEST(Notation, TheFiveErrors) {
  using K = KeymapError::Kind;
  // Messages quote the failing token and not the whole text, so "j C-xy C-C-x" reports "C-xy" and
  // never gets to the repeated modifier. "M-C-" counts as a modifier with more than one key after
  // it, while "C-" alone has none.
  struct Case {
    const char* text;
    K kind;
    const char* error;
  } cases[] = {
      {"", K::NoKeys, "no keys"},
      {" \t\n", K::NoKeys, "no keys"},
      {"C-C-x", K::ModifierTwice, "C-C-x: modifier given twice"},
      {"S-a", K::ShiftWithoutName,
       "S-a: S- only goes with a key name; write the shifted character"},
      {"C-", K::ModifierWithoutKey, "C-: a modifier with no key"},
      {"M-", K::ModifierWithoutKey, "M-: a modifier with no key"},
      {"C-xy", K::ModifierTakesOneKey, "C-xy: a modifier takes one key"},
      {"M-C-", K::ModifierTakesOneKey, "M-C-: a modifier takes one key"},
      // The first failing token.
      {"j C-xy C-C-x", K::ModifierTakesOneKey, "C-xy: a modifier takes one key"},
  };
  for (const auto& c : cases) {
    auto keys = parse_notation(c.text);
    ASSERT_FALSE(keys) << c.text;
    EXPECT_EQ(keys.error().kind, c.kind) << c.text;
    EXPECT_EQ(keys.error().message, c.error);
  }
}

TEST(Notation, KeysAreShownAndFormatted) {
  // Display uses the arrow character although the stored name is "Up".
  EXPECT_EQ(k("Up", true).display(), "C-↑");
  EXPECT_EQ(k("x", true, true, false).modifiers(), "C-M-");
  EXPECT_EQ(k("Tab", false, false, true).display(), "S-Tab");
  // Only stored names count: the arrow is refused here even though parse_notation() accepts it.
  EXPECT_TRUE(Key::is_named("Space"));
  EXPECT_FALSE(Key::is_named("space"));
  EXPECT_FALSE(Key::is_named("↑"));

  const std::vector<Key> cxr = {k("x", true), k("r"), k("Space")};
  EXPECT_EQ(format_notation(cxr, false), "C-x r Space");
  // With false, plain single characters are joined, and with true they are spaced and arrows are
  // shown. "C-w w" keeps its space even with false, since "C-ww" would not parse again.
  EXPECT_EQ(format_notation(std::vector<Key>{k("z"), k("R")}, false), "zR");
  EXPECT_EQ(format_notation(std::vector<Key>{k("z"), k("R")}, true), "z R");
  EXPECT_EQ(format_notation(std::vector<Key>{k("w", true), k("w")}, false), "C-w w");
  EXPECT_EQ(format_notation(std::vector<Key>{k("x", true), k("Right")}, true), "C-x →");
  // An empty list gives an empty string, which parse_notation() refuses, so this one case cannot
  // be read back.
  EXPECT_EQ(format_notation(std::vector<Key>{}, true), "");
}

TEST(Tables, BothBuildInTableOrder) {
  const auto& vim = bindings(Style::Vim);
  const auto& emacs = bindings(Style::Emacs);
  ASSERT_EQ(vim.size(), 40u);
  ASSERT_EQ(emacs.size(), 37u);
  EXPECT_EQ(vim[0].keys, std::vector<Key>{k("j")});
  // Row 8 is "gg", row 27 below is "m", and Emacs rows 16 and 25 are "C-x Right" and "C-x r
  // Space". Inserting a row before any of these means changing the index here.
  EXPECT_EQ(vim[8].count_command, Command::GotoLine);
  EXPECT_TRUE(vim[8].count);
  EXPECT_TRUE(vim[27].register_);
  EXPECT_FALSE(vim[27].count);
  EXPECT_EQ(emacs[16].keys, (std::vector<Key>{k("x", true), k("Right")}));
  EXPECT_EQ(emacs[25].keys, (std::vector<Key>{k("x", true), k("r"), k("Space")}));
  // Together with LineDown below, this checks both ends of the name list, where a shift against
  // the enumeration would show.
  EXPECT_EQ(identifier(emacs.back().command), "command-line");
  EXPECT_EQ(identifier(Command::LineDown), "line-down");
  EXPECT_EQ(identifier(Command::HintsNewTab), "hints-new-tab");
  EXPECT_EQ(command_line(Style::Vim).size(), 7u);
  EXPECT_EQ(command_line(Style::Emacs).size(), 3u);
  EXPECT_EQ(style_named("vim"), Style::Vim);
  EXPECT_EQ(style_named("Vim"), std::nullopt);
}

TEST(Tables, ABadRowNamesItself) {
  // The first row is good on purpose: a later failure must still fail the whole build and name its
  // own row.
  const TableRow rows[] = {{"j", Command::LineDown, {}}, {"C-xy", Command::LineUp, {}}};
  auto b = build(rows);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().kind, KeymapError::Kind::TableRow);
  EXPECT_EQ(b.error().message, "keymap table: C-xy: C-xy: a modifier takes one key");
}

TEST(Tables, ConcurrentFirstUseBuildsOnce) {
  std::vector<std::thread> threads;
  // Sized before any thread starts, so each thread writes its own element and the vector never
  // moves; that is why no lock is needed.
  std::vector<const std::vector<Binding>*> seen(16);
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = &bindings(i % 2 ? Style::Vim : Style::Emacs); });
  // Joining first makes the threads' writes visible to the checks below.
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Even slots asked for Emacs and odd ones for Vim, so each is compared with slot 0 or 1. Equal
    // addresses show that all callers got the same list.
    EXPECT_EQ(seen[i], seen[i % 2]);
    EXPECT_EQ(seen[i]->size(), i % 2 ? 40u : 37u);
  }
}

}  // namespace
}  // namespace quarnel::keymap
