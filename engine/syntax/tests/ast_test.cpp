// Typed views: children found by kind, placeholders and the `None` expression for what
// an erroneous tree lacks, and let bindings with their patterns.

#include <charconv>
#include <gtest/gtest.h>

#include <ranges>
#include <string>

#include "morvane/syntax/ast.hpp"
#include "morvane/syntax/parser.hpp"

namespace morvane::syntax::ast {
namespace {

// The first expression of a code text.
Expr first(const SyntaxNode& root) {
  // An empty code text has no expression at index 0; the fallback then gives the None expression,
  // so callers can chain casts without a check.
  return Code::from_untyped(root)->exprs().at(0).value_or(Expr::none());
}

// Copies the identifier texts into strings, in order, so that a failed comparison prints readable
// names.
std::vector<std::string> names(const std::vector<Ident>& ids) {
  std::vector<std::string> out;
  for (const auto& id : ids) out.emplace_back(id.as_str());
  return out;
}

// Each block parses a small text, casts the first expression to a typed view and reads its
// children through the accessors.
TEST(Ast, ChildrenByKind) {
  const SyntaxNode root = parse_code("a + b * c");
  const auto bin = first(root).as<Binary>();
  ASSERT_TRUE(bin.has_value());
  EXPECT_EQ(bin->lhs().as<Ident>()->as_str(), "a");
  // The product binds tighter than the sum, so the whole of `b * c` is the right operand.
  EXPECT_EQ(bin->rhs().kind(), SyntaxKind::Binary);

  const SyntaxNode call = parse_code("f.g(x)[y]");
  const auto fc = first(call).as<FuncCall>();
  // The callee is the field access `f.g` itself. Were `[y]` a second call around the first, the
  // callee here would be a call and this cast would fail.
  EXPECT_EQ(fc->callee().as<FieldAccess>()->field().as_str(), "g");
  EXPECT_EQ(fc->args().to_untyped().kind(), SyntaxKind::Args);

  const SyntaxNode cond = parse_code("if a {b} else {c}");
  const auto c = first(cond).as<Conditional>();
  EXPECT_EQ(c->if_body().kind(), SyntaxKind::CodeBlock);
  ASSERT_TRUE(c->else_body().has_value());
  // The else branch is itself a code block, so its expression is reached through the block's body.
  EXPECT_EQ(c->else_body()->as<CodeBlock>()->body().exprs().at(0)->as<Ident>()->as_str(), "c");

  const SyntaxNode f = parse_code("for (k, v) in d {}");
  const auto loop = first(f).as<ForLoop>();
  // A destructuring pattern yields its names in source order.
  EXPECT_EQ(names(loop->pattern().bindings()), (std::vector<std::string>{"k", "v"}));
  EXPECT_EQ(loop->iterable().as<Ident>()->as_str(), "d");

  const SyntaxNode show = parse_code("show heading: it => it");
  EXPECT_EQ(first(show).as<ShowRule>()->selector()->as<Ident>()->as_str(), "heading");
  // `it => it` is parsed as a closure, which becomes the transform, while `heading` before the
  // colon is the selector.
  EXPECT_EQ(first(show).as<ShowRule>()->transform().kind(), SyntaxKind::Closure);

  const SyntaxNode dict = parse_code("(\"a\\u{42}\": 1)");
  // Child 0 is the opening parenthesis, so the keyed pair is child 1.
  const auto keyed = Keyed::from_untyped(first(dict).to_untyped().children()[1]);
  EXPECT_EQ(keyed->key().as<Str>()->get(), "aB");

  const SyntaxNode eq = parse("$a_1^2$");
  const auto attach =
      Equation::from_untyped(eq.children()[0])->body().exprs().at(0)->as<MathAttach>();
  // Both scripts hang on a single attachment node, with the subscript as bottom and the
  // superscript as top.
  EXPECT_EQ(attach->bottom()->to_untyped().leaf_text(), "1");
  EXPECT_EQ(attach->top()->to_untyped().leaf_text(), "2");
}

TEST(Ast, MissingChildren) {
  // An unfinished tree still answers with placeholders and the None expression.
  const SyntaxNode root = parse_code("f(");
  const auto fc = first(root).as<FuncCall>();
  // The call is recognised although its closing parenthesis is absent.
  ASSERT_TRUE(fc.has_value());
  const SyntaxNode bare = parse_code("(-");
  // The minus has no operand, yet both the parentheses and the unary node around the gap are still
  // built.
  const auto unary = first(bare).as<Parenthesized>()->expr().as<Unary>();
  ASSERT_TRUE(unary.has_value());
  EXPECT_EQ(unary->expr().kind(), SyntaxKind::None);
  // The None expression stands for nothing in the source, so its span is detached and points at no
  // file.
  EXPECT_TRUE(unary->expr().to_untyped().span().is_detached());
  EXPECT_EQ(Strong::placeholder().body().to_untyped().kind(), SyntaxKind::Markup);
  // A space is not an expression to the plain conversion, but `cast_with_space` accepts the same
  // node. Code that walks content must choose between the two on purpose.
  EXPECT_EQ(Expr::from_untyped(parse(" ").children()[0]), std::nullopt);
  EXPECT_TRUE(Expr::cast_with_space(parse(" ").children()[0]).has_value());
}

// Each case gives the text, whether it defines a function, the names it binds and the kind of its
// initial value. `let f(a) = a` binds only `f`, since `a` belongs to the closure, and the closure
// is the initial value. In `d: e` the name bound is `e`, the right-hand one; `_` binds nothing.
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
    // Stops the test here on a failed cast, because the lines below dereference `let`.
    ASSERT_TRUE(let.has_value()) << c.code;
    const auto kind = let->kind();
    EXPECT_EQ(kind.closure, c.closure) << c.code;
    EXPECT_EQ(names(kind.bindings()), c.bindings) << c.code;
    const auto init = let->init();
    // The kind is lifted into an optional so that a missing initial value can be compared with
    // `nullopt` in the same table.
    EXPECT_EQ(init ? std::optional(init->kind()) : std::nullopt, c.init) << c.code;
  }
  // Spaces after statements in markup are not content.
  const SyntaxNode markup = parse("#let x = 1 \nb");
  // The two are the let binding and the text `b`; the space and the newline between them are not
  // counted.
  EXPECT_EQ(Markup::from_untyped(markup)->exprs().size(), 2u);
}

