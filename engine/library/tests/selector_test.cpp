// Selectors: matching, their messages, representation, casts and the two checks.

#include <gtest/gtest.h>

#include "fake_styles.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/label.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/showable.hpp"
#include "selector_test_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Goes through the cast, so the tests start from the same kind of function value that
// `Cast<Selector>::from` accepts.
Value elem_fn(Element e) { return Cast<Element>::into(e); }
Value heading_fn() { return elem_fn(TestHeadingElem::elem()); }
// The result is dereferenced unchecked, so pass only names that `label_construct` accepts.
Value label_value(std::string_view name) { return Value(*label_construct(name)); }
// The pattern must compile. An empty one does, and is refused later, by the cast to a selector.
Value regex_value(std::string_view pattern) { return Cast<Regex>::into(*Regex::make(pattern)); }
// `n` goes into the first word of the location, the one `ResolveUnique` reads back as `v.lo`; the
// second word stays 0.
Value location_value(std::uint64_t n) { return into_dyn(LocationValue{Location{{n, 0}}}); }

// Without an argument the level stays unset, which is not the same as any number: a field filter
// may then look to the styles.
Content heading(std::optional<std::int64_t> level = std::nullopt) {
  TestHeadingElem h;
  h.level = level;
  return Content::make(std::move(h));
}

// Dereferences the cast unchecked, so it is for values known to be selectors. Refused values go
// through `cast_text`, which keeps the message.
Selector sel(const Value& v) { return *Cast<Selector>::from(v); }

// The selector a value casts to, shown as its representation, or the failure's message.
std::string cast_text(const Value& v) {
  // Success and failure both become one string, so a table needs a single `want` column; the
  // "error: " prefix keeps a message from passing as a representation.
  auto s = Cast<Selector>::from(v);
  if (!s) return "error: " + std::string(s.error().message().view());
  return s->repr();
}

// Plain text is stored as an escaped pattern: "a.b" becomes a\.b, and the representation doubles
// the backslash again. An empty text, an empty pattern and a pattern that can match nothing at all
// ("x*", "^") are refused with three different messages. A closure is a function value but names
// no element, so it fails as well.
TEST(Selector, CastsAndTheirMessages) {
  Func closure = func_from_closure(ClosureRepr{});
  struct Case {
    Value value;
    std::string want;
  } cases[] = {
      {heading_fn(), "heading"},
      {S("a.b"), "regex(\"a\\\\.b\")"},
      {S(""), "error: text selector is empty"},
      {regex_value("x+"), "regex(\"x+\")"},
      {regex_value(""), "error: regex selector is empty"},
      {regex_value("x*"), "error: regex matches empty text"},
      {regex_value("^"), "error: regex matches empty text"},
      {label_value("intro"), "<intro>"},
      {location_value(7), "location(..)"},
      {Value(closure), "error: only element functions can be used as selectors"},
      {I(1),
       "error: expected string, function, label, regex, location, or selector, found integer"},
  };
  for (const auto& c : cases) EXPECT_EQ(cast_text(c.value), c.want) << c.want;
}

TEST(Selector, TextSelectorMatchesOnlyTheLiteralText) {
  auto s = Selector::text("a.b");
  ASSERT_TRUE(s);
  // The reference points into the selector's node, so `s` has to stay alive while `re` is used.
  const Regex& re = *s->node().regex;
  EXPECT_TRUE(re.matcher().find("a.b"));
  // With an unescaped dot this would match, so it is the line that shows the escaping.
  EXPECT_FALSE(re.matcher().find("axb"));
  // Covers the regex metacharacters in one string; each has to be matched as itself.
  auto meta = Selector::text("(x)|[y]^$*+?{2}#&-~\\");
  ASSERT_TRUE(meta);
  EXPECT_TRUE(meta->node().regex->matcher().find("(x)|[y]^$*+?{2}#&-~\\"));
  // Left unescaped, the first alternative `(x)` would match a lone "x".
  EXPECT_FALSE(meta->node().regex->matcher().find("x"));
}

