// Show rules: applying a recipe, where its failures are traced, the transformation a
// value makes, recipes attached to content, and the table of built-in rules.

#include <gtest/gtest.h>

#include "method_support.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/native_rule.hpp"
#include "morvane/library/foundations/recipe.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "test_support.hpp"

namespace morvane::library {
namespace {

using testing::EngineFx;
using testing::node;
using testing::script_fn;

// No span is set here, so the content stays detached; tests that care about position call set_span
// or check the span that apply_recipe fills in.
Content sym(const char* text) { return Content::make(SymbolElem{Str{SharedString(text)}}); }

// The value must hold a Func, because the pointer from get_if is dereferenced without a check. The
// selector is a plain string whose presence matters here, not its match: apply_recipe runs the
// function even when the content reads "me" rather than "x".
Recipe func_recipe(Value f, bool with_selector) {
  Recipe r;
  r.span = node(1, 90);
  if (with_selector) r.selector = Value(Str{SharedString("x")});
  r.transform = Transformation{*f.get_if<Func>()};
  return r;
}

TEST(Recipe, ContentAndStyleTransformations) {
  EngineFx fx;
  Recipe replace;
  replace.span = node(1, 50);
  replace.transform = Transformation{sym("new")};
  auto out = apply_recipe(replace, fx.engine, sym("old"));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(plain_text(*out), "new");
  EXPECT_EQ(out->span(), node(1, 50)) << "a detached result takes the recipe's span";

  // A style transformation keeps the content and wraps it: one property set here gives a
  // StyledElem holding exactly one style entry.
  Styles s;
  s.set(SampleElem::elem(), SampleElem::k_level, std::int64_t{4});
  Recipe style;
  style.transform = Transformation{s};
  out = apply_recipe(style, fx.engine, sym("x"));
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(out->is<StyledElem>());
  EXPECT_EQ(out->elem_data<StyledElem>().styles.size(), 1u);
}

TEST(Recipe, AFunctionResultIsDisplayedAndNoneIsEmpty) {
  EngineFx fx;
  struct Case {
    const char* what;
    Value result;
    std::string text;
  };
  const Case cases[] = {{"none", Value(), ""}, {"string", Value(Str{SharedString("s")}), "s"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A lambda can capture a variable but not a member such as c.result by name, so the value is
    // first copied into a local.
    const Value result = c.result;
    auto out = apply_recipe(
        func_recipe(
            script_fn([result](std::vector<Value>) -> SourceResult<Value> { return result; }),
            true),
        fx.engine, sym("x"));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(plain_text(*out), c.text);
  }
  // The function receives the matched content.
  auto out = apply_recipe(func_recipe(script_fn([](std::vector<Value> args) -> SourceResult<Value> {
                                        // The lookup is bounds-checked, so a call without the
                                        // matched content throws and fails the test instead of
                                        // reading past the end.
                                        return args.at(0);
                                      }),
                                      true),
                          fx.engine, sym("me"));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(plain_text(*out), "me");
}

TEST(Recipe, FailuresOutsideTheMatchedContentGetAShowTracePoint) {
  EngineFx fx;
  // The spans are given ranges so that containment can be decided. Content covers 100 to 200; 120
  // to 130 lies inside it and 300 to 310 outside. The span in file 2 reuses 120 to 130 on purpose:
  // comparing numbers without comparing files would wrongly count it as inside.
  const Span content_span = node(1, 10);
  fx.world.put(content_span, 100, 200);
  fx.world.put(node(1, 11), 120, 130);
  fx.world.put(node(1, 12), 300, 310);
  fx.world.put(node(2, 5), 120, 130);
  struct Case {
    const char* what;
    Span error_at;
    bool selector;
    // True when apply_recipe must add a trace point, which takes both a selector and an error
    // outside the matched content's span.
    bool traced;
  };
  const Case cases[] = {
      {"inside the content's span", node(1, 11), true, false},
      {"elsewhere in the same file", node(1, 12), true, true},
      {"in another file", node(2, 5), true, true},
      {"no selector: never traced", node(2, 5), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Span at = c.error_at;
    const Value f = script_fn([at](std::vector<Value>) -> SourceResult<Value> {
      // The diagnostic starts with an empty trace, so whatever the test finds there later was
      // added by apply_recipe.
      return std::unexpected(Diagnostics({SourceDiagnostic::error(at, SharedString("boom"))}));
    });
    Content matched = sym("x");
    // Without this the content would be detached and there would be no range to compare the
    // error's position with.
    matched.set_span(content_span);
    auto out = apply_recipe(func_recipe(f, c.selector), fx.engine, matched);
    ASSERT_FALSE(out.has_value());
    // Checked with ASSERT because the next line indexes the first diagnostic.
    ASSERT_EQ(out.error().size(), 1u);
    const auto& trace = out.error()[0].trace;
    ASSERT_EQ(trace.size(), c.traced ? 1u : 0u);
    if (c.traced) {
      // The trace point names the element that was matched, "symbol", and not the selector's text
      // "x".
      EXPECT_EQ(trace[0].point, Tracepoint::show(SharedString("symbol")));
    }
  }
}

TEST(Recipe, StyledWithRecipeAppliesAtOnceOnlyWithoutASelector) {
  EngineFx fx;
  // With no selector there is nothing to wait for, so the transformation replaces the content
  // during the call and no StyledElem is left around it.
  Recipe now;
  now.transform = Transformation{sym("done")};
  auto out = styled_with_recipe(sym("x"), fx.engine, now);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(plain_text(*out), "done");

  // The copy differs from the first recipe by its selector alone, which is enough to defer it: the
  // recipe is stored in a StyledElem and the text remains "x" instead of becoming "done".
  Recipe later = now;
  later.selector = Value(Str{SharedString("x")});
  out = styled_with_recipe(sym("x"), fx.engine, later);
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(out->is<StyledElem>());
  EXPECT_EQ(plain_text(*out), "x");
  // On styled content the recipe becomes the first entry.
  Styles s;
  s.set(SampleElem::elem(), SampleElem::k_level, std::int64_t{1});
  // The inner call already yields a StyledElem with one entry. The recipe joins that same list,
  // giving two entries, rather than wrapping the content a second time; a nested wrapper would
  // show a list of size one.
  out = styled_with_recipe(styled_with_map(sym("x"), s), fx.engine, later);
  ASSERT_TRUE(out.has_value());
  const auto& styles = out->elem_data<StyledElem>().styles;
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles.list[0].kind(), Style::Kind::Recipe);
}

TEST(Transformation, CastFromValues) {
  struct Case {
    const char* what;
    Value v;
    // An empty optional marks a value that the cast must reject.
    std::optional<Transformation::Kind> kind;
  };
  const Case cases[] = {
      {"none", Value(), Transformation::Kind::Content},
      {"string", Value(Str{SharedString("a")}), Transformation::Kind::Content},
      {"content", Value(sym("a")), Transformation::Kind::Content},
      {"function", script_fn([](std::vector<Value>) -> SourceResult<Value> { return Value(); }),
       Transformation::Kind::Func},
      {"integer", Value(std::int64_t{3}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = Cast<Transformation>::from(c.v);
    // Comparing the two flags covers both outcomes, and stopping on a mismatch keeps the branches
    // below from reading a kind that the row does not have.
    ASSERT_EQ(t.has_value(), c.kind.has_value());
    if (t) {
      EXPECT_EQ(t->kind(), *c.kind);
    } else {
      // The text is fixed to "integer" because that is the one rejected row; another rejected type
      // would need its own expected message.
      EXPECT_EQ(t.error().message().view(), "expected content or function, found integer");
    }
  }
}

// Without a selector the debug form shows just the transformation; with one, the selector comes
// first, separated by a comma.
TEST(Style, DebugFormsOfRecipes) {
  Recipe r;
  r.transform = Transformation{Styles()};
  EXPECT_EQ(Style(r).debug(), "Show(Styles [])");
  r.selector = Value(std::int64_t{1});
  EXPECT_EQ(Style(r).debug(), "Show(1, Styles [])");
  Styles s;
  s.set(SampleElem::elem(), kLabelFieldId, std::int64_t{1});
  // Field id 200 prints as "internal" in place of a field name, whereas the label's id prints as
  // "label".
  s.set(SampleElem::elem(), 200, std::int64_t{1});
  EXPECT_EQ(s.list[0].debug(), "Set(sample.label: 1)");
  EXPECT_EQ(s.list[1].debug(), "Set(sample.internal: 1)");
}

// Ignores its input and returns a fixed text, so a "!" in the output proves that this rule ran.
SourceResult<Content> shout(const Content&, Engine&, const StyleChain&) { return sym("!"); }

TEST(NativeRuleMap, RegistersOnceAndLooksUpByElementAndTarget) {
  EngineFx fx;
  NativeRuleMap map;
  // The targets are made from their numbers; the message checked below confirms that 1 is the Html
  // target.
  const auto paged = static_cast<Target>(0), html = static_cast<Target>(1),
             bundle = static_cast<Target>(2);
  map.register_rule(SymbolElem::elem(), paged, &shout);
  map.register_rule(SymbolElem::elem(), html, &empty_native_rule);
  // Nothing was registered for this target, and the lookup says so with a null pointer instead of
  // falling back to another target's rule. Callers must test the result before using it.
  EXPECT_EQ(map.get(bundle, sym("x")), nullptr);
  ASSERT_NE(map.get(paged, sym("x")), nullptr);
  auto out = map.get(paged, sym("x"))->apply(sym("x"), fx.engine, StyleChain());
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(plain_text(*out), "!");
  // Sharing the block is a stronger check than empty text: the rule hands back the common empty
  // content and builds nothing new.
  EXPECT_TRUE(map.get(html, sym("x"))
                  ->apply(sym("x"), fx.engine, StyleChain())
                  ->shares_block_with(Content::empty()));
  ASSERT_EQ(map.keys().size(), 2u);
  EXPECT_EQ(map.keys()[1].second, html);

  // A try block is used instead of EXPECT_THROW because the message is inspected too. It must name
  // both the element and the target, the two halves of the key.
  try {
    map.register_rule(SymbolElem::elem(), html, &shout);
    FAIL() << "registered twice";
  } catch (const InternalError& e) {
    EXPECT_NE(
        e.error.message().view().find("duplicate native show rule for `symbol` on Html target"),
        std::string_view::npos)
        << e.error.message().view();
  }
  // The refused registration must leave the table as it was, with two rules and not three.
  EXPECT_EQ(map.size(), 2u);
  // A rule applied to another element's content is a defect, reported, not a crash.
  EXPECT_THROW((void)map.get(paged, sym("x"))->apply(Content::empty(), fx.engine, StyleChain()),
               InternalError);
}

}  // namespace
}  // namespace morvane::library
