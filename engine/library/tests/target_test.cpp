// Targets: the three strings, `target()` in and out of contexts, the target element.

#include <gtest/gtest.h>

#include "fake_styles.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/output.hpp"
#include "morvane/library/foundations/target.hpp"
#include "morvane/library/generated/target.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Checks the document target from four sides: casting strings to Target, calling `target()` with
// hand-built contexts, calling it through call_impl, and the TargetElem element with its field
// table. In the context tests the style chain is the input: a chain with nothing set gives
// "paged", one holding html gives "html", and a context without a chain gives an error. Spans
// built with node(5, n) label the call and its arguments, so an error can be tied to the place
// that reports it. The closing Output specialization is checked when the file compiles, not when
// the tests run.
TEST(Target, FromValues) {
  struct Case {
    Value v;
    std::string want;
  } cases[] = {
      {S("paged"), "paged"},
      {S("html"), "html"},
      {S("bundle"), "bundle"},
      {S("pdf"), "error: expected \"paged\", \"html\", or \"bundle\""},
      {I(1), "error: expected \"paged\", \"html\", or \"bundle\""},
  };
  for (const auto& c : cases) {
    auto t = Cast<Target>::from(c.v);
    // Folds success and failure into one string, so a single `want` column serves both kinds of
    // row.
    const std::string got =
        t ? std::string(target_name(*t)) : "error: " + std::string(t.error().message().view());
    // Compares only as many characters as `want` has: the error rows pin the start of the message
    // and leave its tail open, while `got` is printed whole on failure.
    EXPECT_EQ(got.substr(0, c.want.size()), c.want) << got;
  }
}

// Calls target_call directly with an explicit context. Each value becomes a positional argument
// (no name) whose own span and value span are both node(5, 2).
SourceResult<Value> run_target(Engine& engine, const Context& ctx,
                               std::vector<Value> positional = {}) {
  std::vector<Arg> items;
  for (auto& v : positional)
    items.push_back(Arg{node(5, 2), std::nullopt, std::move(v), node(5, 2)});
  Args args(node(5, 1), std::move(items));
  return target_call(engine, memo::Tracked<Context>(ctx), args);
}

TEST(Target, TargetFunction) {
  EngineFx fx;
  FakeStyleChain outside;
  FakeStyleChain inside;
  // A set rule on the target gives one property; inside its scope the chain holds it.
  Args set_args(node(5, 3), {Arg{node(5, 4), SharedString("target"), S("html"), node(5, 4)}});
  // The set rule is only counted here; it is not fed into `inside`, which is filled by hand below.
  auto styles = TargetElem::elem().set(fx.engine, set_args);
  ASSERT_TRUE(styles);
  EXPECT_EQ(styles->list.size(), 1u);
  // Field 0 of the element is `target`, the same index the Element test reads from the field
  // table.
  inside.set(TargetElem::elem(), 0, S("html"));

  EXPECT_EQ(show(run_target(fx.engine, Context(std::nullopt, &outside))), "\"paged\"");
  EXPECT_EQ(show(run_target(fx.engine, Context(std::nullopt, &inside))), "\"html\"");
  // A location alone is not enough: the style chain pointer is null, and the target is read from
  // the styles.
  EXPECT_EQ(show(run_target(fx.engine, Context(Location{{1, 1}}, nullptr))),
            "error: can only be used when context is known");
  // The context is valid here, so the error can only come from the leftover positional argument.
  auto extra = run_target(fx.engine, Context(std::nullopt, &outside), {I(1)});
  EXPECT_EQ(show(extra), "error: unexpected argument");
  // Outside any context the function itself can only say so, at its arguments.
  Args none(node(5, 7), {});
  // This entry point takes an engine and arguments but no context.
  auto bare = target_function().call(fx.engine, none);
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error()[0].span, DiagSpan::from(node(5, 7)));
  EXPECT_EQ(bare.error()[0].hints.size(), 2u);
}