// One element carries everything a selector can ask for: `labelled` has a level, a label and a
// location. `h1` has only a level and `unset` not even that, so each can serve as the negative
// case for a row that `labelled` or `h1` passes.
TEST(Selector, MatchingByKind) {
  Content h1 = heading(1);
  Content unset = heading();
  Content labelled = heading(2);
  labelled.set_label(Label{label_construct("intro")->name.into_raw()});
  // Set by hand, with the same pair that `location_value(7)` builds, so that the location selector
  // can find it.
  labelled.header_mut().header.location = Location{{7, 0}};
  Content strong = Content::make(TestStrongElem{});

  const Selector h = sel(heading_fn());
  // Field 0 of the heading is its level. The lambda is called on the spot because filters are
  // pushed one at a time, while the selector itself should be const.
  const Selector level1 = Selector::elem(TestHeadingElem::elem(), [] {
    SelectorFilters f;
    f.push({0, I(1)});
    return f;
  }());
  // The label is not in the element's field table; the special id makes the filter compare the
  // element's label instead.
  const Selector by_label_filter = Selector::elem(TestHeadingElem::elem(), [] {
    SelectorFilters f;
    f.push({kLabelFieldId, label_value("intro")});
    return f;
  }());
  // Field id 9 does not exist on a heading. Such a filter has to give a plain mismatch, not a
  // failure or a read past the table.
  const Selector past_table = Selector::elem(TestHeadingElem::elem(), [] {
    SelectorFilters f;
    f.push({9, I(1)});
    return f;
  }());
  // A list that is present but empty restricts nothing, so it matches even the heading without a
  // level. It is still not equal to a selector without a list, see `EqualityAndHashing`.
  const Selector no_filters = Selector::elem(TestHeadingElem::elem(), SelectorFilters{});
  const Selector lbl = sel(label_value("intro"));
  const Selector loc = sel(location_value(7));
  // Asks for a capability, not an element: headings have a `Locatable` table, strong is expected
  // to have none.
  const Selector can = Selector::can(type_id<Locatable>());
  const Selector text = *Selector::text("x");
  // With no operands, `or` has nothing that could match and rejects everything, while `and` has
  // nothing that could fail and accepts everything.
  const Selector empty_or = Selector::any_of({});
  const Selector empty_and = Selector::all_of({});
  const Selector either = Selector::any_of({sel(elem_fn(TestStrongElem::elem())), lbl});
  const Selector both = Selector::all_of({h, lbl});
  // Both operands match `labelled`, and inclusive is set, yet the expected answer is false:
  // `matches` looks at one element and does not settle an order between elements.
  const Selector before = Selector::before(h, lbl, true);

  // The rows hold references, so the selectors and contents must be named locals that outlive the
  // table; a temporary in a row's place would be risky to keep.
  struct Case {
    const char* what;
    const Selector& s;
    const Content& c;
    bool want;
  } cases[] = {
      {"element", h, h1, true},
      {"other element", h, strong, false},
      {"field filter", level1, h1, true},
      {"field filter, other value", level1, labelled, false},
      {"field filter, unset without styles", level1, unset, false},
      {"label pseudo-field", by_label_filter, labelled, true},
      {"label pseudo-field without a label", by_label_filter, h1, false},
      {"index past the table", past_table, h1, false},
      {"empty filter list", no_filters, unset, true},
      {"label", lbl, labelled, true},
      {"label, none carried", lbl, h1, false},
      {"location", loc, labelled, true},
      {"location, none carried", loc, h1, false},
      {"capability", can, h1, true},
      {"capability missing", can, strong, false},
      {"text", text, h1, false},
      {"empty or", empty_or, h1, false},
      {"empty and", empty_and, h1, true},
      {"or", either, labelled, true},
      {"or, neither", either, h1, false},
      {"and", both, labelled, true},
      {"and, one missing", both, h1, false},
      {"before", before, labelled, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.s.matches(c.c), c.want) << c.what;
}

// A filter reads the element's own field first and the chain second. With level 3 set in the
// chain, `heading()` matches a filter for 3 when the chain is passed and fails without it, while
// `heading(1)` fails even with it.
TEST(Selector, FieldFilterReadsASetRuleOnlyWithStyles) {
  SelectorFilters f;
  f.push({0, I(3)});
  const Selector s = Selector::elem(TestHeadingElem::elem(), std::move(f));
  FakeStyleChain chain;
  chain.set(TestHeadingElem::elem(), 0, I(3));
  EXPECT_TRUE(s.matches(heading(), &chain));
  EXPECT_FALSE(s.matches(heading()));
  // What the element stores wins over the chain.
  EXPECT_FALSE(s.matches(heading(1), &chain));
}

TEST(Selector, MethodsAndRepresentation) {
  EngineFx fx;
  const Value h = heading_fn();
  const Value intro = label_value("intro");
  // Called on the function value, not on a selector. The result is reused below as an operand and,
  // after the table, cast to a selector itself.
  const Value where = *call_method(fx.engine, h, "where", {}, {{"level", I(1)}});
  // Wraps the heading as a selector value, so that the calls in the table find the selector
  // methods.
  const Value as_sel = into_dyn(sel(h));
  // Rules the rows pin down: the receiver is the first operand, and `or` without arguments still
  // wraps it. `inclusive` defaults to true and is printed only when false, so leaving it out and
  // passing true look the same. `or` and `and` take text, but `before`, `after` and `within` need
  // a locatable operand and report the one that is not.
  struct Case {
    Value self;
    const char* method;
    std::vector<Value> positional;
    std::vector<Named> named;
    std::string want;
  } cases[] = {
      {as_sel, "or", {}, {}, "selector.or(heading)"},
      {as_sel, "or", {intro, where}, {}, "selector.or(heading, <intro>, heading.where(level: 1))"},
      {as_sel, "and", {S("x")}, {}, "selector.and(heading, regex(\"x\"))"},
      {as_sel, "before", {intro}, {}, "heading.before(<intro>)"},
      {as_sel, "before", {intro}, {{"inclusive", B(true)}}, "heading.before(<intro>)"},
      {as_sel,
       "before",
       {intro},
       {{"inclusive", B(false)}},
       "heading.before(<intro>, inclusive: false)"},
      {as_sel,
       "after",
       {intro},
       {{"inclusive", B(false)}},
       "heading.after(<intro>, inclusive: false)"},
      {as_sel, "after", {h}, {}, "heading.after(heading)"},
      {as_sel, "within", {intro}, {}, "heading.within(<intro>)"},
      {as_sel, "before", {S("x")}, {}, "error: text is not locatable"},
      {as_sel,
       "within",
       {elem_fn(TestCounterDisplayElem::elem())},
       {},
       "error: counter-display is not locatable"},
      {as_sel, "after", {elem_fn(TestStrongElem::elem())}, {}, "error: strong is not locatable"},
      {as_sel,
       "within",
       {I(2)},
       {},
       "error: expected label, function, location, or selector, found integer"},
      {as_sel, "within", {}, {}, "error: missing argument: ancestor"},
  };
  for (auto& c : cases) {
    // `show` turns the result, value or error, into one string, so failed calls can sit in the
    // same table.
    EXPECT_EQ(show(call_method(fx.engine, c.self, c.method, c.positional, c.named)), c.want)
        << c.want;
  }
  // Where-selectors are selectors, with their filters.
  EXPECT_EQ(cast_text(where), "heading.where(level: 1)");
  // The printed form alone would not prove that the filter survived the cast; matching a heading
  // of level 1 does.
  EXPECT_TRUE(sel(where).matches(heading(1)));
}

TEST(Selector, ConstructorAndType) {
  EngineFx fx;
  const NativeFuncData* ctor = Selector::type_record().constructor();
  // A fatal check, because the next steps call through this pointer.
  ASSERT_NE(ctor, nullptr);
  // A single positional argument: the name is `nullopt`. The constructor is called directly here,
  // so the argument list has to be assembled by hand.
  Args args(call_span(), {Arg{node(1, 2), std::nullopt, label_value("a"), node(1, 2)}});
  auto r = ctor->call(fx.engine, args);
  ASSERT_TRUE(r);
  EXPECT_EQ(repr(*r), "<a>");
  EXPECT_EQ(type_long_name(type_of(*r)), "selector");
  // The comparison is on an ordered list, so adding, removing or reordering a selector method
  // means changing this expectation too.
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(type_of(*r))) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"or", "and", "before", "after", "within"}));
}

