// The content type's methods as scripts call them, and the casts into content.

#include <gtest/gtest.h>

#include "method_support.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "test_support.hpp"

namespace morvane::library {
namespace {

using testing::call_method;
using testing::EngineFx;
using testing::Named;
using testing::show;

// Leaves the second field, the level, unset. That is why the rows below can tell an unset field
// from an unknown one, and why "level" only answers once the content has been materialized.
Content heading() {
  return Content::make(
      TestHeadingElem{Content::make(SymbolElem{Str{SharedString("h")}}), std::nullopt});
}
// Takes its argument by value, so the label lands on this handle's own version. Labelling
// `materialized` further down therefore does not label the variable itself.
Content labelled(Content c) {
  c.set_label(Label{utils::PicoStr::intern("top").into_raw()});
  return c;
}
Value str(const char* s) { return Value(Str{SharedString(s)}); }

TEST(ContentMethods, HasAtAndFieldsWithLabelsAndUnsetFields) {
  EngineFx fx;
  Content materialized = heading();
  // Materializing against an empty style chain writes a concrete value into the unset level. The
  // rows that use this content read 1 there, while a plain heading() gives an error.
  materialized.materialize(StyleChain());
  struct Case {
    const char* what;
    Content self;
    const char* method;
    std::vector<Value> pos;
    std::vector<Named> named;
    std::string expected;
  };
  // Each expected text is the printed result, or "error: " and the message when the call fails.
  // "has" answers false for an unset and for an unknown field alike, whereas "at" words the two
  // errors differently. A default replaces the error: an unlabelled heading asked for its label
  // with default 5 yields 5.
  const Case cases[] = {
      {"has label, unlabelled", heading(), "has", {str("label")}, {}, "false"},
      {"has label, labelled", labelled(heading()), "has", {str("label")}, {}, "true"},
      {"has a given field", heading(), "has", {str("body")}, {}, "true"},
      {"has an unset settable field", heading(), "has", {str("level")}, {}, "false"},
      {"has an unknown field", heading(), "has", {str("nope")}, {}, "false"},
      {"at a field", heading(), "at", {str("body")}, {}, "[h]"},
      {"at the label", labelled(heading()), "at", {str("label")}, {}, "<top>"},
      {"at the label with a default",
       heading(),
       "at",
       {str("label")},
       {{"default", Value(std::int64_t{5})}},
       "5"},
      {"at an unset field",
       heading(),
       "at",
       {str("level")},
       {},
       "error: field \"level\" in heading is not known at this point and no default was specified"},
      {"at an unknown field",
       heading(),
       "at",
       {str("nope")},
       {},
       "error: heading does not have field \"nope\" and no default was specified"},
      {"at a materialized field", materialized, "at", {str("level")}, {}, "1"},
      {"fields", heading(), "fields", {}, {}, "(body: [h])"},
      {"fields, labelled",
       labelled(materialized),
       "fields",
       {},
       {},
       "(body: [h], level: 1, label: <top>)"},
      {"location of fresh content", heading(), "location", {}, {}, "none"},
      {"func", heading(), "func", {}, {}, "heading"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(call_method(fx.engine, Value(c.self), c.method, c.pos, c.named)), c.expected);
  }
  // The missing-default error points at the call's arguments.
  auto r = call_method(fx.engine, Value(heading()), "at", {str("nope")});
  // Stops the test here, because the next line reads the error, which exists only if the call
  // failed.
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error()[0].span.span(), testing::call_span());
}

TEST(ContentMethods, CastsIntoContent) {
  struct Case {
    const char* what;
    Value v;
    const char* element;  // null: refused
  };
  // None becomes a sequence element and a string becomes a text element. Content keeps the element
  // it has, and an integer is refused.
  const Case cases[] = {
      {"none", Value(), "sequence"},
      {"string", str("s"), "text"},
      {"content", Value(heading()), "heading"},
      {"integer", Value(std::int64_t{1}), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto content = Cast<Content>::from(c.v);
    // Has to be an assertion that ends the test: past this point a successful cast implies that
    // c.element is not null, and the name comparison relies on that.
    ASSERT_EQ(content.has_value(), c.element != nullptr);
    if (content) {
      EXPECT_EQ(content->elem().name(), c.element);
    }
  }
  // The optional target treats none differently from the plain cast above: the cast succeeds, but
  // the inner optional is empty instead of holding an empty sequence. The two checks look at these
  // two levels separately.
  auto opt = Cast<std::optional<Content>>::from(Value());
  ASSERT_TRUE(opt.has_value());
  EXPECT_FALSE(opt->has_value());
}

}  // namespace
}  // namespace morvane::library
