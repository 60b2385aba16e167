/*
 * Follows symbols from construction through variant selection, printing and comparison to the
 * modules built from the vocabulary tables. Most tests build a Symbol with make() from V()
 * arguments and read it through after(), which applies modifiers one by one and turns a failure
 * into text. Lookups that may warn write to the sink of an Fx, which collects warnings for as long
 * as it lives. Each test that needs an Fx makes its own, so warning counts start at zero there and
 * depend on the order of lookups within that test.
 */
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/foundations/symbol.hpp"

#include <gtest/gtest.h>

#include "fake_world.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/fields.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "value_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// The order of the members matters: they are initialized from top to bottom, engine takes world,
// intro, traced and sink, and warnings is made from engine. The engine tracks these members rather
// than owning them, so they must live as long as it does.
struct Fx {
  FakeWorld world;
  Traced traced;
  Sink sink;
  struct NoIntrospector : EmptyIntrospector {
  } intro;
  Engine engine{memo::Tracked<World>(world),        nullptr,
                memo::Tracked<Introspector>(intro), memo::Tracked<Traced>(traced),
                memo::TrackedMut<Sink>(sink),       Route()};
  WarningSink warnings = WarningSink::at(engine, node(1, 99));
};

// The argument's span is node(1, at). Tests that check positions pass their own number; 0 is used
// for the argument list itself.
SymbolVariantArg V(std::string modifiers, std::string value, std::uint64_t at = 1) {
  return SymbolVariantArg{std::move(modifiers), std::move(value), node(1, at)};
}

// Returns an empty Symbol on failure because ASSERT_TRUE cannot be used in a function that returns
// a value. The failed expectation is recorded and the test goes on.
Symbol make(std::vector<SymbolVariantArg> vs) {
  auto s = symbol_construct(node(1, 0), vs);
  EXPECT_TRUE(s.has_value());
  return s ? *s : Symbol{};
}

// Each modifier applied in turn; "!" for a failure.
std::string after(Symbol s, std::vector<std::string> modifiers, WarningSink& sink) {
  for (const auto& m : modifiers) {
    // Each step returns a new symbol and leaves its input alone, so the result has to be carried
    // into the next round. The first failure ends the walk.
    auto next = symbol_modified(s, m, sink);
    if (!next) return "!" + std::string(next.error().view());
    s = std::move(*next);
  }
  return std::string(symbol_get(s));
}

// Joins diagnostics with " | " and adds their hints in brackets, so one string comparison covers
// the number, the order and the hints.
std::string messages(const Diagnostics& ds) {
  std::string out;
  for (const auto& d : ds) {
    if (!out.empty()) out += " | ";
    out += std::string(d.message.view());
    for (const auto& h : d.hints) out += " [hint: " + std::string(h.text.view()) + "]";
  }
  return out;
}