TEST(Selector, EqualityAndHashing) {
  // Takes an optional list so that "no filters" and "an empty list of filters" can both be built;
  // the test treats them as different selectors.
  auto filtered = [](std::optional<SelectorFilters> f) {
    return Selector::elem(TestHeadingElem::elem(), std::move(f));
  };
  SelectorFilters one;
  one.push({0, I(1)});
  SelectorFilters other_value;
  other_value.push({0, I(2)});
  const Selector a = filtered(std::nullopt);
  const Selector b = filtered(SelectorFilters{});
  const Selector c = filtered(one);
  const Selector d = filtered(other_value);
  const Selector e = Selector::before(a, sel(label_value("x")), true);
  const Selector f = Selector::before(a, sel(label_value("x")), false);
  const Selector g = *Selector::text("a");
  const Selector h = *Selector::regex(*Regex::make("a"));
  // Every selector here differs from the others in some way: `c` and `d` only in the filter's
  // value, `e` and `f` only in the inclusive flag. `g` and `h` are left out because they are equal
  // to each other and would break the `i == j` rule.
  const std::vector<const Selector*> all = {&a, &b, &c, &d, &e, &f};
  // Compares all 36 ordered pairs, the diagonal included, so equality is checked in both
  // directions and equality and hash have to agree on each pair.
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = 0; j < all.size(); ++j) {
      const Value x = into_dyn(*all[i]);
      const Value y = into_dyn(*all[j]);
      EXPECT_EQ(ops::equal(x, y), i == j) << i << " " << j;
      EXPECT_EQ(value_hash128(x) == value_hash128(y), i == j) << i << " " << j;
    }
  }
  // The same pattern text, whichever way it was made.
  EXPECT_TRUE(g == h);
  EXPECT_EQ(value_hash128(into_dyn(g)), value_hash128(into_dyn(h)));
  // `filtered(one)` builds a new selector, so this holds only if equality goes by content and not
  // by identity of the node.
  EXPECT_TRUE(filtered(one) == c);
  EXPECT_EQ(value_hash128(into_dyn(filtered(one))), value_hash128(into_dyn(c)));
}

