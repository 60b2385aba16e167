// The parser's machinery: trivia placement, newline modes, error bookkeeping, the
// nesting limit, hostile inputs in bounded time, and lossless trees for fixtures,
// random texts and the fuzz corpora.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../fuzz/parse_check.hpp"
#include "morvane/syntax/parser.hpp"
#include "morvane/syntax/print.hpp"

namespace morvane::syntax {
namespace {

std::size_t count_errors(const SyntaxNode& root, std::string_view message,
                         std::size_t* text_len = nullptr) {
  std::size_t n = 0;
  root.traverse([&](const SyntaxNode& node) {
    if (const ErrorNode* e = node.error_node(); e && e->message.view() == message) {
      ++n;
      if (text_len) *text_len = e->text.size();
    }
    return true;
  });
  return n;
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

bool lossless(const SyntaxNode& root, std::string_view text) {
  return root.full_text().view() == text;
}

TEST(Parser, EmptyTextAndTriviaAtTheEdges) {
  EXPECT_EQ(compact_tree(parse("")), "Markup()");
  EXPECT_EQ(compact_tree(parse_code("")), "Code()");
  EXPECT_EQ(compact_tree(parse_math("")), "Math()");
  const SyntaxNode root = parse_code(" /* a */ x // b");
  const auto children = root.children();
  ASSERT_EQ(children.size(), 6u);
  EXPECT_EQ(children.front().kind(), SyntaxKind::Space);
  EXPECT_EQ(children[1].kind(), SyntaxKind::BlockComment);
  EXPECT_EQ(children.back().kind(), SyntaxKind::LineComment);
}

TEST(Parser, ErrorBookkeeping) {
  // A lexer error where an expression is expected is taken as it is.
  EXPECT_EQ(compact_tree(parse_code("let x = */")),
            "Code(LetBinding(Let Ident Eq E\"unexpected end of block comment\"))");
  // A second report at the same place adds nothing.
  EXPECT_EQ(compact_tree(parse_code("a not b")),
            "Code(Ident Not E\"expected keyword `in`\" Ident)");
  // Labels in code get two hints.
  const SyntaxNode root = parse_code("a <l>");
  const ErrorNode* e = root.children()[1].error_node();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->hints.size(), 2u);
  EXPECT_EQ(e->hints[0].message.view(), "labels can only be applied in markup mode");
  EXPECT_EQ(e->hints[1].message.view(), "try wrapping your code in a markup block (`[ ]`)");
  const SyntaxNode stray = parse("]");
  ASSERT_EQ(stray.children()[0].error_node()->hints.size(), 1u);
  EXPECT_EQ(stray.children()[0].error_node()->hints[0].message.view(),
            "try using a backslash escape: \\]");
}

TEST(Parser, WarningForEmptyStrong) {
  const Diagnostics d = parse("**").errors_and_warnings();
  ASSERT_EQ(d.warnings.size(), 1u);
  EXPECT_EQ(d.warnings[0].message.view(), "no text within stars");
  ASSERT_EQ(d.warnings[0].hints.size(), 1u);
  EXPECT_EQ(d.warnings[0].hints[0].v.view(),
            "using multiple consecutive stars (e.g. **) has no additional effect");
}

TEST(Parser, NewlineModes) {
  // Items end at a line indented no further than their marker.
  EXPECT_EQ(compact_tree(parse("  - a\n  b")), "Markup(ListItem(ListMarker Markup(Text)) Text)");
  EXPECT_EQ(compact_tree(parse("  - a\n   b")), "Markup(ListItem(ListMarker Markup(Text Text)))");
  // In code blocks a next line that starts with `else` or `.` continues the expression.
  EXPECT_EQ(compact_tree(parse_code("{a\n.b}")),
            "Code(CodeBlock(LeftBrace Code(FieldAccess(Ident Dot Ident)) RightBrace))");
  EXPECT_EQ(compact_tree(parse_code("{a\nb}")),
            "Code(CodeBlock(LeftBrace Code(Ident Ident) RightBrace))");
  // After a hash in markup the line break ends the expression, `else` or not.
  EXPECT_EQ(
      compact_tree(parse("#if a [b]\nelse [c]")),
      "Markup(Hash Conditional(If Ident ContentBlock(LeftBracket Markup(Text) RightBracket)) Text Text Text Text)");
  // Text the code lexer had read ahead is lexed again as markup.
  EXPECT_EQ(compact_tree(parse("#x + 1")), "Markup(Hash Ident Text Text)");
}

TEST(Parser, NestedBlocksMeetTheDepthLimit) {
  const std::string open = repeat("#[", 200);
  const SyntaxNode unclosed = parse(open);
  EXPECT_TRUE(lossless(unclosed, open));
  EXPECT_EQ(count_errors(unclosed, "maximum parsing depth exceeded"), 1u);
  EXPECT_EQ(count_errors(unclosed, "unclosed delimiter"), 128u);

  const std::string closed = open + repeat("]", 200);
  const SyntaxNode root = parse(closed);
  EXPECT_TRUE(lossless(root, closed));
  std::size_t len = 0;
  EXPECT_EQ(count_errors(root, "maximum parsing depth exceeded", &len), 1u);
  // The recovery ends before the 128th block's closing bracket.
  EXPECT_EQ(len, 2 * (200 - 128) + (200 - 128));
  EXPECT_EQ(count_errors(root, "unclosed delimiter"), 0u);
}

// Blocks that are empty where the limit meets them: the error takes nothing, so each
// enclosing block keeps its closing bracket and the markup after them parses as markup.
TEST(Parser, AnEmptyBlockAtTheDepthLimitKeepsItsClosingBracket) {
  struct Case {
    std::string nested;
  };
  std::vector<Case> cases;
  for (std::size_t n = 250; n <= 260; ++n) {
    cases.push_back({"#" + repeat("{", n) + repeat("}", n)});
    cases.push_back({"#{ let x = " + repeat("{", n) + " " + repeat("}", n) + " }"});
    cases.push_back({"#{" + repeat("(", n) + repeat(")", n) + "}"});
  }
  for (std::size_t n = 120; n <= 132; ++n) {
    cases.push_back({"#" + repeat("[#", n) + "[]" + repeat("]", n)});
    cases.push_back({"#{" + repeat("[#{", n) + repeat("}]", n) + "}"});
    cases.push_back({"#" + repeat("[#{", n) + repeat("}]", n)});
  }
  cases.push_back({"$" + repeat("(", 300) + repeat(")", 300) + "$"});
  for (const auto& c : cases) {
    const std::string text = c.nested + " after *strong* text";
    const SyntaxNode root = parse(text);
    const std::string where =
        c.nested.substr(0, 12) + "... (" + std::to_string(c.nested.size()) + ")";
    EXPECT_TRUE(lossless(root, text)) << where;
    EXPECT_EQ(count_errors(root, "unclosed delimiter"), 0u) << where;
    // The top level ends in the markup after the nesting, intact.
    const auto kids = root.children();
    ASSERT_GE(kids.size(), 6u) << where;
    EXPECT_EQ(compact_tree(kids[kids.size() - 1]), "Text") << where;
    EXPECT_EQ(compact_tree(kids[kids.size() - 3]), "Strong(Star Markup(Text) Star)") << where;
    EXPECT_EQ(kids[kids.size() - 5].leaf_text(), "after") << where;
  }
  // At the limit itself, an empty block still reports the limit, with empty text.
  const SyntaxNode at = parse("#" + repeat("{", 255) + repeat("}", 255));
  std::size_t len = 1;
  EXPECT_EQ(count_errors(at, "maximum parsing depth exceeded", &len), 1u);
  EXPECT_EQ(len, 0u);
}

TEST(Parser, HostileInputsFinish) {
  const std::string filler =
      repeat("Some text with *strong* words and #f(x) calls.\n", 1'000'000 / 48);
  const struct {
    std::string text;
    int mode;  // 0 markup, 1 code, 2 math
    bool depth_error;
    bool erroneous = true;
  } cases[] = {
      {repeat("(", 100'000), 1, true},
      {repeat("[", 100'000), 1, false},  // one content block holding text
      {repeat("{", 100'000), 1, true},
      {"#" + repeat("(", 100'000) + repeat(")", 100'000), 0, true},
      {repeat("(", 100'000), 2, true},
      {repeat("[", 100'000), 0, false, false},  // brackets in markup are text
      {repeat("-", 100'000) + "x", 1, true},
      {repeat("a = ", 100'000) + "x", 1, true},
      {repeat("if a {} else ", 100'000) + "{}", 1, true},
      {"$" + repeat("1/(", 10'000) + repeat(")", 10'000) + "$", 0, true},
      {"$" + repeat("a_", 10'000) + "b$", 0, true},
      {filler + "#\"unterminated", 0, false},
      {filler + "```raw block without end", 0, false},
  };
  for (const auto& c : cases) {
    const SyntaxNode root = c.mode == 0   ? parse(c.text)
                            : c.mode == 1 ? parse_code(c.text)
                                          : parse_math(c.text);
    EXPECT_TRUE(lossless(root, c.text)) << c.text.substr(0, 20);
    EXPECT_EQ(root.erroneous(), c.erroneous) << c.text.substr(0, 20);
    EXPECT_EQ(count_errors(root, "maximum parsing depth exceeded") > 0, c.depth_error)
        << c.text.substr(0, 20);
  }
}

// Each closure is parsed first as a group and again as parameters; the memo keeps the
// defaults nested inside from being parsed again at every level.
TEST(Parser, NestedClosuresParseOnce) {
  std::string text = "1";
  for (int i = 0; i < 60; ++i) text = "(a: " + text + ") => 1";
  const SyntaxNode root = parse_code(text);
  EXPECT_TRUE(lossless(root, text));
  EXPECT_FALSE(root.erroneous());
  EXPECT_EQ(
      compact_tree(parse_code("(a: (b: 1) => 2) => 3")),
      "Code(Closure(Params(LeftParen Named(Ident Colon Closure(Params(LeftParen Named(Ident Colon Int) "
      "RightParen) Arrow Int)) RightParen) Arrow Int))");
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool check(std::string_view text) {
  return fuzz::check_parsing(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(ParserLossless, FixturesAndFuzzCorpora) {
  const std::filesystem::path base = std::filesystem::path(QUARNEL_SOURCE_DIR) / "engine/syntax";
  std::size_t inputs = 0;
  for (const char* dir : {"tests/fixtures", "fuzz/lex_corpus", "fuzz/parse_corpus"}) {
    if (!std::filesystem::exists(base / dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(base / dir)) {
      EXPECT_TRUE(check(read_file(entry.path()))) << entry.path();
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 100u);
}

TEST(ParserLossless, RandomTexts) {
  static constexpr std::string_view kPieces[] = {
      "#",    "(",  ")",  "[", "]",   "{",   "}",   "$",    "*",  "_",  "=",    "-",   "+",
      "/",    ":",  ";",  ",", ".",   "..",  "\n",  "\n\n", " ",  "  ", "a",    "let", "if",
      "else", "=>", "\"", "`", "```", "<l>", "@r",  "\\",   "^",  "'",  "√",    "é",   "😀",
      "//",   "/*", "*/", "1", "2.5", "in",  "not", "|",    "[|", "|]", "\r\n", "&",   "!"};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t n = rng() % 40;
    for (std::size_t i = 0; i < n; ++i) text += kPieces[rng() % std::size(kPieces)];
    ASSERT_TRUE(check(text)) << text;
  }
}

}  // namespace
}  // namespace morvane::syntax

namespace morvane::syntax {
namespace {

TEST(Outline, IndentationStopsGrowingPastTheCap) {
  std::string text = "#a";
  for (int i = 0; i < 500; ++i) text += ".b";
  std::istringstream lines(outline_tree(parse(text)));
  std::size_t widest = 0, count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    widest = std::max(widest, line.find_first_not_of(' '));
  EXPECT_GT(count, 1000u);
  EXPECT_EQ(widest, 2 * kMaxOutlineIndent);
}

}  // namespace
}  // namespace morvane::syntax
