/*
 * Tests syntax compilation and line highlighting from end to end. Definitions come from fixture
 * files, from strings in the tests and from the built-in set; each is compiled and run through a
 * `LineHighlighter`, which keeps its context stack between lines, so the order of the lines
 * matters. Fixture files carry their own expectations in comment lines, which `check_assertions`
 * reads and counts. The other tests check errors, bounds on hostile input, equal results for long
 * and short expressions, and tokens that cover a line without gaps.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "morvane/highlight/highlight.hpp"

namespace morvane::highlight {
namespace {

// A file that cannot be opened reads as an empty string, which then shows up as a failed
// compilation or a wrong assertion count.
std::string read(const std::string& name) {
  std::ifstream in(std::string(MORVANE_HIGHLIGHT_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Records a failure with the compiler's message and returns null, so callers assert the pointer
// before using it.
std::shared_ptr<const Syntax> compiled(std::string_view text) {
  auto s = compile_syntax(text);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().message);
  return s ? *s : nullptr;
}

// Token ranges are half-open: a token from 3 to 5 covers columns 3 and 4. Null means that no token
// covers the column.
const Token* token_at(const std::vector<Token>& tokens, std::size_t col) {
  for (const Token& t : tokens)
    if (t.start <= col && col < t.end) return &t;
  return nullptr;
}

// Sublime's syntax tests: every line is highlighted; a comment line of carets (or "<-"
// for the first column) asserts a selector of the scopes of the last code line above.
// The number of assertions checked.
std::size_t check_assertions(const std::shared_ptr<const Syntax>& syntax, const std::string& text,
                             std::string_view comment) {
  std::istringstream lines(text);
  LineHighlighter h(syntax);
  std::string line;
  std::vector<Token> code;
  std::size_t number = 0, assertions = 0;
  const std::string first_column = std::string(comment) + " <- ";
  while (std::getline(lines, line)) {
    ++number;
    // Assertion lines are highlighted too, since they are part of the file and may change the
    // state for what follows.
    auto tokens = h.line(line);
    const std::string_view l = line;
    const bool first = l.starts_with(first_column);
    const std::size_t caret = l.find('^');
    // Only spaces may stand between the comment mark and the first caret; a comment with a caret
    // further on is treated as code.
    const bool carets = l.starts_with(comment) && caret != std::string_view::npos &&
                        l.find_first_not_of(' ', comment.size()) == caret;
    if (!first && !carets) {
      // Only code lines replace the tokens, so several assertion lines in a row all refer to the
      // same line.
      code = std::move(tokens);
      continue;
    }
    std::size_t from = 0, to = 1;
    std::string_view selector;
    if (first) {
      selector = l.substr(first_column.size());
    } else {
      from = caret;
      // In `// ^^ string` the carets stand at 3 and 4, so `to` is 5 and the selector starts at 6,
      // after the space.
      to = l.find_first_not_of('^', caret);
      selector = l.substr(to + 1);
    }
    const auto parsed = parse_selectors(selector);
    EXPECT_TRUE(parsed) << number;
    if (!parsed) continue;
    // Each column under a caret must match by itself, because the carets may span several tokens.
    for (std::size_t col = from; col < to; ++col) {
      const Token* t = token_at(code, col);
      EXPECT_NE(t, nullptr) << "line " << number << " column " << col;
      if (t == nullptr) break;
      std::string stack;
      for (const auto& s : t->scopes) stack += s + " ";
      EXPECT_TRUE(match_rank(*parsed, t->scopes))
          << "line " << number << " column " << col << ": " << selector << " not in " << stack;
    }
    // Counts lines, not carets. A line whose selector does not parse is left out.
    ++assertions;
  }
  return assertions;
}

TEST(SyntaxTests, ProbeFileHoldsItsAssertions) {
  const auto syntax = compiled(read("probe.sublime-syntax"));
  ASSERT_TRUE(syntax);
  EXPECT_EQ(syntax_name(*syntax), "Probe");
  EXPECT_EQ(syntax_extensions(*syntax), (std::vector<std::string>{"prb", "probe"}));
  // The exact count catches assertion lines that are no longer recognised, which would otherwise
  // pass unnoticed. It has to be updated when the fixture gains or loses one.
  EXPECT_EQ(check_assertions(syntax, read("syntax_test_probe.prb"), "//"), 25u);
}

// The built-in syntaxes written here rather than converted hold their own test files.
TEST(SyntaxTests, OwnBuiltinSyntaxesHoldTheirAssertions) {
  struct Case {
    std::string_view language;
    const char* file;
    std::size_t assertions;
  };
  for (const Case& c :
       {Case{"toml", "syntax_test_toml.toml", 38}, Case{"yaml", "syntax_test_yaml.yaml", 38}}) {
    // The messages of `check_assertions` give only line and column, so the trace adds the file.
    SCOPED_TRACE(c.file);
    const auto syntax = builtin_syntax(c.language);
    ASSERT_NE(syntax, nullptr);
    EXPECT_EQ(check_assertions(syntax, read(c.file), "#"), c.assertions);
  }
}

TEST(SyntaxErrors, EachIsAMessageAndYamlScanningOnesAPlace) {
  const auto scanning = compile_syntax("name: x\ncontexts: {main: [\n  - match: '\x01'");
  ASSERT_FALSE(scanning);
  // Each entry has its own mistake: a list at the root, no contexts, no `main`, an unclosed group,
  // unknown targets, variables that refer to each other, a bad `pop`, and an embed without an
  // escape.
  const std::string_view bad[] = {
      "- a list",
      "name: x",
      "contexts: {other: []}",
      "contexts: {main: [{match: '(', scope: x}]}",
      "contexts: {main: [{match: 'a', push: nowhere}]}",
      "contexts: {main: [{include: nowhere}]}",
      "variables: {a: '{{b}}', b: '{{a}}'}\ncontexts: {main: [{match: '{{a}}'}]}",
      "contexts: {main: [{match: 'a', pop: sometimes}]}",
      "contexts: {main: [{match: 'a', embed: main}]}",
  };
  for (std::string_view b : bad) EXPECT_FALSE(compile_syntax(b)) << b;
  // A tab cannot start a token in block context, so the scanner stops on the second line, and this
  // error must carry a place.
  const auto tab = compile_syntax("contexts:\n\tmain: []\n");
  ASSERT_FALSE(tab);
  ASSERT_TRUE(tab.error().offset.has_value());
  EXPECT_EQ(tab.error().line, 2u);
}

TEST(SyntaxBounds, HostileDefinitionsAndLinesEnd) {
  // A billion laughs: each alias doubles the tree.
  std::string bomb = "a0: &a0 [x, x]\n";
  // `a0` is 3 nodes, `a1` is 7 and each further one doubles and adds one. With a budget of 1 << 20
  // nodes for the whole text, the reader gives up within `a18`, long before `a39`.
  for (int i = 1; i < 40; ++i)
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) +
            ", *a" + std::to_string(i - 1) + "]\n";
  bomb += "contexts: {main: []}\n";
  EXPECT_FALSE(compile_syntax(bomb));

  struct Case {
    std::string_view syntax;
    std::string line;
  };
  const Case cases[] = {
      // Catastrophic backtracking stops at the retry limit: no match, plain text.
      {"contexts: {main: [{match: '(a*)*b', scope: x}]}", std::string(60000, 'a')},
      // A context that pushes itself on every character, and one that does so empty.
      {"contexts: {main: [{match: '.', push: main}]}", std::string(5000, 'a')},
      {"contexts: {main: [{match: '', push: main}]}", std::string(100, 'a')},
      {"contexts: {main: [{match: '(?=a)', set: main}, {match: '', pop: true}]}", "aaa"},
      // Ten megabytes on one line stay one plain token.
      {"contexts: {main: [{match: 'a', scope: x}]}", std::string(10 << 20, 'a')},
  };
  for (const Case& c : cases) {
    const auto syntax = compiled(c.syntax);
    ASSERT_TRUE(syntax);
    LineHighlighter h(syntax);
    const auto tokens = h.line(c.line);
    ASSERT_FALSE(tokens.empty()) << c.syntax;
    EXPECT_EQ(tokens.back().end, c.line.size()) << c.syntax;
    // Each token must start where the previous one ended; with the check on the last end, no byte
    // is lost or covered twice on the way.
    for (std::size_t i = 1; i < tokens.size(); ++i)
      EXPECT_EQ(tokens[i].start, tokens[i - 1].end) << c.syntax << " token " << i;
    // The limit grows linearly with the line: 100 bytes allow 257 * 102 = 26214 searches. Contexts
    // that push or set on empty matches would exceed it if they could loop in place.
    EXPECT_LE(h.searches(), 257 * (c.line.size() + 2)) << c.syntax;
    (void)h.line("next");
  }
}

// The comment opens on the first line and closes on the second, so the second must begin inside
// `comment.block` and end with the main scope alone.
TEST(SyntaxLines, StateCarriesOverLines) {
  const auto syntax = compiled(
      "scope: source.t\ncontexts:\n  main:\n    - match: '/\\*'\n      push: c\n  c:\n"
      "    - meta_scope: comment.block\n    - match: '\\*/'\n      pop: true\n");
  ASSERT_TRUE(syntax);
  LineHighlighter h(syntax);
  (void)h.line("x /* a");
  const auto second = h.line("b */ y");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front().scopes, (std::vector<std::string>{"source.t", "comment.block"}));
  EXPECT_EQ(second.back().scopes, (std::vector<std::string>{"source.t"}));
}