// Like `cast_text`, but through the cast that also demands that the selector be locatable.
std::string locatable_text(const Value& v) {
  auto s = Cast<LocatableSelector>::from(v);
  if (!s) return "error: " + std::string(s.error().message().view());
  return s->selector.repr();
}

// Also appends the hints, joined by " | ", since one refusal below is told apart by its hint.
std::string showable_text(const Value& v) {
  auto s = Cast<ShowableSelector>::from(v);
  if (!s) {
    std::string out = "error: " + std::string(s.error().message().view());
    // Part 0 is the message already written above; hints start at 1.
    for (std::size_t i = 1; i < s.error().parts().size(); ++i)
      out += " | " + std::string(s.error().parts()[i].view());
    return out;
  }
  return s->selector.repr();
}

// The check descends into operands and reports the first offender in order. For `any_of({h,
// counter, "x"})` that is counter-display, not text; for `within("x", counter)` it is text. The
// empty string fails earlier, as a selector, so its message comes from there.
TEST(Selector, LocatableCheck) {
  const Value counter = elem_fn(TestCounterDisplayElem::elem());
  const Selector h = sel(heading_fn());
  struct Case {
    Value value;
    std::string want;
  } cases[] = {
      {heading_fn(), "heading"},
      {label_value("a"), "<a>"},
      {location_value(1), "location(..)"},
      {counter, "error: counter-display is not locatable"},
      {elem_fn(TestStrongElem::elem()), "error: strong is not locatable"},
      {S("x"), "error: text is not locatable"},
      {regex_value("x"), "error: text is not locatable"},
      {S(""), "error: text selector is empty"},
      {into_dyn(Selector::can(type_id<Locatable>())), "error: capability is not locatable"},
      {into_dyn(Selector::any_of({h, sel(counter), sel(S("x"))})),
       "error: counter-display is not locatable"},
      {into_dyn(Selector::within(sel(S("x")), sel(counter))), "error: text is not locatable"},
      {into_dyn(Selector::after(h, sel(counter), true)), "error: counter-display is not locatable"},
      {Value(true), "error: expected label, function, location, or selector, found boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(locatable_text(c.value), c.want) << c.want;
}

// Acceptance does not follow from the parts alone: `h` and `re` are both showable, but `or` over
// them is refused because of the regex, while `and` over a heading and a nested `or` of labels
// passes. `within` gets its own message with a hint, unlike the other refused kinds.
TEST(Selector, ShowCheck) {
  const Selector h = sel(heading_fn());
  const Selector re = sel(regex_value("x"));
  struct Case {
    Value value;
    std::string want;
  } cases[] = {
      {heading_fn(), "heading"},
      {label_value("a"), "<a>"},
      {regex_value("x"), "regex(\"x\")"},
      {S("x"), "regex(\"x\")"},
      {into_dyn(Selector::any_of({h, re})), "error: this selector cannot be used with show"},
      {into_dyn(Selector::all_of({h, Selector::any_of({sel(label_value("a"))})})),
       "selector.and(heading, selector.or(<a>))"},
      {into_dyn(Selector::within(h, sel(label_value("a")))),
       "error: this selector cannot currently be used with show | support for this is planned for the future"},
      {location_value(1), "error: this selector cannot be used with show"},
      {into_dyn(Selector::can(type_id<Locatable>())),
       "error: this selector cannot be used with show"},
      {into_dyn(Selector::before(h, h, true)), "error: this selector cannot be used with show"},
      {into_dyn(Selector::after(h, h, false)), "error: this selector cannot be used with show"},
      {I(3), "error: expected symbol, string, label, function, regex, or selector, found integer"},
  };
  for (const auto& c : cases) EXPECT_EQ(showable_text(c.value), c.want) << c.want;
}

// An introspector over a fixed list of elements.
struct ListIntrospector final : EmptyIntrospector {
  std::vector<Content> elems;
  // Counts queries, so a test can show that none was made. Mutable because `query_unique` is
  // const.
  mutable int asked = 0;
  // Scans in list order and stops at the second match, since from then on the answer is "multiple"
  // whatever follows. No match at all is a separate error.
  StrResult<Content> query_unique(const Selector& s) const override {
    ++asked;
    std::optional<Content> found;
    for (const auto& c : elems) {
      if (!s.matches(c)) continue;
      if (found) return std::unexpected(SharedString("selector matches multiple elements"));
      found = c;
    }
    if (!found) return std::unexpected(SharedString("selector does not match any element"));
    return *found;
  }
};

TEST(Selector, ResolveUnique) {
  FakeWorld world;
  Traced traced;
  Sink sink;
  ListIntrospector intro;
  // Built before `intro` is filled. The queries below still see the elements, so the engine works
  // on this very object, which must stay alive as long as the engine is used.
  Engine engine(memo::Tracked<World>(world), nullptr, memo::Tracked<Introspector>(intro),
                memo::Tracked<Traced>(traced), memo::TrackedMut<Sink>(sink), Route());
  const Label intro_label{label_construct("intro")->name.into_raw()};
  // Headings 1 to 3 get their number as level and as location. The first two share a label, which
  // makes the label ambiguous, while level 3 picks out exactly one element.
  for (std::uint64_t i = 1; i <= 3; ++i) {
    Content c = heading(static_cast<std::int64_t>(i));
    c.header_mut().header.location = Location{{i, 0}};
    if (i <= 2) c.set_label(intro_label);
    intro.elems.push_back(std::move(c));
  }
  const EmptyStyleChain chain;
  // Has styles but no location; that is already enough context for a query.
  const Context styles_only(std::nullopt, &chain);
  const memo::Tracked<Context> ctx(styles_only);
  const Span at = node(3, 4);

  auto level3 = LocatableSelector{Selector::elem(TestHeadingElem::elem(), [] {
    SelectorFilters f;
    f.push({0, I(3)});
    return f;
  }())};
  auto r = level3.resolve_unique(engine, ctx, at);
  ASSERT_TRUE(r);
  // The third heading was given location 3, so this shows that the location of the matched element
  // comes back.
  EXPECT_EQ(r->v.lo, 3u);
  // The query must also leave its record in the sink.
  EXPECT_EQ(sink.introspections().size(), 1u);

  auto two = LocatableSelector{Selector::label(intro_label)}.resolve_unique(engine, ctx, at);
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error()[0].message.view(), "selector matches multiple elements");
  // The introspector returns a bare message; the caller's span is attached on the way out.
  EXPECT_EQ(two.error()[0].span, DiagSpan::from(at));

  auto none = LocatableSelector{sel(label_value("nowhere"))}.resolve_unique(engine, ctx, at);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error()[0].message.view(), "selector does not match any element");

  // A location answers at once, even without a context.
  const int asked = intro.asked;
  const Context empty;
  // No element has location 9, so an answer of 9 can come only from the selector itself. The
  // unchanged counter confirms that the introspector was not asked.
  auto direct = LocatableSelector{sel(location_value(9))}.resolve_unique(
      engine, memo::Tracked<Context>(empty), at);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->v.lo, 9u);
  EXPECT_EQ(intro.asked, asked);

  // The same selector succeeded above with `styles_only`; only the context differs here.
  auto no_context = level3.resolve_unique(engine, memo::Tracked<Context>(empty), at);
  ASSERT_FALSE(no_context);
  EXPECT_EQ(no_context.error()[0].message.view(), "can only be used when context is known");
  EXPECT_EQ(no_context.error()[0].hints.size(), 2u);
}

}  // namespace
}  // namespace morvane::library