TEST(Ast, LiteralValues) {
  const auto code = [](std::string_view text) { return parse_code(text); };
  // The prefixes select base 16, 8 and 2, so `0o17` is 8 + 7 = 15. The last text exceeds the
  // 64-bit range, and `get` then answers 0.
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
  // The number and its unit come back separately and unscaled: `50%` below gives 50.0 with
  // Percent, not 0.5.
  EXPECT_EQ(first(num).as<Numeric>()->get(), (std::pair<double, Unit>{12.5, Unit::Pt}));
  const SyntaxNode pct = code("50%");
  EXPECT_EQ(first(pct).as<Numeric>()->get(), (std::pair<double, Unit>{50.0, Unit::Percent}));
  const SyntaxNode fl = code("1e3");
  EXPECT_EQ(first(fl).as<Float>()->get(), 1000.0);
  // Short texts take a quicker path than long ones; both give the correctly rounded value.
  const auto nearest = [](std::string_view t) {
    // `std::from_chars` leaves the value untouched when it fails, so -1 would show that the
    // reference itself could not be parsed.
    double v = -1;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
  };
  // Builds the leaf directly, so the number conversion is tested apart from the lexer.
  const auto float_of = [](std::string_view t) {
    return Float::from_untyped(SyntaxNode::leaf(SyntaxKind::Float, t))->get();
  };
  // The texts vary the number of digits, leading zeros, exponents and a missing whole or
  // fractional part. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it must round to
  // 9007199254740992 just as the reference does.
  for (const std::string_view t :
       {"0.1", "1.", ".5", "0.3", "2.675", "000000000000001.5", "123456789012345",
        "1234567890123456", "12345678901234.5", "0.000000000000001", "0.0000000000000001",
        "9007199254740993", "3.141592653589793", "1e22", "2.5e-3", "17.0000000000000001"}) {
    EXPECT_EQ(float_of(t), nearest(t)) << t;
  }
  // Sweeps 143 whole parts by 303 fractions, 43329 texts in all. The fraction is written without
  // padding, so it has one to five digits: 331 gives ".331", not ".00331".
  for (int whole = 0; whole < 1000; whole += 7) {
    for (int frac = 0; frac < 100000; frac += 331) {
      const std::string t = std::to_string(whole) + "." + std::to_string(frac);
      EXPECT_EQ(float_of(t), nearest(t)) << t;
    }
  }
  const SyntaxNode str = code("\"a\\qb \\u{41} \\u{D800}\"");
  EXPECT_EQ(first(str).as<Str>()->get(), "a\\qb A \\u{D800}");

  const struct {
    std::string_view text;
    // `a not in b` matters most here: two keywords must give the single operator NotIn, distinct
    // from the In of the next case.
    BinOp op;
  } ops[] = {{"a + b", BinOp::Add},        {"a not in b", BinOp::NotIn}, {"a in b", BinOp::In},
             {"a -= b", BinOp::SubAssign}, {"a <= b", BinOp::Leq},       {"a or b", BinOp::Or}};
  for (const auto& c : ops) {
    const SyntaxNode root = code(c.text);
    EXPECT_EQ(first(root).as<Binary>()->op(), c.op) << c.text;
  }
  const SyntaxNode neg = code("-x");
  EXPECT_EQ(first(neg).as<Unary>()->op(), UnOp::Neg);

  const SyntaxNode markup = parse("=== H\n+ a\n3. b\n\\u{1F600} \\$ -- @ref <lab>");
  const auto exprs = Markup::from_untyped(markup)->exprs().to_vector();
  // The depth is the number of equals signs.
  EXPECT_EQ(exprs[0].as<Heading>()->depth(), 3u);
  // Only the kinds under test are collected; other expressions in the markup fall through all the
  // casts.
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
  // An item begun with `+` has no number of its own, while `3.` carries its 3.
  EXPECT_EQ(numbers, (std::vector<std::optional<std::uint64_t>>{std::nullopt, 3}));
  // In source order: the hexadecimal escape, the escaped dollar, and `--`, which stands for an en
  // dash.
  EXPECT_EQ(chars, (std::vector<char32_t>{0x1F600, U'$', 0x2013}));

  const SyntaxNode block = parse("$ x $ $y$");
  // Spaces just inside both dollar signs make an equation a block. Child 1 is the space between
  // the two equations, so the inline one is child 2.
  EXPECT_TRUE(Equation::from_untyped(block.children()[0])->block());
  EXPECT_FALSE(Equation::from_untyped(block.children()[2])->block());
  const SyntaxNode frac = parse_math("(a)/b");
  const auto f = Math::from_untyped(frac)->exprs().at(0)->as<MathFrac>();
  // The parentheses around the numerator only group it, and the numerator remembers that it had
  // them.
  EXPECT_TRUE(f->num().as<Math>()->was_deparenthesized());
}

