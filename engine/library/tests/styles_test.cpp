// Style lists and chains: which value a lookup finds, folding order, flattening, the
// root styles of a run, hashes, and the internal errors of defects.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_world.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "test_support.hpp"

namespace morvane::library {

// A folding value that records the order of its operands.
struct Trail {
  std::string s;
  void hash(utils::StableHasher& h) const { h.write_str(s); }
  friend bool operator==(const Trail&, const Trail&) = default;
};
// Inner text goes first, so the final string spells the folding order: "i" over "o" gives "io".
inline Trail fold(const Trail& inner, const Trail& outer) { return Trail{inner.s + outer.s}; }
template <>
struct BlockTraits<Trail> {
  static void debug(std::string& out, const Trail& t) { out += "Trail(" + t.s + ")"; }
  static Value into_value(const Trail& t) { return Value(Str{SharedString(t.s)}); }
  static std::optional<Trail> from_value(const Value&) { return std::nullopt; }
};

namespace {

using testing::node;

const Element kSample = SampleElem::elem();
constexpr std::uint8_t kLevel = SampleElem::k_level;

// Setting the same field again adds an entry instead of replacing the old one, so levels({1, 2})
// holds two entries for one field. Many tests below count on that.
Styles levels(std::initializer_list<std::int64_t> values) {
  Styles s;
  for (auto v : values) s.set(kSample, kLevel, v);
  return s;
}

// The default of -1 stands for "nothing set", as no list in these tests holds that value.
std::int64_t level(const StyleChain& chain) {
  return chain.get_cloned<std::int64_t>(kSample, kLevel, -1);
}

// Each chain extends the one before and is a named local, because a chain links to its parent. The
// lookup starts at the head: b sees {3, 4} first and takes the last entry, 4, so the outer {1, 2}
// is hidden.
TEST(StyleChain, TheLaterPropertyWinsInAListAndTheHeadAcrossLinks) {
  const Styles outer = levels({1, 2});
  const Styles inner = levels({3, 4});
  const Styles none;
  const StyleChain root;
  const StyleChain a = root.chain(outer);
  const StyleChain b = a.chain(inner);
  const StyleChain c = b.chain(none);
  struct Case {
    const char* what;
    const StyleChain* chain;
    std::int64_t expected;
  };
  const Case cases[] = {{"root: the default", &root, -1},
                        {"one link: its last entry", &a, 2},
                        {"two links: the head's last entry", &b, 4},
                        {"an empty list adds nothing", &c, 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(level(*k.chain), k.expected);
  }
  EXPECT_TRUE(c.same(b)) << "chaining an empty list gives the chain itself";
  EXPECT_EQ(c.depth(), b.depth());
  // The generated field readers see the same value.
  EXPECT_EQ(*b.get(kSample, kLevel)->get_if<std::int64_t>(), 4);
  // Unlike a plain lookup, get_all also returns the hidden values: two from each link.
  EXPECT_EQ(b.get_all(kSample, kLevel).size(), 4u);
  EXPECT_EQ(b.find(kSample, SampleElem::k_size), nullptr);
}

// Values are visited from the newest to the oldest, inside a list as well as across links. That is
// i, then m2 before m1, then o, and the default D at the end, giving "im2m1oD".
TEST(StyleChain, AFoldingTypeFoldsInnerFirstAndTheDefaultLast) {
  Styles outer, middle, inner;
  outer.set(kSample, kLevel, Trail{"o"});
  middle.set(kSample, kLevel, Trail{"m1"});
  middle.set(kSample, kLevel, Trail{"m2"});
  inner.set(kSample, kLevel, Trail{"i"});
  const StyleChain root;
  const StyleChain a = root.chain(outer);
  const StyleChain b = a.chain(middle);
  const StyleChain c = b.chain(inner);
  EXPECT_EQ(c.get_cloned<Trail>(kSample, kLevel, Trail{"D"}).s, "im2m1oD");
  EXPECT_EQ(root.get_cloned<Trail>(kSample, kLevel, Trail{"D"}).s, "D")
      << "nothing set: the default alone";
}

// The same list serves three links and counts once in each: 1 + 1 + 1 on a default of 0 gives 3.
TEST(StyleChain, DepthAddsUp) {
  const Element e = kSample;
  Styles one;
  one.set(e, kLevel, Depth{1});
  const StyleChain root;
  const StyleChain a = root.chain(one);
  const StyleChain b = a.chain(one);
  const StyleChain c = b.chain(one);
  EXPECT_EQ(c.get_cloned<Depth>(e, kLevel, Depth{}).v, 3u);
  EXPECT_EQ(root.get_cloned<Depth>(e, kLevel, Depth{}).v, 0u);
  EXPECT_EQ(one.list[0].debug(), "Set(sample.level: Depth(1))");
}

TEST(StyleChain, ReadingAValueOfAnotherTypeIsAnInternalError) {
  Styles s;
  // The write accepts a Depth for this field; the mismatch comes up only when a reader asks for
  // another type.
  s.set(kSample, kLevel, Depth{2});
  // A chain links to the chain it extends, so that one must outlive it.
  const StyleChain empty;
  const StyleChain chain = empty.chain(s);
  try {
    (void)chain.get_cloned<std::int64_t>(kSample, kLevel, 0);
    FAIL() << "no error";
  } catch (const InternalError& e) {
    EXPECT_NE(
        e.error.message().view().find(
            "attempted to read a value of a different type than was written sample.level: Depth(2)"),
        std::string_view::npos)
        << e.error.message().view();
  }
  // Through the one conversion compilation uses, it is one error diagnostic.
  auto r = catch_internal([&]() -> SourceResult<int> {
    // The read throws inside the lambda, and catch_internal turns the exception into a failed
    // result. The int is only there to give the lambda a result type.
    return static_cast<int>(chain.get_ref<bool>(kSample, kLevel, false));
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().size(), 1u);
}

TEST(StyleChain, ToMapAndSuffixListOuterLinksFirst) {
  const Styles l1 = levels({1, 2}), l2 = levels({3}), l3 = levels({4, 5});
  const StyleChain root;
  const StyleChain a = root.chain(l1);
  const StyleChain b = a.chain(l2);
  const StyleChain c = b.chain(l3);
  // Dereferences property() unchecked, so it fits only lists made up of properties, as levels()
  // builds them.
  auto values = [](const Styles& s) {
    std::vector<std::int64_t> out;
    for (const Style& st : s.list) out.push_back(*st.property()->value.downcast<std::int64_t>());
    return out;
  };
  using V = std::vector<std::int64_t>;
  // Links: l3 (head), l2, l1, and the empty root.
  EXPECT_EQ(c.depth(), 4u);
  // Outer entries go first so that "the last entry wins" still holds in the flat list: 5, the
  // head's last entry, stays at the end.
  EXPECT_EQ(values(c.to_map()), (V{1, 2, 3, 4, 5}));
  struct Case {
    std::size_t n;
    V expected;
  };
  // n counts the links dropped from the root end. Dropping one removes just the empty root, so 0
  // and 1 give the same list; 2 also drops l1 and leaves {3, 4, 5}. At 4, the full depth, or
  // beyond, the result is empty rather than an error.
  const Case cases[] = {
      {0, {1, 2, 3, 4, 5}}, {1, {1, 2, 3, 4, 5}}, {2, {3, 4, 5}}, {3, {4, 5}}, {4, {}}, {9, {}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    EXPECT_EQ(values(c.suffix(k.n)), k.expected);
  }
  // Flattening keeps the cached hashes.
  const auto h = l1.list[0].hash128();
  EXPECT_EQ(c.to_map().list[0].hash.get(), h);
}

// The list holds one of each kind: a property, a recipe and a recipe index. Each marking runs on
// its own copy of s, so the marks do not mix and s keeps the hash taken before.
TEST(Styles, MarkingResetsHashesAndLeavesRecipesAsTheyAre) {
  Styles s = levels({1});
  Recipe r;
  r.span = node(1, 5);
  r.transform = Transformation{Content::empty()};
  s.list.push_back(Style(r));
  s.list.push_back(Style(RecipeIndex{3}));
  const auto before = s.hash128();
  const Styles shared = s;
  Styles marked = Styles(s).liftable();
  EXPECT_TRUE(marked.list[0].property()->liftable);
  // The liftable mark is for properties and must not show up on the recipe as another flag.
  EXPECT_FALSE(marked.list[1].recipe()->outside);
  EXPECT_NE(marked.hash128(), before);
  EXPECT_EQ(shared.hash128(), before) << "the shared copy is untouched";
  Styles spanned = Styles(s).spanned(node(2, 9));
  EXPECT_EQ(spanned.list[0].property()->span, node(2, 9));
  // The recipe keeps the span it was made with, while the property takes the new one.
  EXPECT_EQ(spanned.list[1].recipe()->span, node(1, 5));
  // This mark does reach recipes. The index has nothing to mark and passes through unchanged.
  Styles out = Styles(s).outside();
  EXPECT_TRUE(out.list[0].property()->outside);
  EXPECT_TRUE(out.list[1].recipe()->outside);
  EXPECT_EQ(out.list[2].debug(), "RecipeIndex(3)");
}

// Putting outer entries in front keeps the list's own value winning: {3} becomes {1, 2, 3}, and
// apply_one then makes it {0, 1, 2, 3}. The 3 is still last, now at index 3.
TEST(Styles, ApplyPutsTheOuterEntriesFirst) {
  Styles own = levels({3});
  own.apply(levels({1, 2}));
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(level(StyleChain(own)), 3);
  own.apply_one(levels({0}).list[0]);
  EXPECT_EQ(*own.list[0].property()->value.downcast<std::int64_t>(), 0);
  EXPECT_EQ(own.list[3].debug(), "Set(sample.level: 3)");
}

TEST(Styles, RootKeepsWhatHoldsForTheWholeRun) {
  // The initial chain: one outside property within the common prefix.
  Styles init = Styles(levels({1})).outside();
  const StyleChain empty;
  const StyleChain initial = empty.chain(init);
  // A child's chain adds, past the prefix: an outside property that is not liftable,
  // one that is, an outside recipe, a recipe that is not outside, a revocation.
  Styles more = Styles(levels({2})).outside();
  // An empty outer list puts nothing in front, so more.list[0] is still the entry 2.
  more.apply(Styles());
  Styles lifted = Styles(levels({3})).liftable();
  // This entry carries both marks, liftable and outside, which is what lets it reach the root;
  // entry 2 is only outside and stays behind.
  lifted = std::move(lifted).outside();
  Recipe shown;
  shown.transform = Transformation{Content::empty()};
  shown.outside = true;
  Recipe inside;
  inside.transform = Transformation{Content::empty()};
  std::vector<Style> extra{more.list[0], lifted.list[0], Style(shown), Style(inside),
                           Style(RecipeIndex{1})};
  const Styles child_list(std::move(extra));
  const StyleChain child = initial.chain(child_list);
  const Content a = Content::empty();
  struct Case {
    const char* what;
    std::vector<std::pair<const Content*, const StyleChain*>> pairs;
    std::vector<Style::Kind> kinds;
    std::vector<std::int64_t> levels;
  };
  // For the child, 1 comes from the shared prefix, and 3 and the outside recipe are added after
  // it. Entry 2, the inside recipe and the recipe index are left out.
  const Case cases[] = {
      {"no pairs: initial alone", {}, {Style::Kind::Property}, {1}},
      {"one child",
       {{&a, &child}},
       {Style::Kind::Property, Style::Kind::Property, Style::Kind::Recipe},
       {1, 3}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Styles root = Styles::root(k.pairs, initial);
    std::vector<Style::Kind> kinds;
    std::vector<std::int64_t> values;
    for (const Style& s : root.list) {
      kinds.push_back(s.kind());
      // Recipes have no level, so values can be shorter than kinds: two against three in the
      // second case.
      if (const Property* p = s.property()) values.push_back(*p->value.downcast<std::int64_t>());
    }
    EXPECT_EQ(kinds, k.kinds);
    EXPECT_EQ(values, k.levels);
  }
}

// The chains form a tree: ab and ac branch off at a, and abc extends ab. The trunk is the deepest
// link common to all, so ab and ac give a, while abc and ab give the shorter chain ab itself. One
// chain alone is its own trunk, and no pairs give no trunk.
TEST(StyleChain, TrunkIsWhatAllChainsShare) {
  const Styles l1 = levels({1}), l2 = levels({2}), l3 = levels({3});
  const StyleChain root;
  const StyleChain a = root.chain(l1);
  const StyleChain ab = a.chain(l2);
  const StyleChain ac = a.chain(l3);
  const StyleChain abc = ab.chain(l3);
  const Content c = Content::empty();
  using Pairs = std::vector<std::pair<const Content*, const StyleChain*>>;
  EXPECT_FALSE(StyleChain::trunk_from_pairs(Pairs{}).has_value());
  auto trunk = StyleChain::trunk_from_pairs(Pairs{{&c, &ab}, {&c, &ac}});
  ASSERT_TRUE(trunk.has_value());
  EXPECT_TRUE(trunk->same(a));
  trunk = StyleChain::trunk_from_pairs(Pairs{{&c, &abc}, {&c, &ab}});
  ASSERT_TRUE(trunk.has_value());
  EXPECT_TRUE(trunk->same(ab));
  trunk = StyleChain::trunk_from_pairs(Pairs{{&c, &abc}});
  EXPECT_TRUE(trunk->same(abc));
}

TEST(StyleChain, HashesFollowEntriesAndShape) {
  const Styles l1 = levels({1}), l2 = levels({2});
  const StyleChain root;
  const StyleChain a = root.chain(l1);
  const StyleChain b = a.chain(l2);
  const Styles both = levels({1, 2});
  const StyleChain flat = root.chain(both);
  EXPECT_NE(b.hash128(), flat.hash128()) << "the same entries in other links";
  // A second list with equal contents shows that the hash depends on the entries and not on which
  // list object holds them.
  const Styles l2again = levels({2});
  const StyleChain b2 = a.chain(l2again);
  EXPECT_EQ(b.hash128(), b2.hash128());
  EXPECT_NE(l1.hash128(), l2.hash128());
}

// A walk that called itself once per link could overflow the stack at this depth, so lookup,
// hashing, flattening and suffix are each run on the full chain.
TEST(StyleChain, AHundredThousandLinksAreWalkedWithoutRecursion) {
  constexpr std::size_t kDepth = 100'000;
  std::vector<Styles> lists(kDepth);
  std::vector<StyleChain> chains;
  // Each chain links to its parent inside this same vector. Growing it would move the parents and
  // leave those links dangling, so room for all of them, plus the empty root, is reserved first.
  chains.reserve(kDepth + 1);
  chains.emplace_back();
  for (std::size_t i = 0; i < kDepth; ++i) {
    lists[i].set(kSample, kLevel, Depth{1});
    chains.push_back(chains.back().chain(lists[i]));
  }
  const StyleChain& head = chains.back();
  EXPECT_EQ(head.get_cloned<Depth>(kSample, kLevel, Depth{}).v, kDepth);
  EXPECT_EQ(head.find(kSample, SampleElem::k_size), nullptr);
  EXPECT_NE(head.hash128(), chains[kDepth - 1].hash128());
  const Styles flat = head.to_map();
  EXPECT_EQ(flat.size(), kDepth);
  EXPECT_FALSE(flat.debug().empty());
  // There are kDepth + 1 links with the root. Dropping kDepth of them leaves the head and its
  // single entry.
  EXPECT_EQ(head.suffix(kDepth).size(), 1u);
}

}  // namespace
}  // namespace morvane::library