TEST(SymbolConstruct, Messages) {
  struct Case {
    const char* what;
    std::vector<SymbolVariantArg> variants;
    const char* expected;
  };
  const std::string cluster_hint = " [hint: variant value must be exactly one grapheme cluster]";
  // Construction collects problems instead of stopping at the first. In "several", the rejected
  // "xy" still counts as the default, so "ok" is reported both for its value and as a duplicate,
  // and "w", a valid value, as a duplicate only. Within one variant the value is reported before
  // the modifiers. The hint about order appears just when the clash is between differently ordered
  // spellings, such as "a.b" and "b.a".
  const Case cases[] = {
      {"no variant", {}, "expected at least one variant"},
      {"two letters",
       {V("", "ab")},
       "invalid variant value: \"ab\" [hint: variant value must be exactly one grapheme cluster]"},
      {"empty value",
       {V("", "")},
       "invalid variant value: \"\" [hint: variant value must be exactly one grapheme cluster]"},
      {"two defaults", {V("", "a"), V("", "b")}, "duplicate default variant"},
      {"reordered",
       {V("a.b", "x"), V("b.a", "y")},
       "duplicate variant: \"b.a\" [hint: variants with the same modifiers are identical, regardless of their order]"},
      {"written twice", {V("a.b", "x"), V("a.b", "y")}, "duplicate variant: \"a.b\""},
      {"repeated modifier",
       {V("a.a", "x")},
       "duplicate modifier within variant: \"a\" [hint: modifiers are not ordered, so each one may appear only once]"},
      {"empty piece", {V("a..b", "x")}, "invalid symbol modifier: \"\""},
      {"trailing dot", {V("a.", "x")}, "invalid symbol modifier: \"\""},
      {"digit first", {V("a.1b", "x")}, "invalid symbol modifier: \"1b\""},
      {"several",
       {V("", "xy"), V("1", "z"), V("q", "ab"), V("", "ok"), V("", "w")},
       "invalid variant value: \"xy\" [hint: variant value must be exactly one grapheme cluster] | "
       "invalid symbol modifier: \"1\" | "
       "invalid variant value: \"ab\" [hint: variant value must be exactly one grapheme cluster] | "
       "invalid variant value: \"ok\" [hint: variant value must be exactly one grapheme cluster] | "
       "duplicate default variant | duplicate default variant"},
      {"bad value and bad modifier",
       {V("-x", "ab")},
       "invalid variant value: \"ab\" [hint: variant value must be exactly one grapheme cluster] | invalid symbol modifier: \"-x\""},
  };
  for (const auto& c : cases) {
    auto s = symbol_construct(node(1, 0), c.variants);
    // Must be an ASSERT: error() on the next line may only be read from a failed result.
    ASSERT_FALSE(s.has_value()) << c.what;
    EXPECT_EQ(messages(s.error()), c.expected) << c.what;
  }
  // Each diagnostic stands at its own argument; the empty call at the argument list.
  auto dup = symbol_construct(node(1, 0), std::vector{V("", "a", 5), V("", "b", 6)});
  ASSERT_EQ(dup.error().size(), 1u);
  // The later of the two clashing defaults is blamed: 6, not 5.
  EXPECT_EQ(dup.error()[0].span, DiagSpan::from(node(1, 6)));
  auto none = symbol_construct(node(1, 0), std::vector<SymbolVariantArg>{});
  EXPECT_EQ(none.error()[0].span, DiagSpan::from(node(1, 0)));
}

TEST(SymbolConstruct, AcceptsClustersAndIdentifiers) {
  // The first three values have several code points each but form one cluster: a letter with a
  // combining accent, an arrow with a variation selector, and emoji linked by zero-width joiners.
  // Counting code points instead of clusters would reject them.
  for (const char* value :
       {"e\u0301", "\u2194\uFE0E", "\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1", "x"}) {
    EXPECT_TRUE(symbol_construct(node(1, 0), std::vector{V("", value)}).has_value()) << value;
  }
  // A hyphen may stand inside a modifier but not at its start, while an underscore may lead.
  // Letters beyond ASCII are accepted too.
  for (const char* mods : {"in-ner", "_lead", "a.b.c", "\u00E9t\u00E9"}) {
    EXPECT_TRUE(symbol_construct(node(1, 0), std::vector{V(mods, "x")}).has_value()) << mods;
  }
}

// A bare string is the value alone; in an array of two, the modifiers come first and the value
// second. Other lengths, entries that are not strings and other types fail.
TEST(SymbolConstruct, ArgumentCast) {
  EXPECT_EQ(symbol_variant_from_value(S("x"))->value, "x");
  auto pair = symbol_variant_from_value(Arr({S("a.b"), S("y")}));
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->modifiers, "a.b");
  EXPECT_EQ(pair->value, "y");
  EXPECT_EQ(symbol_variant_from_value(Arr({S("a"), S("b"), S("c")})).error().message().view(),
            "variant array must contain exactly two entries");
  EXPECT_FALSE(symbol_variant_from_value(Arr({I(1), S("b")})).has_value());
  EXPECT_EQ(symbol_variant_from_value(I(3)).error().message().view(),
            "expected string or array, found integer");
  // A symbol gives its selected text.
  EXPECT_EQ(symbol_variant_from_value(Value(symbol_runtime_char(U'\u2192')))->value, "\u2192");
}

