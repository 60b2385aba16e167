// Typed views: children found by kind, placeholders and the `None` expression for what
// an erroneous tree lacks, and let bindings with their patterns.

#include <gtest/gtest.h>

#include "morvane/syntax/ast.hpp"
#include "morvane/syntax/parser.hpp"

namespace morvane::syntax::ast {
namespace {

// The first expression of a code text.
Expr first(const SyntaxNode& root) { return Code::from_untyped(root)->exprs().at(0); }

std::vector<std::string> names(const std::vector<Ident>& ids) {
  std::vector<std::string> out;
  for (const auto& id : ids) out.emplace_back(id.as_str());
  return out;
}

TEST(Ast, ChildrenByKind) {
  const SyntaxNode root = parse_code("a + b * c");
  const auto bin = first(root).as<Binary>();
  ASSERT_TRUE(bin.has_value());
  EXPECT_EQ(bin->lhs().as<Ident>()->as_str(), "a");
  EXPECT_EQ(bin->rhs().kind(), SyntaxKind::Binary);

  const SyntaxNode call = parse_code("f.g(x)[y]");
  const auto fc = first(call).as<FuncCall>();
  EXPECT_EQ(fc->callee().as<FieldAccess>()->field().as_str(), "g");
  EXPECT_EQ(fc->args().to_untyped().kind(), SyntaxKind::Args);

  const SyntaxNode cond = parse_code("if a {b} else {c}");
  const auto c = first(cond).as<Conditional>();
  EXPECT_EQ(c->if_body().kind(), SyntaxKind::CodeBlock);
  ASSERT_TRUE(c->else_body().has_value());
  EXPECT_EQ(c->else_body()->as<CodeBlock>()->body().exprs().at(0).as<Ident>()->as_str(), "c");

  const SyntaxNode f = parse_code("for (k, v) in d {}");
  const auto loop = first(f).as<ForLoop>();
  EXPECT_EQ(names(loop->pattern().bindings()), (std::vector<std::string>{"k", "v"}));
  EXPECT_EQ(loop->iterable().as<Ident>()->as_str(), "d");

  const SyntaxNode show = parse_code("show heading: it => it");
  EXPECT_EQ(first(show).as<ShowRule>()->selector()->as<Ident>()->as_str(), "heading");
  EXPECT_EQ(first(show).as<ShowRule>()->transform().kind(), SyntaxKind::Closure);

  const SyntaxNode dict = parse_code("(\"a\\u{42}\": 1)");
  const auto keyed = Keyed::from_untyped(first(dict).to_untyped().children()[1]);
  EXPECT_EQ(keyed->key().as<Str>()->get(), "aB");

  const SyntaxNode eq = parse("$a_1^2$");
  const auto attach = Equation::from_untyped(eq.children()[0])->body().exprs().at(0).as<MathAttach>();
  EXPECT_EQ(attach->bottom()->to_untyped().leaf_text(), "1");
  EXPECT_EQ(attach->top()->to_untyped().leaf_text(), "2");
}

TEST(Ast, MissingChildren) {
  // An unfinished tree still answers with placeholders and the None expression.
  const SyntaxNode root = parse_code("f(");
  const auto fc = first(root).as<FuncCall>();
  ASSERT_TRUE(fc.has_value());
  const SyntaxNode bare = parse_code("(-");
  const auto unary = first(bare).as<Parenthesized>()->expr().as<Unary>();
  ASSERT_TRUE(unary.has_value());
  EXPECT_EQ(unary->expr().kind(), SyntaxKind::None);
  EXPECT_TRUE(unary->expr().to_untyped().span().is_detached());
  EXPECT_EQ(Strong::placeholder().body().to_untyped().kind(), SyntaxKind::Markup);
  EXPECT_EQ(Expr::from_untyped(parse(" ").children()[0]), std::nullopt);
  EXPECT_TRUE(Expr::cast_with_space(parse(" ").children()[0]).has_value());
}

TEST(Ast, LetBindings) {
  const struct {
    std::string_view code;
    bool closure;
    std::vector<std::string> bindings;
    std::optional<SyntaxKind> init;
  } cases[] = {
      {"let x = 1", false, {"x"}, SyntaxKind::Int},
      {"let x", false, {"x"}, std::nullopt},
      {"let f(a) = a", true, {"f"}, SyntaxKind::Closure},
      {"let (a, (b, ..c), d: e) = t", false, {"a", "b", "c", "e"}, SyntaxKind::Ident},
      {"let _ = 2", false, {}, SyntaxKind::Int},
  };
  for (const auto& c : cases) {
    const SyntaxNode root = parse_code(c.code);
    const auto let = first(root).as<LetBinding>();
    ASSERT_TRUE(let.has_value()) << c.code;
    const auto kind = let->kind();
    EXPECT_EQ(kind.closure, c.closure) << c.code;
    EXPECT_EQ(names(kind.bindings()), c.bindings) << c.code;
    const auto init = let->init();
    EXPECT_EQ(init ? std::optional(init->kind()) : std::nullopt, c.init) << c.code;
  }
  // Spaces after statements in markup are not content.
  const SyntaxNode markup = parse("#let x = 1 \nb");
  EXPECT_EQ(Markup::from_untyped(markup)->exprs().size(), 2u);
}

}  // namespace
}  // namespace morvane::syntax::ast