// A context holding a long expression searches its patterns as one set; the tokens are
// those of searching them one by one. The long twin of each expression differs only by a
// comment of thousands of bytes.
TEST(SyntaxLines, LongExpressionsHighlightAsShortOnes) {
  // The contexts cover what could differ between the two ways of searching: captures, a pop that
  // refers back to its push, `\G`, and an embed with its escape. `never.t` comes after `ident.t`,
  // which matches at the same place, so it shows that the first pattern in order wins.
  const std::string definition =
      "scope: source.t\n"
      "contexts:\n"
      "  main:\n"
      "    - {match: '{{pad}}\\b(let)\\b', scope: keyword.t}\n"
      "    - {match: '[a-z]+', scope: ident.t}\n"
      "    - {match: '{{pad}}[a-z]+\\(', scope: never.t}\n"
      "    - {match: '<<(\\w+)', push: heredoc}\n"
      "    - {match: '\\[', push: anchored}\n"
      "    - {match: '```', embed: inner, escape: '```', escape_captures: {0: fence.t}}\n"
      "  heredoc:\n"
      "    - meta_content_scope: here.t\n"
      "    - {match: '^\\1$', pop: true}\n"
      "  anchored:\n"
      "    - {match: '{{pad}}\\G\\s*(\\d+)', captures: {1: first.t}}\n"
      "    - {match: '\\d+', scope: number.t}\n"
      "    - {match: '\\]', pop: true}\n"
      "  inner:\n"
      "    - {match: '{{pad}}\\w+', scope: word.t}\n";
  const auto with_pad = [&](const std::string& pad) {
    return compiled("variables: {pad: '" + pad + "'}\n" + definition);
  };
  const auto short_one = with_pad("");
  // `(?#...)` is a comment group, so it adds 3004 bytes to an expression without changing what it
  // matches.
  const auto long_one = with_pad("(?#" + std::string(3000, 'x') + ")");
  ASSERT_TRUE(short_one && long_one);
  // The order matters: `a <<END` opens a heredoc, `let 1 [` is its content, and `END` closes it.
  // `\xE9` followed by `<` is not valid UTF-8, and the empty line is a case of its own.
  const std::vector<std::string> lines = {
      "let x = foo(1) let", "a <<END", "let 1 [",    "END", "[ 12 34 ] [12]", "``` ab ``` let",
      "caf\xE9< let [ 1 ]", "",        "letlet let",
  };
  // Two highlighters of the long one at once, each with sets of its own.
  LineHighlighter expected(short_one), first(long_one), second(long_one);
  for (const std::string& line : lines) {
    const auto want = expected.line(line);
    // Both highlighters take each line in turn, so their states advance together and must not
    // disturb each other.
    for (LineHighlighter* h : {&first, &second}) {
      const auto got = h->line(line);
      // Stops the test on a different token count, as the loop below indexes both lists by the
      // size of `want`.
      ASSERT_EQ(got.size(), want.size()) << line;
      for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].start, want[i].start) << line;
        EXPECT_EQ(got[i].end, want[i].end) << line;
        EXPECT_EQ(got[i].scopes, want[i].scopes) << line << " token " << i;
      }
    }
  }
}

}  // namespace
}  // namespace morvane::highlight