// Casts each child of a list to its item type and compares the sequence of variants, so that both
// the classification and the order are checked.
TEST(Ast, SumTypesOfItems) {
  using AV = Arg::Variant;
  const SyntaxNode call = parse_code("f(a, b: 1, ..c)");
  std::vector<AV> args;
  for (const auto& a : first(call).as<FuncCall>()->args().items()) args.push_back(a.variant());
  EXPECT_EQ(args, (std::vector<AV>{AV::Pos, AV::Named, AV::Spread}));

  const SyntaxNode arr = parse_code("(1, ..a)");
  std::vector<ArrayItem::Variant> items;
  for (const auto& i : first(arr).as<Array>()->items()) items.push_back(i.variant());
  EXPECT_EQ(items, (std::vector{ArrayItem::Variant::Pos, ArrayItem::Variant::Spread}));

  using DV = DictItem::Variant;
  const SyntaxNode dict = parse_code("(a: 1, \"b\": 2, ..c)");
  std::vector<DV> entries;
  for (const auto& i : first(dict).as<Dict>()->items()) entries.push_back(i.variant());
  // A bare name before the colon gives Named, while a string before it gives Keyed.
  EXPECT_EQ(entries, (std::vector<DV>{DV::Named, DV::Keyed, DV::Spread}));

  using PV = DestructuringItem::Variant;
  const SyntaxNode closure = parse_code("(a, b: 1, ..d) => a");
  std::vector<PV> params;
  for (const auto& p : first(closure).as<Closure>()->params().children())
    params.push_back(p.variant());
  // A plain parameter such as `a` counts as a pattern, because a parameter may also be a
  // destructuring.
  EXPECT_EQ(params, (std::vector<PV>{PV::Pattern, PV::Named, PV::Spread}));

  const SyntaxNode let = parse_code("let (a, b: c, ..d) = e");
  const auto pattern = first(let).as<LetBinding>()->kind().pattern;
  ASSERT_TRUE(pattern.has_value());
  // `b: c` takes the field `b` but binds `c`, and `..d` binds the rest to `d`.
  EXPECT_EQ(names(pattern->bindings()), (std::vector<std::string>{"a", "c", "d"}));
  const auto destructuring = Destructuring::from_untyped(pattern->to_untyped());
  std::vector<PV> parts;
  for (const auto& i : destructuring->items()) parts.push_back(i.variant());
  EXPECT_EQ(parts, (std::vector<PV>{PV::Pattern, PV::Named, PV::Spread}));
  EXPECT_EQ(destructuring->items().to_vector()[0].pattern()->bindings()[0].as_str(), "a");
  // `pattern()` answers only for items of the Pattern variant; the named item at index 1 gives
  // nothing.
  EXPECT_EQ(destructuring->items().to_vector()[1].pattern(), std::nullopt);
}

