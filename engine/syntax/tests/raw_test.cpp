// Raw text: children of the `Raw` node, warnings and the unclosed error.

#include <gtest/gtest.h>

#include "lex_util.hpp"
#include "morvane/syntax/lexer.hpp"

namespace morvane::syntax {
namespace {

using testing::Tok;
using K = SyntaxKind;

// Lexes short raw snippets and compares the resulting node with expected tokens, errors or
// warnings. `raw_children` flattens a node's direct children into kind and text pairs, copying the
// text so that the list owns it. `lex_one` supplies the node for most tests, while the test that
// needs the token after the raw text drives a lexer itself. Kinds are asserted before the finer
// checks in the child and error tables, so input lexed as something else is reported as that
// first.
std::vector<Tok> raw_children(const SyntaxNode& node) {
  std::vector<Tok> out;
  for (const auto& c : node.children()) out.push_back({c.kind(), std::string(c.leaf_text())});
  return out;
}

// Returns the node of the first token only; anything after it in `text` goes unnoticed unless the
// caller compares lengths.
SyntaxNode lex_one(std::string_view text, SyntaxMode mode = SyntaxMode::Markup) {
  Lexer lexer(text, mode);
  return lexer.next().second;
}

// Line breaks and stripped indentation stay in the tree as `RawTrimmed`, so no byte is lost. In
// the indented `toml` case the lines start with 2, 4 and 2 spaces, the last being the closing
// fence's: 2 are trimmed from each, and `b` keeps the other 2 in its text. Inline raw with one
// backtick trims just the line break.
TEST(RawLexer, Children) {
  struct Case {
    std::string text;
    std::vector<Tok> children;
  };
  const Case cases[] = {
      {"`a`", {{K::RawDelim, "`"}, {K::Text, "a"}, {K::RawDelim, "`"}}},
      {"`a\nb`",
       {{K::RawDelim, "`"},
        {K::Text, "a"},
        {K::RawTrimmed, "\n"},
        {K::Text, "b"},
        {K::RawDelim, "`"}}},
      {"`a\r\n`",
       {{K::RawDelim, "`"},
        {K::Text, "a"},
        {K::RawTrimmed, "\r\n"},
        {K::Text, ""},
        {K::RawDelim, "`"}}},
      {"``x", {{K::RawDelim, "`"}, {K::RawDelim, "`"}}},
      {"```toml x = 1```",
       {{K::RawDelim, "```"},
        {K::RawLang, "toml"},
        {K::RawTrimmed, " "},
        {K::Text, "x = 1"},
        {K::RawDelim, "```"}}},
      {"```toml\n  a\n    b\n  ```",
       {{K::RawDelim, "```"},
        {K::RawLang, "toml"},
        {K::RawTrimmed, "\n  "},
        {K::Text, "a"},
        {K::RawTrimmed, "\n  "},
        {K::Text, "  b"},
        {K::RawTrimmed, "\n  "},
        {K::RawDelim, "```"}}},
      {"```toml```", {{K::RawDelim, "```"}, {K::RawLang, "toml"}, {K::RawDelim, "```"}}},
      {"```c++ x```",
       {{K::RawDelim, "```"}, {K::RawLang, "c"}, {K::Text, "++ x"}, {K::RawDelim, "```"}}},
      {"```.x y```", {{K::RawDelim, "```"}, {K::Text, ".x y"}, {K::RawDelim, "```"}}},
      {"````a```b````",
       {{K::RawDelim, "````"}, {K::RawLang, "a"}, {K::Text, "```b"}, {K::RawDelim, "````"}}},
      {"``` a` ```",
       {{K::RawDelim, "```"},
        {K::RawTrimmed, " "},
        {K::Text, "a`"},
        {K::RawTrimmed, " "},
        {K::RawDelim, "```"}}},
      {"```toml  x```",
       {{K::RawDelim, "```"},
        {K::RawLang, "toml"},
        {K::RawTrimmed, " "},
        {K::Text, " x"},
        {K::RawDelim, "```"}}},
      {"```toml\tx```",
       {{K::RawDelim, "```"}, {K::RawLang, "toml"}, {K::Text, "\tx"}, {K::RawDelim, "```"}}},
      {"```\na\n\nb\n```",
       {{K::RawDelim, "```"},
        {K::RawTrimmed, "\n"},
        {K::Text, "a"},
        {K::RawTrimmed, "\n"},
        {K::Text, ""},
        {K::RawTrimmed, "\n"},
        {K::Text, "b"},
        {K::RawTrimmed, "\n"},
        {K::RawDelim, "```"}}},
      {"``` ```", {{K::RawDelim, "```"}, {K::RawTrimmed, " "}, {K::RawDelim, "```"}}},
  };
  for (const auto& c : cases) {
    const SyntaxNode node = lex_one(c.text);
    ASSERT_EQ(node.kind(), K::Raw) << c.text;
    EXPECT_EQ(raw_children(node), c.children) << "input: " << c.text;
    // The node may end before the input does: "``x" yields an empty raw node of 2 bytes and leaves
    // `x` unread, so only that prefix is compared.
    EXPECT_EQ(node.full_text().view(), c.text.substr(0, node.len()));
  }
}

TEST(RawLexer, ClosingRunLongerThanOpening) {
  // Keeps the lexer alive for a second `next()`, which shows that the surplus backtick was left in
  // the input rather than swallowed by the closing delimiter.
  Lexer lexer("`a``", SyntaxMode::Markup);
  auto [kind, node] = lexer.next();
  EXPECT_EQ(kind, K::Raw);
  EXPECT_EQ(node.full_text().view(), "`a`");
  EXPECT_EQ(lexer.next().second.full_text().view(), "`");
}

TEST(RawLexer, Unclosed) {
  // Six backticks count as one long opening run, not as an empty block between two runs of three,
  // so they are unclosed too.
  for (const std::string text : {"```toml x", "``````", "`abc"}) {
    const SyntaxNode node = lex_one(text, SyntaxMode::Code);
    ASSERT_EQ(node.kind(), K::Error) << text;
    EXPECT_EQ(node.error_node()->message.view(), "unclosed raw text");
    // The error spans the whole input, so lexing does not resume inside the unclosed text.
    EXPECT_EQ(node.leaf_text(), text);
  }
}

// A common shape for a warning and its hints, so that both can be compared with `==` and printed
// by the test framework when they differ.
struct Hinted {
  std::string message;
  // Byte offsets with an exclusive end, or empty when the message names no narrower part of the
  // node.
  std::optional<SubRange> range;
  friend bool operator==(const Hinted&, const Hinted&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Hinted& h) {
    os << h.message;
    if (h.range) os << " @" << h.range->start << ".." << h.range->end;
    return os;
  }
};

TEST(RawLexer, Warnings) {
  struct Case {
    std::string text;
    Hinted warning;
    std::vector<Hinted> hints;
  };
  // Offsets count from the opening backticks. In the `c++` case 3..6 covers `c++`, the text up to
  // the whitespace, while 3..4 covers only `c`, the tag as it is lexed now.
  const Case cases[] = {
      {"```toml```",
       {"empty raw text", std::nullopt},
       {{"Morvane is treating `toml` as the language tag", std::nullopt},
        {"to treat this as text, add a space after the initial backticks", SubRange{3, 7}}}},
      {"```c++ x```",
       {"no whitespace between language tag and raw text", SubRange{3, 6}},
       {{"currently, Morvane is treating `c` as the language tag", std::nullopt},
        {"in the next version of Morvane, this will change and we will treat all text until the first whitespace as "
         "the language tag",
         std::nullopt},
        {"if the current behavior is correct, please add a space after `c`", SubRange{3, 4}},
        {"otherwise, add a space or newline after the initial backticks", SubRange{3, 4}}}},
      {"```.x y```",
       {"no whitespace before raw text", SubRange{3, 5}},
       {{"in the next version of Morvane, this text will be treated as the language tag for this element",
         std::nullopt},
        {"to avoid this, add a space after the initial backticks", std::nullopt}}},
  };
  for (const auto& c : cases) {
    const SyntaxNode node = lex_one(c.text);
    EXPECT_EQ(node.kind(), K::Raw);
    // Must stop the test when the count is wrong, because `front()` on the next line needs an
    // element.
    ASSERT_EQ(node.own_warnings().size(), 1u) << c.text;
    const Warning& w = *node.own_warnings().front();
    EXPECT_EQ((Hinted{std::string(w.message.view()), w.range}), c.warning) << c.text;
    std::vector<Hinted> hints;
    for (const auto& h : w.hints) hints.push_back({std::string(h.message.view()), h.range});
    // Compares the hints in order as well as in content, so reordering them in the lexer fails
    // here.
    EXPECT_EQ(hints, c.hints) << c.text;
  }
  // Well-formed block raw carries no warning.
  for (const std::string text : {"```toml x```", "``` x```", "```\nx\n```"}) {
    // Each of these has whitespace right after the language tag or the opening backticks, which
    // the warned inputs above lack.
    EXPECT_FALSE(lex_one(text).warned()) << text;
  }
}

}  // namespace
}  // namespace morvane::syntax