namespace morvane::highlight {
namespace {

TEST(BuiltinSyntaxes, FoundByExtensionThenNameAndCompiled) {
  struct Case {
    std::string_view tag;
    std::string_view name;
  };
  // The tags mix file extensions and full names, and `PY` must find the same syntax as `py`.
  const Case cases[] = {{"py", "Python"}, {"PY", "Python"},
                        {"json", "JSON"}, {"Rust", "Rust"},
                        {"c++", "C++"},   {"txt", "Plain Text"},
                        {"sh", "Shell"},  {"js", "JavaScript"},
                        {"diff", "Diff"}, {"Plain Text", "Plain Text"}};
  for (const Case& c : cases) {
    const auto s = builtin_syntax(c.tag);
    ASSERT_NE(s, nullptr) << c.tag;
    EXPECT_EQ(syntax_name(*s), c.name) << c.tag;
  }
  EXPECT_EQ(builtin_syntax("no-such-language"), nullptr);
  // A lower bound, so adding a syntax does not break the test.
  EXPECT_GE(builtin_syntax_names().size(), 40u);
}

// Every built-in compiles, and highlights a few lines of anything without losing bytes.
TEST(BuiltinSyntaxes, EveryOneCompilesAndCoversItsLines) {
  for (const std::string& name : builtin_syntax_names()) {
    const auto s = builtin_syntax(name);
    ASSERT_NE(s, nullptr) << name;
    // One highlighter takes all four lines, so a construct left open by one line carries into the
    // next.
    LineHighlighter h(s);
    for (std::string_view line :
         {"int main() { return 0; } // x", "\"a\\\"b\" 'c' # d", "<a href=\"x\">y</a> -- z", ""}) {
      std::size_t at = 0;
      for (const Token& t : h.line(line)) {
        EXPECT_EQ(t.start, at) << name;
        at = t.end;
      }
      // Together with the check on each start, this proves full cover from 0 to the end. For the
      // empty line both sides are 0.
      EXPECT_EQ(at, line.size()) << name;
    }
  }
}

}  // namespace
}  // namespace morvane::highlight