TEST(Ast, Imports) {
  const SyntaxNode root = parse_code("import \"m.mrv\": a, b.c as d");
  const auto import = first(root).as<ModuleImport>();
  const auto imports = import->imports();
  ASSERT_TRUE(imports.has_value());
  // Checked before `items()` is dereferenced, since a wildcard import has none.
  ASSERT_EQ(imports->variant(), Imports::Variant::Items);
  const auto items = imports->items()->iter().to_vector();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].variant(), ImportItem::Variant::Simple);
  EXPECT_EQ(items[0].bound_name().as_str(), "a");
  EXPECT_EQ(items[1].variant(), ImportItem::Variant::Renamed);
  // The bound name is the one the importing scope sees: the name after `as` if there is one.
  EXPECT_EQ(items[1].bound_name().as_str(), "d");
  EXPECT_EQ(names(items[1].path().iter().to_vector()), (std::vector<std::string>{"b", "c"}));
  // The original name is the last part of the path `b.c`, whatever the item is renamed to.
  EXPECT_EQ(RenamedImportItem::from_untyped(items[1].to_untyped())->original_name().as_str(), "c");

  const SyntaxNode star = parse_code("import \"m.mrv\": *");
  EXPECT_EQ(first(star).as<ModuleImport>()->imports()->variant(), Imports::Variant::Wildcard);
  EXPECT_EQ(first(star).as<ModuleImport>()->imports()->items(), std::nullopt);
  const SyntaxNode bare = parse_code("import \"m.mrv\"");
  // Without a colon there is no import list at all, which differs from a list that is a wildcard.
  EXPECT_EQ(first(bare).as<ModuleImport>()->imports(), std::nullopt);
  // A renamed item without its path still answers with placeholders.
  EXPECT_EQ(RenamedImportItem::placeholder().original_name().as_str(), "");
}