// Through the one call path, as a script's call reaches it: the caller's context decides.
TEST(Target, ACallSeesTheStylesOfItsContext) {
  EngineFx fx;
  Args set_args(node(5, 3), {Arg{node(5, 4), SharedString("target"), S("html"), node(5, 4)}});
  const auto html = TargetElem::elem().set(fx.engine, set_args);
  ASSERT_TRUE(html);
  const Styles outer;
  const StyleChain root(outer);
  const StyleChain inside = root.chain(*html);
  Func target;
  target.set_native(&target_function());
  // Every call carries the span node(5, 9), which the error check below expects to get back.
  auto call = [&](const Context& ctx) {
    return call_impl(fx.engine, memo::Tracked<Context>(ctx), target, Args(node(5, 9), {}));
  };
  EXPECT_EQ(show(call(Context(std::nullopt, &root))), "\"paged\"");
  EXPECT_EQ(show(call(Context(std::nullopt, &inside))), "\"html\"");
  EXPECT_EQ(show(call(Context(Location{{1, 1}}, &root))), "\"paged\"")
      << "a location does not change it";
  // A default Context has neither a location nor styles, so this takes the error path with its two
  // hints.
  auto unknown = call(Context());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error()[0].message.view(), "can only be used when context is known");
  EXPECT_EQ(unknown.error()[0].span, DiagSpan::from(node(5, 9)));
  ASSERT_EQ(unknown.error()[0].hints.size(), 2u);
  EXPECT_EQ(unknown.error()[0].hints[0].text.view(), "try wrapping this in a `context` expression");
  EXPECT_EQ(unknown.error()[0].hints[1].text.view(),
            "the `context` expression should wrap everything that depends on this function");
}

TEST(Target, WrongStoredTypeIsAnInternalError) {
  FakeStyleChain bad;
  // Storing the integer straight into the chain bypasses the cast a set rule would apply, which is
  // how a value that is no Target gets there.
  bad.set(TargetElem::elem(), 0, I(3));
  // The explicit return type gives catch_internal a SourceResult to hand back, so the internal
  // failure arrives as an ordinary error.
  auto r = catch_internal([&]() -> SourceResult<Target> { return target_from_styles(bad); });
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.error()[0].message.view()).find("internal"), std::string::npos);
}

TEST(Target, Element) {
  EngineFx fx;
  Args bad(node(5, 3), {Arg{node(5, 4), SharedString("target"), S("pdf"), node(5, 4)}});
  // The set rule casts its argument, so "pdf" fails here and never becomes a style.
  EXPECT_FALSE(TargetElem::elem().set(fx.engine, bad));
  Args empty(node(5, 3), {});
  // No arguments is a valid set rule that yields no styles, not an error.
  EXPECT_TRUE(TargetElem::elem().set(fx.engine, empty)->list.empty());

  const Content unset = Content::make(TargetElem{});
  TargetElem html;
  html.target = Target::Html;
  const Content set = Content::make(html);
  // An unset field and an explicitly set one must hash differently.
  EXPECT_NE(unset.hash128(), set.hash128());
  EXPECT_EQ(unset.debug(), "TargetElem { target: None }");
  EXPECT_EQ(set.debug(), "TargetElem { target: Some(Html) }");
  const FieldVtable& f = TargetElem::table().fields[0];
  EXPECT_STREQ(f.qualified_name, "TargetElem::target");
  EXPECT_FALSE(f.positional);
  EXPECT_EQ(repr(*f.default_value()), "\"paged\"");
  EXPECT_EQ(repr(*f.get(set)), "\"html\"");
  // Reading an unset field reports absence; the "paged" default comes from default_value() and is
  // not filled in by get().
  EXPECT_FALSE(f.get(unset));
}

// The least document type: made from content, produced for paged output.
struct PageCount {
  std::size_t pages = 0;
};

}  // namespace

template <>
struct Output<PageCount> {
  static constexpr Target target = Target::Paged;
  static SourceResult<PageCount> create(Engine&, const Content&, const StyleChain&) {
    // The content and styles are ignored: every document counts one page.
    return PageCount{1};
  }
};
// Fails the build, not a test, if the specialization stops meeting the concept.
static_assert(OutputDocument<PageCount>);

}  // namespace morvane::library