TEST(SymbolSelect, BestScoreFirstWins) {
  Fx fx;
  const Symbol ab = make({V("a", "1"), V("a.b", "2")});
  const Symbol xyz = make({V("x.y", "1"), V("x.z", "2")});
  struct Case {
    const Symbol* s;
    std::vector<std::string> mods;
    const char* expected;
  };
  // A variant qualifies only if it has every modifier applied so far, and the closest one wins.
  // For ab, "b" fits just "a.b" and gives "2", while "a" fits both and picks the exact "a". For
  // xyz, "x" fits both equally well, so the earlier one, "1", is taken. Repeating a modifier
  // changes nothing.
  const Case cases[] = {
      {&ab, {}, "1"},
      {&ab, {"a"}, "1"},
      {&ab, {"a", "b"}, "2"},
      {&ab, {"b"}, "2"},
      {&ab, {"c"}, "!unknown symbol modifier"},
      {&xyz, {"x"}, "1"},
      {&xyz, {"z"}, "2"},
      {&ab, {"a", "a"}, "1"},
      {&ab, {"b", "a", "b"}, "2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(after(*c.s, c.mods, fx.warnings), c.expected) << c.mods.size();
  // A single symbol has no variants to choose from, so any modifier is unknown.
  EXPECT_EQ(after(symbol_single("z"), {"a"}, fx.warnings), "!unknown symbol modifier");
  const Symbol with_default = make({V("", "d"), V("a", "1")});
  EXPECT_EQ(after(with_default, {}, fx.warnings), "d");
  EXPECT_EQ(after(with_default, {"a"}, fx.warnings), "1");
}

TEST(SymbolSelect, VocabularyCases) {
  Fx fx;
  const auto& sym = symbols::sym();
  const Symbol dots = symbol_static(sym.find("dots")->variants);
  EXPECT_EQ(symbol_get(dots), "\u2026");
  const Symbol arrow = symbol_static(sym.find("arrow")->variants);
  EXPECT_EQ(symbol_get(arrow), "\u2192");
  EXPECT_EQ(after(arrow, {"l"}, fx.warnings), "\u2190");
  // The expected text ends in a variation selector: the whole cluster is returned, not only the
  // arrow's code point.
  EXPECT_EQ(after(arrow, {"l", "r"}, fx.warnings), "\u2194\uFE0E");
  EXPECT_EQ(after(arrow, {"r", "double"}, fx.warnings), "\u21D2");
  const Symbol hands = symbol_static(symbols::emoji().find("handholding")->variants);
  EXPECT_EQ(after(hands, {"man"}, fx.warnings), "\U0001F46C");
  // None of the variants reached above is deprecated, so the sink must still be empty.
  EXPECT_TRUE(fx.sink.warning_list().empty());
}

// The text and the code point forms must end in the same kind of element, with the code point
// stored as UTF-8.
TEST(SymbolPacked, FromTextOrCharacter) {
  const Content from_text = symbol_elem_packed("\u2192");
  ASSERT_TRUE(from_text.is<SymbolElem>());
  EXPECT_EQ(from_text.elem_data<SymbolElem>().text.text.view(), "\u2192");
  const Content from_char = symbol_elem_packed(U'\U0001F46C');
  ASSERT_TRUE(from_char.is<SymbolElem>());
  EXPECT_EQ(from_char.elem_data<SymbolElem>().text.text.view(), "\U0001F46C");
}

TEST(SymbolSelect, DeprecatedVariantWarnsOnce) {
  Fx fx;
  const Symbol gt = symbol_static(symbols::sym().find("gt")->variants);
  // The current spelling gives the same character as the deprecated "tri" below, but without a
  // warning.
  EXPECT_EQ(after(gt, {"closed"}, fx.warnings), "\u22B3");
  EXPECT_TRUE(fx.sink.warning_list().empty());
  // Calls symbol_modified directly, because the returned symbol is needed again: it remembers that
  // it has already warned.
  auto tri = symbol_modified(gt, "tri", fx.warnings);
  ASSERT_TRUE(tri);
  EXPECT_EQ(symbol_get(*tri), "\u22B3");
  ASSERT_EQ(fx.sink.warning_list().size(), 1u);
  EXPECT_EQ(fx.sink.warning_list()[0].message.view(),
            "`gt.tri` is deprecated, use `gt.closed` instead");
  // Another deprecated variant reached from the warned value stays silent.
  EXPECT_EQ(after(*tri, {"eq"}, fx.warnings), "\u22B5");
  EXPECT_EQ(fx.sink.warning_list().size(), 1u);
}

TEST(SymbolRepr, ListsTheCandidates) {
  Fx fx;
  const Symbol s = make({V("", "x"), V("a", "y")});
  EXPECT_EQ(symbol_repr(s), "symbol(\"x\", (\"a\", \"y\"))");
  // Once "a" is applied, one candidate is left with no further modifiers, so it prints as a bare
  // value.
  EXPECT_EQ(symbol_repr(*symbol_modified(s, "a", fx.warnings)), "symbol(\"y\")");
  EXPECT_EQ(symbol_repr(symbol_single("z")), "symbol(\"z\")");
  const Symbol abc = make({V("a.b.c", "1"), V("a.d", "2"), V("e", "3")});
  // Applying "a" drops "e", which lacks it, and takes "a" out of the others: "a.b.c" is listed as
  // "b.c" and "a.d" as "d".
  EXPECT_EQ(symbol_repr(*symbol_modified(abc, "a", fx.warnings)),
            "symbol((\"b.c\", \"1\"), (\"d\", \"2\"))");
  EXPECT_EQ(repr(Value(s)), "symbol(\"x\", (\"a\", \"y\"))");
}

// Both orders of "a" and "b" select "1", yet the symbols differ, because equality looks at the
// applied modifiers in sequence and not at the resulting text.
TEST(SymbolEqual, StructuralAndOrderSensitive) {
  Fx fx;
  const Symbol s = make({V("a.b", "1"), V("a", "2")});
  const Symbol ab = *symbol_modified(*symbol_modified(s, "a", fx.warnings), "b", fx.warnings);
  const Symbol ba = *symbol_modified(*symbol_modified(s, "b", fx.warnings), "a", fx.warnings);
  EXPECT_EQ(symbol_get(ab), symbol_get(ba));
  EXPECT_FALSE(symbol_equal(ab, ba));
  EXPECT_TRUE(
      symbol_equal(ab, *symbol_modified(*symbol_modified(s, "a", fx.warnings), "b", fx.warnings)));
  EXPECT_TRUE(symbol_equal(s, make({V("a.b", "1"), V("a", "2")})));
  // The same text is not enough: a single symbol and a list with one default variant are different
  // forms.
  EXPECT_FALSE(symbol_equal(symbol_single("x"), make({V("", "x")})));
  EXPECT_TRUE(symbol_equal(symbol_single("x"), symbol_single("x")));
  // A symbol made from a runtime character compares equal to the constructed form, unlike
  // symbol_single above.
  EXPECT_TRUE(ops::equal(Value(symbol_runtime_char(U'x')), Value(make({V("", "x")}))));
  // The hash must tell the two orders apart just as equality does.
  EXPECT_NE(value_hash128(Value(ab)), value_hash128(Value(ba)));
}

TEST(SymbolBadInput, LargeInputsStayBounded) {
  Fx fx;
  // Ten thousand distinct variants and one of a megabyte of modifiers: the duplicate check
  // keys each set once, so this is not quadratic.
  std::vector<SymbolVariantArg> many;
  // All of these share the value "x", so only the modifiers tell them apart.
  for (int i = 0; i < 10000; ++i) many.push_back(V("m" + std::to_string(i), "x"));
  std::string huge;
  for (int i = 0; huge.size() < 1000000; ++i)
    symbols::ModifierSet::append(huge, "k" + std::to_string(i));
  // The loop above runs well past k77777: the names up to k99999 take less than 700,000 bytes,
  // separators included. Both modifiers looked up below are therefore in this one variant.
  many.push_back(V(huge, "y"));
  auto s = symbol_construct(node(1, 0), many);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(after(*s, {"m9999"}, fx.warnings), "x");
  EXPECT_EQ(after(*s, {"k1", "k77777"}, fx.warnings), "y");

  // A thousand modifiers in a row, the same one again and again.
  Symbol t = make({V("a", "1"), V("a.b", "2")});
  for (int i = 0; i < 1000; ++i) {
    auto next = symbol_modified(t, "a", fx.warnings);
    ASSERT_TRUE(next);
    t = *next;
  }
  // "a.b" also contains "a", so the result shows that the repeats never shift the choice away from
  // the exact match.
  EXPECT_EQ(symbol_get(t), "1");
}

}  // namespace
}  // namespace morvane::library