// The name a bare import binds comes from the last path component without its extension, or from
// the part of a package spec before the version, and must be a valid identifier. "./a/./b.c.mrv"
// leaves "b.c", which is none, while a trailing "/." is skipped and still gives "b". Identifiers
// and field accesses name themselves; a call or a missing source has no name known from the text.
TEST(Ast, BareImportNames) {
  using E = BareImportError;
  const struct {
    std::string_view code;
    std::expected<std::string, E> name;
  } cases[] = {
      {"import \"chapters/intro.mrv\"", "intro"},
      {"import \"a-b.mrv\"", "a-b"},
      {"import \"9x.mrv\"", std::unexpected(E::PathInvalid)},
      {"import \"dir/\"", "dir"},
      {"import \"a/..\"", std::unexpected(E::PathInvalid)},
      {"import \"/\"", std::unexpected(E::PathInvalid)},
      {"import \"\"", std::unexpected(E::PathInvalid)},
      {"import \".hidden\"", std::unexpected(E::PathInvalid)},
      {"import \"@preview/tablex:1.0.0\"", "tablex"},
      {"import \"@preview\"", std::unexpected(E::PackageInvalid)},
      {"import \"@preview/9x:1.0.0\"", std::unexpected(E::PackageInvalid)},
      {"import \"./a/./b.c.mrv\"", std::unexpected(E::PathInvalid)},
      {"import \"./a/./b.mrv/.\"", "b"},
      {"import m", "m"},
      {"import a.b", "b"},
      {"import f(x)", std::unexpected(E::Dynamic)},
      {"import", std::unexpected(E::Dynamic)},
  };
  for (const auto& c : cases) {
    const SyntaxNode root = parse_code(c.code);
    const auto import = first(root).as<ModuleImport>();
    ASSERT_TRUE(import.has_value()) << c.code;
    // Compares the whole expected value, so a case fails also when the error is of the wrong kind.
    EXPECT_EQ(import->bare_name(), c.name) << c.code;
  }
}

TEST(Ast, MathCalls) {
  const SyntaxNode root = parse_math("mat(a, b; c)");
  const auto call = Math::from_untyped(root)->exprs().at(0)->as<MathCall>();
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->callee().variant(), MathAccess::Variant::Ident);
  EXPECT_EQ(call->callee().as<MathIdent>()->as_str(), "mat");
  // Each pair holds an argument's text and whether a semicolon closes its row after it.
  std::vector<std::pair<std::string, bool>> rows;
  for (const auto& r : call->args().arg_items())
    rows.emplace_back(r.arg.to_untyped().leaf_text(), r.ends_row);
  // `c` is in the last row, but no semicolon follows it, so its flag is false.
  EXPECT_EQ(rows,
            (std::vector<std::pair<std::string, bool>>{{"a", false}, {"b", true}, {"c", false}}));
  // Reduces the content items to a pattern: `x` for an argument, `_` for a space, and delimiters
  // as themselves. Unlike `arg_items`, this walk keeps punctuation and spaces.
  std::string delims;
  for (const auto& item : call->args().content_items())
    delims += item.kind == MathArgItem::Kind::Arg     ? "x"
              : item.kind == MathArgItem::Kind::Space ? "_"
                                                      : item.delim();
  EXPECT_EQ(delims, "(x,_x;_x)");

  // The semicolon that ends embedded code after `#` separates no rows.
  const auto leaf = [](SyntaxKind k, std::string_view t) { return SyntaxNode::leaf(k, t); };
  // Built by hand to control exactly which tokens are siblings. The first semicolon follows the
  // embedded `x`, so it leaves the row open; the second follows plain math text and ends the row.
  const SyntaxNode args = SyntaxNode::inner(
      SyntaxKind::MathArgs, {leaf(SyntaxKind::Hash, "#"), leaf(SyntaxKind::Ident, "x"),
                             leaf(SyntaxKind::Semicolon, ";"), leaf(SyntaxKind::MathText, "y"),
                             leaf(SyntaxKind::Semicolon, ";"), leaf(SyntaxKind::MathText, "z")});
  rows.clear();
  for (const auto& r : MathArgs::from_untyped(args)->arg_items())
    rows.emplace_back(r.arg.to_untyped().leaf_text(), r.ends_row);
  EXPECT_EQ(rows,
            (std::vector<std::pair<std::string, bool>>{{"x", false}, {"y", true}, {"z", false}}));

  const SyntaxNode field = parse_math("ab.cd(x)");
  const auto callee = Math::from_untyped(field)->exprs().at(0)->as<MathCall>()->callee();
  ASSERT_EQ(callee.variant(), MathAccess::Variant::FieldAccess);
  const auto access = callee.as<MathFieldAccess>();
  EXPECT_EQ(access->target().as<MathIdent>()->as_str(), "ab");
  EXPECT_EQ(access->field().as_str(), "cd");
  // Even an empty call answers with a callee, an identifier placeholder, so callers need no null
  // check.
  EXPECT_EQ(MathCall::placeholder().callee().to_untyped().kind(), SyntaxKind::MathIdent);

  const SyntaxNode primes = parse_math("a'^2");
  const auto attach = Math::from_untyped(primes)->exprs().at(0)->as<MathAttach>();
  EXPECT_EQ(attach->primes()->count(), 1u);
  const SyntaxNode plain = parse_math("a^2");
  // With no prime marks the accessor gives nothing, rather than a node with a count of 0.
  EXPECT_EQ(Math::from_untyped(plain)->exprs().at(0)->as<MathAttach>()->primes(), std::nullopt);
}

