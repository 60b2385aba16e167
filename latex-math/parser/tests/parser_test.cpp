// The trees of the parser's edge cases, the typed views, and the nesting guard.

#include <gtest/gtest.h>

#include <string>

#include "kelvex/parser/parser.hpp"
#include "kelvex/parser/views.hpp"
#include "tree_print.hpp"

namespace kelvex::parser {
namespace {

using testing::sexpr;

// Prints the parsed snippet on one line. The check is EXPECT because ASSERT needs a function
// returning void, and error() is evaluated only when the check fails. A failed parse gives an
// empty string, which equals no expected tree, since even empty input prints as "Root()".
std::string tree_of(std::string_view snippet) {
  auto tree = parse(snippet);
  EXPECT_TRUE(tree.has_value()) << tree.error();
  return tree ? sexpr(tree->root()) : std::string();
}

TEST(Parser, EdgeCaseTrees) {
  struct Case {
    const char* snippet;
    const char* tree;
  };
  // Scripts take one character of a word; '[' under a fixed count is a one-token argument;
  // trivia between a command and its arguments are dropped; infix commands nest to the
  // right; raw conditional blocks keep their tokens and drop the conditional and its \fi.
  const Case cases[] = {
      {R"~()~", R"~(Root())~"},
      {R"~(x^2)~", R"~(Root(Attach(Argument(Text("x")) "^" "2")))~"},
      {R"~(x^23)~", R"~(Root(Attach(Argument(Text("x")) "^" "2") Text("3")))~"},
      {R"~(x^2_3)~", R"~(Root(Attach(Argument(Attach(Argument(Text("x")) "^" "2")) "_" "3")))~"},
      {R"~(^2)~", R"~(Root(Attach("^" "2")))~"},
      {R"~(x')~", R"~(Root(Attach(Argument(Text("x")) "'")))~"},
      {R"~(\frac12)~", R"~(Root(Cmd("\\frac" Argument("1") Argument("2"))))~"},
      {R"~(\frac {a} {b})~",
       R"~(Root(Cmd("\\frac" Argument(Curly("{" Text("a") "}")) Argument(Curly("{" Text("b") "}")))))~"},
      {R"~(\frac[a]{b})~",
       R"~(Root(Cmd("\\frac" Argument("[") Argument("a")) "]" Curly("{" Text("b") "}")))~"},
      {R"~(\sqrt[3]{x})~",
       R"~(Root(Cmd("\\sqrt" Argument(Bracket("[" Text("3") "]")) Argument(Curly("{" Text("x") "}")))))~"},
      {R"~(\sqrt{x})~", R"~(Root(Cmd("\\sqrt" Argument(Curly("{" Text("x") "}")))))~"},
      {R"~(a \over b)~",
       R"~(Root(Cmd(Argument(Text("a" " ")) "\\over" Argument(" " Text("b")))))~"},
      {R"~({a \over b} c)~",
       R"~(Root(Curly("{" Cmd(Argument(Text("a" " ")) "\\over" Argument(" " Text("b"))) "}") " " Text("c")))~"},
      {R"~(a \over b \over c)~",
       R"~(Root(Cmd(Argument(Text("a" " ")) "\\over" Argument(Cmd(Argument(" " Text("b" " ")) "\\over" Argument(" " Text("c")))))))~"},
      {R"~(\displaystyle x + y & z)~",
       R"~(Root(Cmd("\\displaystyle" Argument(" " Text("x" " " "+" " " "y" " "))) "&" " " Text("z")))~"},
      {R"~(\sum\limits)~", R"~(Root(Cmd(Argument(Cmd("\\sum")) "\\limits")))~"},
      {R"~(\left( x \right))~",
       R"~(Root(LeftRight(LeftRightClause("\\left" "(") " " Text("x" " ") LeftRightClause("\\right" ")"))))~"},
      {R"~(\left\{ x \right.)~",
       R"~(Root(LeftRight(LeftRightClause("\\left" sym:"\\{") " " Text("x" " ") LeftRightClause("\\right" "."))))~"},
      {R"~(\begin{matrix} a & b \\ c \end{matrix})~",
       R"~(Root(Env(Begin(sym:"matrix") " " Text("a" " ") "&" " " Text("b" " ") "\\\\" " " Text("c" " ") End(sym:"matrix"))))~"},
      {R"~(\begin{a} x \end{b})~", R"~(Root(Env(Begin(sym:"a") " " Text("x" " ") End(sym:"b"))))~"},
      {R"~($x$)~", R"~(Root(Formula("$" Text("x") "$")))~"},
      {R"~($$x$)~", R"~(Root(Formula("$$" Text("x") "$")))~"},
      {R"~(})~", R"~(Root(Error("}")))~"},
      {R"~(\begin x)~", R"~(Root(err:"\\begin" " " Text("x")))~"},
      {R"~(\iffalse a \fi b)~", R"~(Root(BlockComment(" " "a" " ") " " Text("b")))~"},
      {R"~(\iffalse \ifx a b\fi c \fi z)~",
       R"~(Root(BlockComment(" " "\\ifx" " " "a" " " "b" "\\fi" " " "c" " ") " " Text("z")))~"},
      {R"~(\frac %c
 {a}  b)~",
       R"~(Root(Cmd("\\frac" Argument(Curly("{" Text("a") "}")) Argument("b"))))~"},
      {R"~(\ifmorvane #x \fi)~", R"~(Root(MorvaneCode(" " "#" "x" " ")))~"},
      {R"~(x^})~", R"~(Root(Attach(Argument(Text("x")) "^" Error("}"))))~"},
      {R"~(\sqrt x y)~", R"~(Root(Cmd("\\sqrt" Argument("x")) " " Text("y")))~"},
      {R"~(\foo{a})~", R"~(Root(Cmd("\\foo") Curly("{" Text("a") "}")))~"},
      {R"~(\left( x)~", R"~(Root(LeftRight(LeftRightClause("\\left" "(") " " Text("x"))))~"},
      {R"~(\begin{array}{cc} a \end{array})~",
       R"~(Root(Env(Begin(sym:"array" Argument(Curly("{" Text("cc") "}"))) " " Text("a" " ") End(sym:"array"))))~"},
      // A script after an infix command and "&" reaches back to the command, which took
      // in the item the script would otherwise have named.
      {R"~(a\over b&')~",
       R"~(Root(Attach(Argument(Cmd(Argument(Text("a")) "\\over" Argument(" " Text("b"))) "&") "'")))~"},
  };
  // The snippet is added to the message so that a failure names its row; the loop goes on to the
  // remaining rows.
  for (const Case& c : cases) EXPECT_EQ(tree_of(c.snippet), c.tree) << c.snippet;
}

TEST(Parser, RawKindsAboveTheLastAreRefused) {
  // The last kind is 44 because the 45 kinds count from zero. Adding a kind moves this boundary,
  // and the numbers here must move with it.
  EXPECT_EQ(kind_from_raw(44), SyntaxKind::RootNode);
  EXPECT_EQ(kind_from_raw(0), SyntaxKind::ErrorTok);
  // 45 equals the count, the first value refused; 0xFFFF is the largest the 16-bit parameter can
  // hold.
  EXPECT_FALSE(kind_from_raw(45).has_value());
  EXPECT_FALSE(kind_from_raw(0xFFFF).has_value());
}

// Validity and inline form are checked apart because they read different tokens: is_valid compares
// the first with the last, is_inline looks at the first alone.
TEST(Parser, FormulaViews) {
  struct Case {
    const char* snippet;
    bool valid;
    bool is_inline;
  };
  // In "$x" the last token is "x", so the formula is invalid, yet its "$" opener still makes it
  // inline. In "$$x$" the opener "$$" meets the closer "$": neither valid nor inline.
  const Case cases[] = {
      {"$x$", true, true},     {"$$x$$", true, false},   {"$$x$", false, false},
      {"\\(x\\)", true, true}, {"\\[x\\]", true, false}, {"\\(x\\]", false, true},
      {"$x", false, true},
  };
  for (const Case& c : cases) {
    auto tree = parse(c.snippet);
    ASSERT_TRUE(tree.has_value());
    // Each snippet starts with its delimiter, so the formula is the root's first child.
    const auto f = FormulaItem::cast(tree->root().child(0));
    ASSERT_TRUE(f.has_value()) << c.snippet;
    EXPECT_EQ(f->is_valid(), c.valid) << c.snippet;
    EXPECT_EQ(f->is_inline(), c.is_inline) << c.snippet;
  }
}

TEST(Parser, CommandAndEnvironmentViews) {
  // Two constructs with nothing between them give the root exactly two children to index: the
  // command at 0 and the environment at 1.
  auto tree = parse("\\frac{a}{b}\\begin{array}{cc}x\\end{array}");
  ASSERT_TRUE(tree.has_value());
  const NodeRef root = tree->root();
  const auto cmd = CmdItem::cast(root.child(0));
  ASSERT_TRUE(cmd.has_value());
  EXPECT_EQ(cmd->name_tok()->token_text(), "\\frac");
  EXPECT_EQ(cmd->arguments().size(), 2u);
  // A cast to the wrong view must yield nothing rather than a view over an unsuitable node.
  EXPECT_FALSE(EnvItem::cast(root.child(0)).has_value());
  const auto env = EnvItem::cast(root.child(1));
  ASSERT_TRUE(env.has_value());
  EXPECT_EQ(env->name_tok()->token_text(), "array");
  // ASSERT, not EXPECT, since the next line indexes the vector. The single argument is the "{cc}"
  // after the name; the name itself is a symbol token and is not counted.
  ASSERT_EQ(env->arguments().size(), 1u);
  // text() joins the tokens "{", "cc" and "}", so the braces are part of the argument's text.
  EXPECT_EQ(env->arguments()[0].text(), "{cc}");
  // The End node closes the environment and is therefore its last child; the index is computed so
  // that it does not depend on how the body is split.
  const NodeRef end = root.child(1).child(root.child(1).child_count() - 1);
  EXPECT_EQ(EndItem::cast(end)->name()->token_text(), "array");
  EXPECT_FALSE(FormulaItem::cast(root.child(0)).has_value());
}

// Past the depth limit the rest of the group is one error node: the tree stays shallow
// and every token is still in it.
TEST(Parser, DeepNestingBecomesOneErrorNode) {
  const std::string snippet = std::string(300, '{') + "x" + std::string(300, '}');
  auto tree = parse(snippet);
  ASSERT_TRUE(tree.has_value());
  // Nothing may be lost at the cut-off: the root's text must be the whole input, all 601
  // characters.
  EXPECT_EQ(tree->root().text(), snippet);
  NodeRef n = tree->root();
  int depth = 0;
  // Walks down the chain of groups until it meets the error node, a token or a childless node.
  // Testing the kind before descending keeps the walk from entering the error node's own children.
  while (n.is_node() && n.kind() != SyntaxKind::ErrorTok && n.child_count() > 0) {
    // Child 0 of a Curly node is its "{", so the nested group is child 1; from the root it is
    // child 0.
    n = n.child(n.kind() == SyntaxKind::CurlyNode ? 1 : 0);
    ++depth;
  }
  EXPECT_EQ(n.kind(), SyntaxKind::ErrorTok);
  // The kind alone would also fit a single error token, so the test asks for a node as well.
  EXPECT_TRUE(n.is_node());
  // The count includes the step from the root to the first group and the one into the error node,
  // hence the allowance above the limit.
  EXPECT_LE(depth, kMaxDepth + 2);
  // Of 300 pairs, 256 stay as Curly nodes and the innermost 44 fall into the error node with the
  // "x". The closers divide the same way: the outer 256 still close their groups.
  EXPECT_EQ(n.text(), std::string(44, '{') + "x" + std::string(44, '}'));
}

TEST(Parser, NestingUpToTheLimitIsKept) {
  // 200 levels lie below the 256 that the test above expects to be kept, so no group may be cut
  // off.
  const std::string snippet = std::string(200, '{') + "x" + std::string(200, '}');
  auto tree = parse(snippet);
  ASSERT_TRUE(tree.has_value());
  // An error node prints as "Error(", so searching the printed tree covers every depth. The
  // assertion above matters: a failed parse prints as an empty string, which lacks "Error" too.
  EXPECT_EQ(tree_of(snippet).find("Error"), std::string::npos);
}

}  // namespace
}  // namespace kelvex::parser
