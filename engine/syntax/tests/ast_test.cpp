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

TEST(Ast, LiteralValues) {
  const auto code = [](std::string_view text) { return parse_code(text); };
  const struct {
    std::string_view text;
    std::int64_t value;
  } ints[] = {{"42", 42}, {"0xff", 255}, {"0o17", 15}, {"0b101", 5}, {"99999999999999999999", 0}};
  for (const auto& c : ints) {
    // Built directly: the lexer itself refuses integers that overflow.
    const SyntaxNode leaf = SyntaxNode::leaf(SyntaxKind::Int, c.text);
    EXPECT_EQ(Int::from_untyped(leaf)->get(), c.value) << c.text;
  }
  const SyntaxNode num = code("12.5pt");
  EXPECT_EQ(first(num).as<Numeric>()->get(), (std::pair<double, Unit>{12.5, Unit::Pt}));
  const SyntaxNode pct = code("50%");
  EXPECT_EQ(first(pct).as<Numeric>()->get(), (std::pair<double, Unit>{50.0, Unit::Percent}));
  const SyntaxNode fl = code("1e3");
  EXPECT_EQ(first(fl).as<Float>()->get(), 1000.0);
  const SyntaxNode str = code("\"a\\qb \\u{41} \\u{D800}\"");
  EXPECT_EQ(first(str).as<Str>()->get(), "a\\qb A \\u{D800}");

  const struct {
    std::string_view text;
    BinOp op;
  } ops[] = {{"a + b", BinOp::Add}, {"a not in b", BinOp::NotIn}, {"a in b", BinOp::In},
             {"a -= b", BinOp::SubAssign}, {"a <= b", BinOp::Leq}, {"a or b", BinOp::Or}};
  for (const auto& c : ops) {
    const SyntaxNode root = code(c.text);
    EXPECT_EQ(first(root).as<Binary>()->op(), c.op) << c.text;
  }
  const SyntaxNode neg = code("-x");
  EXPECT_EQ(first(neg).as<Unary>()->op(), UnOp::Neg);

  const SyntaxNode markup = parse("=== H\n+ a\n3. b\n\\u{1F600} \\$ -- @ref <lab>");
  const auto exprs = Markup::from_untyped(markup)->exprs();
  EXPECT_EQ(exprs[0].as<Heading>()->depth(), 3u);
  std::vector<std::optional<std::uint64_t>> numbers;
  std::vector<char32_t> chars;
  for (const auto& e : exprs) {
    if (auto item = e.as<EnumItem>()) numbers.push_back(item->number());
    if (auto esc = e.as<Escape>()) chars.push_back(esc->get());
    if (auto sh = e.as<Shorthand>()) chars.push_back(sh->get());
    if (auto r = e.as<Ref>()) {
      EXPECT_EQ(r->target(), "ref");
    }
    if (auto l = e.as<Label>()) {
      EXPECT_EQ(l->get(), "lab");
    }
  }
  EXPECT_EQ(numbers, (std::vector<std::optional<std::uint64_t>>{std::nullopt, 3}));
  EXPECT_EQ(chars, (std::vector<char32_t>{0x1F600, U'$', 0x2013}));

  const SyntaxNode block = parse("$ x $ $y$");
  EXPECT_TRUE(Equation::from_untyped(block.children()[0])->block());
  EXPECT_FALSE(Equation::from_untyped(block.children()[2])->block());
  const SyntaxNode frac = parse_math("(a)/b");
  const auto f = Math::from_untyped(frac)->exprs().at(0).as<MathFrac>();
  EXPECT_TRUE(f->num().as<Math>()->was_deparenthesized());
}

}  // namespace
}  // namespace morvane::syntax::ast