// A block needs a fence of at least three backticks and a newline in its content, so "```rust
// x```" has a language tag but stays inline.
TEST(Ast, RawAndMathText) {
  const struct {
    std::string_view markup;
    std::optional<std::string_view> lang;
    bool block;
  } raws[] = {
      {"```rust\nfn\n```", "rust", true},
      {"```rust x```", "rust", false},
      {"```\nx\n```", std::nullopt, true},
      {"`a`", std::nullopt, false},
  };
  for (const auto& c : raws) {
    const SyntaxNode root = parse(c.markup);
    const auto raw = Markup::from_untyped(root)->exprs().at(0)->as<Raw>();
    ASSERT_TRUE(raw.has_value()) << c.markup;
    // The pointer is null when there is no tag; it is turned into an optional text below so that
    // both cases fit one comparison.
    const SyntaxNode* lang = raw->lang();
    EXPECT_EQ(lang ? std::optional(lang->leaf_text()) : std::nullopt, c.lang) << c.markup;
    EXPECT_EQ(raw->block(), c.block) << c.markup;
  }
  const SyntaxNode fenced = parse("```\nab\ncd\n```");
  std::vector<std::string_view> lines;
  for (const auto& t : Markup::from_untyped(fenced)->exprs().at(0)->as<Raw>()->lines())
    lines.push_back(t.get());
  // The fences and the line breaks next to them are not part of the lines.
  EXPECT_EQ(lines, (std::vector<std::string_view>{"ab", "cd"}));
  // A two-backtick delimiter is never a block, whatever follows it.
  const SyntaxNode two =
      SyntaxNode::inner(SyntaxKind::Raw, {SyntaxNode::leaf(SyntaxKind::RawDelim, "``"),
                                          SyntaxNode::leaf(SyntaxKind::RawLang, "x"),
                                          SyntaxNode::leaf(SyntaxKind::RawTrimmed, "\n")});
  EXPECT_FALSE(Raw::from_untyped(two)->block());
  // The RawLang child is present, but a two-backtick delimiter cannot carry a language, so it is
  // ignored.
  EXPECT_EQ(Raw::from_untyped(two)->lang(), nullptr);

  using MK = MathTextKind::Kind;
  // Digits need not be ASCII to count as numbers, and an empty text falls back to Character.
  const struct {
    std::string_view text;
    MK kind;
  } texts[] = {{"1", MK::Number},        {"x", MK::Character}, {"\xef\xbc\x91", MK::Number},
               {"\xc2\xbd", MK::Number}, {"", MK::Character},  {"+", MK::Character}};
  for (const auto& c : texts) {
    const SyntaxNode leaf = SyntaxNode::leaf(SyntaxKind::MathText, c.text);
    EXPECT_EQ(MathText::from_untyped(leaf)->get(), (MathTextKind{c.kind, c.text})) << c.text;
  }
}

}  // namespace
}  // namespace morvane::syntax::ast

