// The generated tables: what each field kind's eight operations do, construct and set,
// field access by name, and native function wrappers.

#include <string>

#include <gtest/gtest.h>

#include "morvane/library/introspection/introspector.hpp"
#include "fake_styles.hpp"
#include "fake_world.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "test_support.hpp"

namespace morvane::library {
namespace {

using testing::FakeStyleChain;
using testing::node;

// Gives nothing both for an absent value and for one of another type. A test that must show
// absence therefore compares the raw optional with nullopt instead.
std::optional<std::int64_t> as_int(const std::optional<Value>& v) {
  if (!v) return std::nullopt;
  const auto* i = v->get_if<std::int64_t>();
  return i ? std::optional<std::int64_t>(*i) : std::nullopt;
}
// Accepts a stored double only; an integer is not converted and gives nothing.
std::optional<double> as_float(const std::optional<Value>& v) {
  if (!v) return std::nullopt;
  const auto* f = v->get_if<double>();
  return f ? std::optional<double>(*f) : std::nullopt;
}

// The name must be in the sample element's table, since the looked-up id is used without a check.
const FieldVtable& field(const char* name) {
  const auto& t = SampleElem::table();
  return t.fields[*t.field_id(name)];
}

// Body and items are filled in the same way each time, so two samples can differ in level and
// count alone. Size and note take no argument here, as neither is stored in the element.
Content sample(std::optional<std::int64_t> level,
               std::optional<std::int64_t> count = std::nullopt) {
  SampleElem e;
  e.body = Content::empty();
  e.items = {1, 2};
  e.level = level;
  e.count = count;
  return Content::make(std::move(e));
}

TEST(Fields, FlagsOfEachKind) {
  struct Case {
    const char* name;
    bool positional, variadic, required, settable, synthesized, has_default;
  };
  // Required fields have no default. The count has none either, being filled in by synthesis,
  // while the note has a default although a set rule cannot give it.
  const Case cases[] = {
      {"body", true, false, true, false, false, false},
      {"items", true, true, true, false, false, false},
      {"level", false, false, false, true, false, true},
      {"size", false, false, false, true, false, true},
      {"count", false, false, false, false, true, false},
      {"note", false, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FieldVtable& f = field(c.name);
    EXPECT_EQ(f.positional, c.positional);
    EXPECT_EQ(f.variadic, c.variadic);
    EXPECT_EQ(f.required, c.required);
    EXPECT_EQ(f.settable, c.settable);
    EXPECT_EQ(f.synthesized, c.synthesized);
    // The operation itself is a null pointer where there is no default, so callers test it before
    // calling.
    EXPECT_EQ(f.default_value != nullptr, c.has_default);
  }
  EXPECT_STREQ(field("level").qualified_name, "SampleElem::level");
  // A variadic field takes its input as one array, whatever the type of its items.
  EXPECT_EQ(field("items").input(), CastInfo::of(Value::Kind::Array));
  // Positional settable fields exist too.
  EXPECT_TRUE(PairElem::table().fields[PairElem::k_flag].positional);
}

TEST(Fields, DefaultsAndIsSet) {
  // Calls the operation directly, which is fine for these three because they have a default.
  EXPECT_EQ(as_int(field("level").default_value()), 1);
  EXPECT_EQ(as_float(field("size").default_value()), 10.5);
  EXPECT_EQ(field("note").default_value()->get_if<Str>()->text.view(), "n");
  const Content unset = sample(std::nullopt), set = sample(3, 5);
  struct Case {
    const char* name;
    bool on_unset, on_set;
  };
  // Set means stored in the element. Size stays false in both columns because its value comes from
  // styles, and count turns true once synthesis has filled it, here with 5.
  const Case cases[] = {{"body", true, true},   {"items", true, true},  {"level", false, true},
                        {"size", false, false}, {"count", false, true}, {"note", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field(c.name).is_set(unset), c.on_unset);
    EXPECT_EQ(field(c.name).is_set(set), c.on_set);
  }
}

TEST(Fields, ReadsWithAndWithoutStyles) {
  FakeStyleChain chain;
  // Level and size should be picked up from this chain. Count and note are planted so that a read
  // that wrongly consults styles would show up as 99 or "styled".
  chain.set(SampleElem::elem(), SampleElem::k_level, Value(std::int64_t{7}))
      .set(SampleElem::elem(), SampleElem::k_size, Value(2.5))
      .set(SampleElem::elem(), SampleElem::k_count, Value(std::int64_t{99}))  // never read
      .set(SampleElem::elem(), SampleElem::k_note, Value(Str{"styled"}));     // never read
  // With nothing in the chain, a settable field has to fall back to its default.
  const FakeStyleChain empty;
  const Content unset = sample(std::nullopt), set = sample(3, 5);

  // level: the stored value, else the chain's, else the default.
  EXPECT_EQ(as_int(field("level").get(set)), 3);
  // A plain read does not look at styles or the default, so an unset level is reported as absent
  // rather than as 1.
  EXPECT_EQ(field("level").get(unset), std::nullopt);
  // The stored 3 beats the 7 in the chain; without it the next two lines give 7 from the chain and
  // 1 from the default.
  EXPECT_EQ(as_int(field("level").get_with_styles(set, chain)), 3);
  EXPECT_EQ(as_int(field("level").get_with_styles(unset, chain)), 7);
  EXPECT_EQ(as_int(field("level").get_with_styles(unset, empty)), 1);
  EXPECT_EQ(as_int(field("level").get_from_styles(chain)), 7);
  EXPECT_EQ(as_int(field("level").get_from_styles(empty)), 1);
  // size lives only in styles.
  EXPECT_EQ(field("size").get(set), std::nullopt);
  EXPECT_EQ(as_float(field("size").get_with_styles(set, chain)), 2.5);
  EXPECT_EQ(as_float(field("size").get_with_styles(set, empty)), 10.5);
  EXPECT_EQ(as_float(field("size").get_from_styles(chain)), 2.5);
  // count is what synthesis filled in; styles never give it.
  EXPECT_EQ(as_int(field("count").get(set)), 5);
  EXPECT_EQ(field("count").get(unset), std::nullopt);
  EXPECT_EQ(as_int(field("count").get_with_styles(set, chain)), 5);
  EXPECT_EQ(field("count").get_with_styles(unset, chain), std::nullopt);
  EXPECT_EQ(field("count").get_from_styles(chain), std::nullopt);
  // note is external: never stored, never read from styles.
  EXPECT_EQ(field("note").get(set), std::nullopt);
  EXPECT_EQ(field("note").get_with_styles(set, chain), std::nullopt);
  EXPECT_EQ(field("note").get_from_styles(chain), std::nullopt);
  // Required fields: the stored value, the chain has no say.
  EXPECT_TRUE(field("body").get(set)->get_if<Content>() != nullptr);
  EXPECT_EQ(field("items").get(set)->get_if<Array>()->items.size(), 2u);
  EXPECT_EQ(field("items").get_from_styles(chain), std::nullopt);
  // Through the element: in range and out of range.
  EXPECT_EQ(as_int(std::optional<Value>(
                *SampleElem::elem().field_from_styles(SampleElem::k_level, chain))),
            7);
  // Count has a valid id, but styles cannot supply it, and the caller gets an error value instead
  // of an empty result.
  EXPECT_EQ(SampleElem::elem().field_from_styles(SampleElem::k_count, chain).error().kind,
            FieldAccessError::Kind::Unknown);
  // An id beyond the table gives the same error kind; it must not be used as an index.
  EXPECT_EQ(SampleElem::elem().field_from_styles(200, chain).error().kind,
            FieldAccessError::Kind::Unknown);
}

TEST(Fields, AStyleValueOfTheWrongTypeIsAnInternalError) {
  FakeStyleChain chain;
  chain.set(SampleElem::elem(), SampleElem::k_level, Value(true));
  // Parsing checks user input before it becomes a style, so a boolean under an integer field
  // counts as a broken internal rule and throws instead of returning a diagnostic.
  EXPECT_THROW(field("level").get_from_styles(chain), InternalError);
}

TEST(Fields, MaterializeStoresOnlyWhereNothingIsStored) {
  FakeStyleChain chain;
  chain.set(SampleElem::elem(), SampleElem::k_level, Value(std::int64_t{7}));
  Content unset = sample(std::nullopt);
  const Content other = unset;  // shares the block
  // Taken before the write, to show later that the hash follows the new contents.
  const auto before = unset.hash128();
  // Runs the operation for all fields of the table, yet level is the one that changes: body and
  // items are already stored, and size, count and note have nothing to store.
  for (const auto& f : SampleElem::table().fields) f.materialize(unset, chain);
  EXPECT_EQ(as_int(field("level").get(unset)), 7);
  // Writing to a shared block separates it first, so the other handle still sees an unset level.
  EXPECT_FALSE(unset.shares_block_with(other));
  EXPECT_EQ(field("level").get(other), std::nullopt);
  EXPECT_NE(unset.hash128(), before);
  EXPECT_FALSE(field("size").is_set(unset));
  EXPECT_FALSE(field("count").is_set(unset));

  Content set = sample(3);
  // A second handle makes an unneeded copy visible, because the two would stop sharing.
  const Content alias = set;
  field("level").materialize(set, chain);
  EXPECT_EQ(as_int(field("level").get(set)), 3);
  EXPECT_TRUE(set.shares_block_with(alias)) << "nothing to store: the block stays shared";
  // With nothing in the chain, the default is stored.
  Content bare = sample(std::nullopt);
  // Materializing fixes the value at the time of the call, so the default of 1 becomes a stored
  // value like any other.
  field("level").materialize(bare, FakeStyleChain());
  EXPECT_EQ(as_int(field("level").get(bare)), 1);
}

TEST(Fields, EqualityPerKind) {
  struct Case {
    const char* what;
    Content a, b;
    bool equal;
  };
  // A stored level is compared as an optional: 3 against unset differs even before any default is
  // considered. The last row has counts 1 and 2 and is still equal, since synthesized fields take
  // no part in equality.
  const Case cases[] = {
      {"both unset", sample(std::nullopt), sample(std::nullopt), true},
      {"set and unset", sample(3), sample(std::nullopt), false},
      {"both set, same", sample(3), sample(3), true},
      {"both set, different", sample(3), sample(4), false},
      {"synthesized fields differ", sample(3, 1), sample(3, 2), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a == c.b, c.equal);
  }
  SampleElem other_items;
  other_items.items = {9};
  EXPECT_FALSE(sample(std::nullopt) == Content::make(other_items));
  // Neither element stores a size or a note, so these comparisons have nothing that could differ
  // and hold although the levels are 1 and 2.
  EXPECT_TRUE(field("size").eq(sample(1), sample(2)));
  EXPECT_TRUE(field("note").eq(sample(1), sample(2)));
  EXPECT_FALSE(field("level").eq(sample(1), sample(2)));
}

// Call arguments as the evaluator hands them over.
Arg pos(Value v, std::uint64_t n) {
  // The missing name is what makes the argument positional; both spans point to the same place.
  return Arg{node(1, n), std::nullopt, std::move(v), node(1, n)};
}
Arg named_arg(const char* name, Value v, std::uint64_t n) {
  // The two spans differ here: n = 4 gives numbers 4 and 104, the second one for the value.
  return Arg{node(1, n), SharedString(name), std::move(v), node(1, n + 100)};
}

// Holds what an engine refers to, with the engine last so that those members exist when it is
// initialized. A test keeps the fixture alive for as long as it uses the engine.
struct EngineFixture {
  testing::FakeWorld world;
  Traced traced;
  Sink sink;
  struct NoIntrospector : EmptyIntrospector {
  } intro;
  Engine engine{memo::Tracked<World>(world),        nullptr,
                memo::Tracked<Introspector>(intro), memo::Tracked<Traced>(traced),
                memo::TrackedMut<Sink>(sink),       Route()};
};

TEST(Construct, ReadsArgumentsAsDeclaredAndLeavesExtras) {
  EngineFixture fx;
  Args args(node(1, 2),
            {pos(Value(Content::empty()), 3), named_arg("level", Value(std::int64_t{4}), 4),
             pos(Value(std::int64_t{1}), 5), pos(Value(std::int64_t{2}), 6),
             named_arg("extra", Value(true), 7), named_arg("size", Value(1.0), 8)});
  // Takes the arguments it knows out of the list: the first positional one becomes the body, the
  // named one the level, and the remaining positional ones 1 and 2 the items.
  auto c = SampleElem::table().construct(fx.engine, args);
  ASSERT_TRUE(c) << c.error()[0].message.view();
  const auto& e = c->elem_data<SampleElem>();
  EXPECT_EQ(e.items, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(e.level, 4);
  // Properties and unknown names are left for `finish`.
  ASSERT_EQ(args.items().size(), 2u);
  auto done = finish(args);
  // Finishing reports the first leftover, which is extra because it was given before size.
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error()[0].message.view(), "unexpected argument: extra");

  Args pair_args(node(1, 2), {pos(Value(Content::empty()), 3), pos(Value(true), 4),
                              named_arg("second", Value(Content::empty()), 5)});
  // The named content may follow the positional flag; all three arguments are consumed.
  auto p = PairElem::table().construct(fx.engine, pair_args);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->elem_data<PairElem>().flag, true);
  EXPECT_TRUE(pair_args.items().empty());
}

TEST(Construct, Failures) {
  EngineFixture fx;
  struct Case {
    const ContentVtable* table;
    std::vector<Arg> args;
    const char* message;
  };
  // The second row shows that a positional field takes the next positional argument whatever its
  // type, instead of searching on for one that fits. The third shows that a wrong item fails the
  // whole call. In the last the absent flag is accepted and the required second content is what is
  // missed.
  const Case cases[] = {
      {&SampleElem::table(), {}, "missing argument: body"},
      {&SampleElem::table(), {pos(Value(std::int64_t{1}), 3)}, "expected content, found integer"},
      {&SampleElem::table(),
       {pos(Value(Content::empty()), 3), pos(Value(true), 4)},
       "expected integer, found boolean"},
      {&PairElem::table(), {pos(Value(Content::empty()), 3)}, "missing argument: second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh list for each row, as constructing takes arguments out of it.
    Args args(node(1, 2), c.args);
    auto r = c.table->construct(fx.engine, args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error()[0].message.view(), c.message);
  }
}

TEST(Set, ParsesSettableFieldsIntoStylesAndRefusesExtras) {
  EngineFixture fx;
  // Size is given before level on purpose: the list below comes out in the order of the fields,
  // not of the arguments.
  Args args(node(1, 2),
            {named_arg("size", Value(1.5), 3), named_arg("level", Value(std::int64_t{2}), 4)});
  auto styles = SampleElem::elem().set(fx.engine, args);
  ASSERT_TRUE(styles);
  // The list must have two entries before the lines below may index it.
  ASSERT_EQ(styles->list.size(), 2u);
  EXPECT_EQ(styles->list[0].property()->field, SampleElem::k_level);
  EXPECT_EQ(styles->list[1].property()->field, SampleElem::k_size);
  EXPECT_TRUE(styles->list[0].property()->elem == SampleElem::elem());

  Args extra(node(1, 2),
             {named_arg("level", Value(std::int64_t{2}), 4), named_arg("body", Value(true), 5)});
  // Body is a field but not a settable one, so it stays in the list. Unlike construct, set
  // finishes the arguments itself and returns the error directly.
  auto refused = SampleElem::elem().set(fx.engine, extra);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error()[0].message.view(), "unexpected argument: body");
  Args positional(node(1, 2), {pos(Value(std::int64_t{2}), 4)});
  // Level can be set by name but not by position, so the bare value matches nothing. Without a
  // name the message ends early.
  EXPECT_EQ(SampleElem::elem().set(fx.engine, positional).error()[0].message.view(),
            "unexpected argument");
}

TEST(FieldAccess, ByNameAndItsMessages) {
  Content unlabelled = sample(std::nullopt);
  // The label has one reserved id shared by all elements and is not an entry in their tables.
  EXPECT_EQ(SampleElem::elem().field_id("label"), kLabelFieldId);
  EXPECT_EQ(PairElem::elem().field_id("label"), kLabelFieldId);
  EXPECT_EQ(SequenceElem::elem().field_id("label"), kLabelFieldId);
  for (const ContentVtable* t : registered_elements())
    EXPECT_EQ(Element(*t).field_id("label"), kLabelFieldId) << t->name;
  // Ids are positions in the field table, so items comes right after body at 0.
  EXPECT_EQ(SampleElem::elem().field_id("items"), 1);
  EXPECT_EQ(SampleElem::elem().field_id("nope"), std::nullopt);

  struct Case {
    const char* name;
    const char* message;
    const char* no_default;
  };
  // Three cases are told apart. A label that is not set reads like a field that does not exist, a
  // settable field without a stored value is called not known yet because styles may still give
  // it, and an unknown name does not exist at all. A null third column skips the second message.
  const Case cases[] = {
      {"label", "sample does not have field \"label\"",
       "sample does not have field \"label\" and no default was specified"},
      {"level", "field \"level\" in sample is not known at this point",
       "field \"level\" in sample is not known at this point and no default was specified"},
      {"size", "field \"size\" in sample is not known at this point", nullptr},
      {"nope", "sample does not have field \"nope\"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = unlabelled.field_by_name(c.name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(unlabelled.elem(), c.name).view(), c.message);
    if (c.no_default) {
      EXPECT_EQ(r.error().message_no_default(unlabelled.elem(), c.name).view(), c.no_default);
    }
  }
  // From here on the same name succeeds, since the label is now stored in the content.
  unlabelled.set_label(Label{utils::PicoStr::intern("intro").into_raw()});
  EXPECT_TRUE(unlabelled.field_by_name("label"));
  EXPECT_EQ(as_int(std::optional<Value>(*sample(5).field_by_name("level"))), 5);
}

TEST(Element, IdentityCapabilitiesAndListing) {
  EXPECT_EQ(SampleElem::elem().debug(), "Element(sample)");
  EXPECT_TRUE(SampleElem::elem().can_type_id(type_id<PlainTextStandIn>()));
  // A capability comes back as an untyped pointer, so the type in the cast must be the one whose
  // id was asked for. The marker proves that the pointer leads to the right object.
  EXPECT_EQ(static_cast<const PlainTextStandIn*>(
                SampleElem::table().capability(type_id<PlainTextStandIn>()))
                ->marker,
            42);
  EXPECT_FALSE(PairElem::elem().can_type_id(type_id<PlainTextStandIn>()));
  EXPECT_FALSE(SampleElem::elem() == PairElem::elem());
  EXPECT_EQ(SampleElem::table().keywords.size(), 2u);
  const Scope& s1 = SampleElem::elem().scope();
  // The same address both times shows that the scope is not rebuilt on each call.
  EXPECT_EQ(&s1, &SampleElem::elem().scope());
  bool found = false;
  // Tables are compared by address, as an element's identity is that of its table.
  for (const auto* t : registered_elements()) found = found || t == &SequenceElem::table();
  EXPECT_TRUE(found);
}

// The engine's own fields: no table entry, no name; markup can neither give nor read
// them, and show rules set them through the chain.
TEST(InternalFields, AreNeitherInTheTableNorArguments) {
  EngineFixture fx;
  const auto& t = MarkedElem::table();
  // The table lists the two public fields, with ids 0 and 1. Internal ids go on from there, so
  // they lie outside the table and cannot be used to index it.
  EXPECT_EQ(t.fields.size(), 2u);
  EXPECT_EQ(MarkedElem::k_boundary, 2);
  EXPECT_EQ(MarkedElem::k_tint, 4);
  for (const char* name : {"boundary", "depth", "tint"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(MarkedElem::elem().field_id(name), std::nullopt);
    Args construct(node(1, 2), {pos(Value(Content::empty()), 3), named_arg(name, Value(true), 4)});
    // Constructing succeeds because it ignores the name; the argument stays in the list and
    // finishing turns it into the error.
    ASSERT_TRUE(t.construct(fx.engine, construct));
    auto left = finish(construct);
    ASSERT_FALSE(left);
    EXPECT_EQ(left.error()[0].message.view(), "unexpected argument: " + std::string(name));
    Args set(node(1, 2), {named_arg(name, Value(true), 4)});
    // Set finishes on its own, so the refusal comes from this call.
    auto refused = MarkedElem::elem().set(fx.engine, set);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error()[0].message.view(), "unexpected argument: " + std::string(name));
    // A value really is stored for boundary here, and reading it by name still fails.
    Content c = Content::make(MarkedElem{Content::empty(), std::nullopt, true});
    EXPECT_EQ(c.field_by_name(name).error().kind, FieldAccessError::Kind::Unknown);
  }
  FakeStyleChain chain;
  // Asking by id does not get around this either: the id 4 gives the same error as an unknown
  // field.
  EXPECT_EQ(MarkedElem::elem().field_from_styles(MarkedElem::k_tint, chain).error().kind,
            FieldAccessError::Kind::Unknown);
}

TEST(InternalFields, ReadThroughTheChain) {
  // The chain is built from two lists: depth 2 on the outside and depth 3 on the inside.
  const Styles outer = Styles(MarkedElem::style_depth(Depth{2}));
  Styles inner = Styles(MarkedElem::style_depth(Depth{3}));
  // Each style applied later lies outside those already in the list, so the order of these two
  // calls decides which tint is found first.
  inner.apply_one(MarkedElem::style_tint(1));
  inner.apply_one(MarkedElem::style_tint(9));  // outer within the list: the 1 wins
  inner.apply_one(MarkedElem::style_boundary(true));
  const StyleChain root;
  const StyleChain one = root.chain(outer);
  // Lookups start in the inner list, go on to the outer one and end at the empty root.
  const StyleChain two = one.chain(inner);
  // Defaults on an empty chain; the folding one sums every value along the chain.
  EXPECT_EQ(MarkedElem::get_depth(root).v, 0u);
  EXPECT_EQ(MarkedElem::get_tint(root), 7);
  EXPECT_EQ(MarkedElem::get_depth(one).v, 2u);
  // Depth folds instead of stopping at the first hit: 3 from the inner list and 2 from the outer
  // one give 5.
  EXPECT_EQ(MarkedElem::get_depth(two).v, 5u);
  EXPECT_EQ(MarkedElem::get_tint(two), 1);
  // A stored value wins over the chain's; unset, the chain decides.
  const MarkedElem stored{Content::empty(), std::nullopt, false};
  const MarkedElem unset{Content::empty(), std::nullopt, std::nullopt};
  // A stored false is a set value and wins over the true in the chain; an empty optional would let
  // the chain decide.
  EXPECT_FALSE(stored.get_boundary(two));
  EXPECT_TRUE(unset.get_boundary(two));
  // Neither the element nor the empty chain has a value, so this is the default.
  EXPECT_FALSE(unset.get_boundary(root));
  // The property names no field in debug output.
  EXPECT_EQ(MarkedElem::style_tint(1).debug(), "Set(marked.internal: 1)");
}

TEST(InternalFields, SetterStylesTheBodyAndStoredOnesCount) {
  Content body = Content::make(MarkedElem{Content::empty(), std::nullopt, std::nullopt});
  // The inner call wraps the body, and the outer one adds its style to that wrapper instead of
  // wrapping it again. The result is one styled element with two styles.
  Content styled = MarkedElem::set_tint(MarkedElem::set_depth(body, Depth{1}), 3);
  ASSERT_TRUE(styled.is<StyledElem>());
  const auto& s = styled.elem_data<StyledElem>();
  // The child is still the original body, with no second wrapper in between.
  EXPECT_TRUE(s.child == body);
  ASSERT_EQ(s.styles.size(), 2u);
  // A chain made from this list alone finds both values, so each setter wrote its own property.
  EXPECT_EQ(MarkedElem::get_tint(StyleChain(s.styles)), 3);
  EXPECT_EQ(MarkedElem::get_depth(StyleChain(s.styles)).v, 1u);
  // Stored internal values take part in equality, hashing and the debug form.
  const Content yes = Content::make(MarkedElem{Content::empty(), std::nullopt, true});
  const Content no = Content::make(MarkedElem{Content::empty(), std::nullopt, false});
  // Unlike a synthesized count, a stored internal value makes two elements differ, and the hash
  // has to differ with it.
  EXPECT_FALSE(yes == no);
  EXPECT_TRUE(yes == Content::make(MarkedElem{Content::empty(), std::nullopt, true}));
  EXPECT_NE(yes.hash128(), no.hash128());
  EXPECT_NE(yes.debug().find("boundary: Some(true)"), std::string::npos);
}

TEST(NativeFunc, WrapperTakesParametersAndFinishes) {
  EngineFixture fx;
  ASSERT_EQ(add_func.params.size(), 3u);
  EXPECT_TRUE(add_func.params[0].positional && add_func.params[0].required);
  EXPECT_TRUE(add_func.params[1].named && add_func.params[1].default_value != nullptr);
  EXPECT_TRUE(add_func.params[2].variadic);
  // The wrapper describes its result by the plain integer type, although the function can also
  // fail.
  EXPECT_EQ(add_func.returns(), CastInfo::of(Value::Kind::Int));
  // A row with a result expects success; a row without one expects the message.
  struct Case {
    std::vector<Arg> args;
    std::optional<std::int64_t> result;
    const char* message;
  };
  // The first row shows that b adds nothing when omitted. In the second, 1 + 10 + 2 + 3 = 16: the
  // named argument in the middle does not interrupt the variadic ones. The unknown name c is
  // refused by the wrapper, which finishes the arguments itself, and -5 shows an error from the
  // function body passing through unchanged.
  const Case cases[] = {
      {{pos(Value(std::int64_t{1}), 3)}, 1, nullptr},
      {{pos(Value(std::int64_t{1}), 3), named_arg("b", Value(std::int64_t{10}), 4),
        pos(Value(std::int64_t{2}), 5), pos(Value(std::int64_t{3}), 6)},
       16,
       nullptr},
      {{}, std::nullopt, "missing argument: a"},
      {{pos(Value(std::int64_t{1}), 3), named_arg("c", Value(true), 4)},
       std::nullopt,
       "unexpected argument: c"},
      {{pos(Value(std::int64_t{-5}), 3)}, std::nullopt, "negative"},
  };
  for (const auto& c : cases) {
    // The call consumes its arguments, so it works on a copy of the row.
    Args args(node(1, 2), c.args);
    auto r = add_func.call(fx.engine, args);
    if (c.result) {
      ASSERT_TRUE(r);
      EXPECT_EQ(*r->get_if<std::int64_t>(), *c.result);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error()[0].message.view(), c.message);
    }
  }
}

}  // namespace
}  // namespace morvane::library