namespace morvane::library {
namespace {

using namespace testing;

TEST(SymbolBind, VocabularyBecomesModules) {
  Fx fx;
  Scope global;
  global.set_category(Category{6});
  global.define("emoji", *symbol_module("emoji"));
  global.define("sym", *symbol_module("sym"));
  EXPECT_FALSE(symbol_module("nope").has_value());

  const Module& sym = *global.get("sym")->value.get_if<Module>();
  EXPECT_EQ(sym.name->view(), "sym");
  // The count covers top-level entries, with a nested module such as control counted once. The
  // math scope below has to reach the same number.
  EXPECT_EQ(sym.inner->scope.size(), 299u);
  const Binding* join = sym.inner->scope.get("join");
  // Reading the binding through the scope does not warn, which the empty sink further down
  // confirms.
  ASSERT_TRUE(join && join->deprecation);
  EXPECT_EQ(join->deprecation->message.view(), "`join` is deprecated, use `bowtie.big` instead");
  EXPECT_EQ(join->span, Span::detached());

  // sym.dots is …; a field on a nested module looks up its entry.
  auto dots = field(global.get("sym")->value, "dots", fx.warnings);
  ASSERT_TRUE(dots);
  EXPECT_EQ(symbol_get(*dots->get_if<Symbol>()), "\u2026");
  auto control = field(global.get("sym")->value, "control", fx.warnings);
  ASSERT_TRUE(control && control->get_if<Module>());
  auto nul = field(*control, "nul", fx.warnings);
  ASSERT_TRUE(nul);
  EXPECT_EQ(symbol_get(*nul->get_if<Symbol>()), "\u2400");

  auto hands = field(global.get("emoji")->value, "handholding", fx.warnings);
  ASSERT_TRUE(hands);
  // Here field() is given a symbol and not a module, so the name acts as a modifier and selects a
  // variant.
  auto man = field(*hands, "man", fx.warnings);
  ASSERT_TRUE(man);
  EXPECT_EQ(symbol_get(*man->get_if<Symbol>()), "\U0001F46C");

  // Using the deprecated binding warns with its entry message.
  EXPECT_TRUE(fx.sink.warning_list().empty());
  // Access through field() is what reports the deprecation, in contrast to the direct scope lookup
  // of the same binding above.
  auto j = field(global.get("sym")->value, "join", fx.warnings);
  ASSERT_TRUE(j);
  ASSERT_EQ(fx.sink.warning_list().size(), 1u);
  EXPECT_EQ(fx.sink.warning_list()[0].message.view(),
            "`join` is deprecated, use `bowtie.big` instead");

  // The math scope takes sym's entries directly.
  Scope math;
  bind_symbol_table(math, symbols::sym());
  EXPECT_EQ(math.size(), 299u);
  EXPECT_TRUE(ops::equal(math.get("arrow")->value,
                         field(global.get("sym")->value, "arrow", fx.warnings).value()));
  // Only the table that was passed in is bound, so a name from emoji must not turn up here.
  EXPECT_EQ(math.get("handholding"), nullptr);
}

}  // namespace
}  // namespace morvane::library