namespace morvane::syntax::ast {
namespace {

// Covers the range interface of the child lists: size, emptiness, indexing and copying to a
// vector.
TEST(Ast, ChildRangesAreLazyAndBounded) {
  const SyntaxNode root = parse_code("f(1, x: 2, ..y)");
  const auto args = first(root).as<FuncCall>()->args().items();
  EXPECT_EQ(args.size(), 3u);
  EXPECT_FALSE(args.empty());
  EXPECT_EQ(args.at(1)->variant(), Arg::Variant::Named);
  // An index equal to the size is past the end and gives `nullopt` instead of failing.
  EXPECT_EQ(args.at(3), std::nullopt);
  EXPECT_EQ(args.to_vector().size(), 3u);
  const SyntaxNode empty = parse_code("f()");
  EXPECT_TRUE(first(empty).as<FuncCall>()->args().items().empty());
  // The markup pick remembers the child before; every walk starts anew.
  const SyntaxNode markup = parse("#let x = 1\n a");
  const auto exprs = Markup::from_untyped(markup)->exprs();
  // Both calls walk the same range object. If the remembered child leaked from one walk into the
  // next, the two counts could differ.
  EXPECT_EQ(exprs.size(), exprs.to_vector().size());
}

// A forward range can be walked more than once with copied iterators; checking it at compile time
// catches an iterator that loses this.
static_assert(std::ranges::forward_range<Children<Expr, MarkupPick>>);
static_assert(std::ranges::forward_range<MathArgItems>);
static_assert(std::ranges::forward_range<MathRowArgs>);

// Rows of math arguments as text: each argument in brackets, "|" after one that ends
// its row.
std::string rows_of(std::string_view math) {
  // The tree stays in a local variable while the views below read it.
  const SyntaxNode root = parse_math(math);
  std::string out;
  for (const auto& expr : Math::from_untyped(root)->exprs()) {
    const auto call = expr.as<MathCall>();
    // Expressions other than calls add nothing to the result.
    if (!call) continue;
    for (const auto r : call->args().arg_items()) {
      out += '[';
      out += r.arg.to_untyped().full_text().view();
      out += ']';
      // The mark comes from the flag alone, so a trailing semicolon shows as a final "|" with no
      // empty argument after it.
      if (r.ends_row) out += '|';
    }
  }
  return out;
}

TEST(Ast, MathRowsLookOneItemAhead) {
  struct Case {
    std::string_view math;
    std::string rows;
  };
  // An empty argument still appears where a separator needs one: `a;; b` has an empty middle row,
  // and `a, ; b` an empty second argument. After the last semicolon nothing follows, so no
  // argument is made. In `#x; y` the semicolon belongs to the code and all of it is one argument,
  // while a space before the semicolon makes it a row separator.
  const Case cases[] = {
      {"mat(a, b; c)", "[a][b]|[c]"},
      {"mat(a;; b)", "[a]|[]|[b]"},
      {"mat(; a)", "[]|[a]"},
      {"mat(a, ; b)", "[a][]|[b]"},
      {"mat(a; b;)", "[a]|[b]|"},
      {"mat()", ""},
      // The semicolon right after embedded code ends the code, not the row.
      {"mat(#x; y)", "[#x; y]"},
      {"mat(#x ; y)", "[x]|[y]"},
      {"mat(x: 1; ..b)", "[x: 1]|[..b]"},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_of(c.math), c.rows) << c.math;
}

TEST(Ast, MathArgItemsCarryTheirNodes) {
  const SyntaxNode root = parse_math("mat(a, b)");
  const auto args = Math::from_untyped(root)->exprs().at(0)->as<MathCall>()->args();
  std::string texts;
  for (const auto item : args.content_items()) {
    // Stops the test on a null node, which the next line would dereference.
    ASSERT_NE(item.node, nullptr);
    texts += item.node->full_text().view();
    if (item.kind == MathArgItem::Kind::Arg) {
      // Compares addresses, not contents: the argument must refer to the very node the item
      // carries, not a copy of it.
      EXPECT_EQ(item.node, &item.arg->to_untyped());
    }
  }
  // Joining the text of all the items gives back the source, so the walk drops and repeats
  // nothing.
  EXPECT_EQ(texts, "(a, b)");
  const auto items = args.content_items();
  // The six are the opening parenthesis, `a`, the comma, the space, `b` and the closing
  // parenthesis, which puts the comma at index 2.
  EXPECT_EQ(items.size(), 6u);
  EXPECT_EQ(items.at(2)->delim(), ",");
  EXPECT_EQ(args.arg_items().size(), 2u);
  EXPECT_EQ(args.arg_items().at(1)->arg.to_untyped().full_text().view(), "b");
  EXPECT_TRUE(MathArgs::placeholder().content_items().empty());
  // A placeholder has no children, so both walks end at once.
  EXPECT_TRUE(MathArgs::placeholder().arg_items().empty());
}

}  // namespace
}  // namespace morvane::syntax::ast
