// Item constructors and stretch requests where markup cannot reach them alone: a
// wrapper around a lone tag, the composition of an outer request, and where the parts of
// items live.

#include <gtest/gtest.h>

#include <cmath>
#include <memory_resource>
#include <optional>
#include <string>

#include "morvane/library/math/ir/item.hpp"

namespace morvane::library::math::ir {
namespace {

// Checks the item constructors, the arithmetic of stretch requests and the storage of parts
// directly on the data types, without resolving any content. All items are built with this one
// default style chain. The storage tests compare parts made inside a RegionScope with parts made
// outside one, and ask region_of, on_heap and holds_nothing_beyond where they ended up. In those
// tests the block resource is declared before the region, and the region before the items, so that
// destruction runs the other way round and no item outlives its storage.
const StyleChain kRoot;

TEST(MathItems, WrappersTakeTheEffectiveClassOfWhatTheyWrap) {
  // The base is a tag and the attachment a space, so the two possible sources of the class differ:
  // Special can only have come from the base.
  const MathItem tag_scripts =
      make_scripts(MathItem(TagItem{}), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   MathItem(SpaceItem{}), std::nullopt, kRoot);
  EXPECT_EQ(tag_scripts.effective_class(), MathClass::Special);
  const MathItem space_accent =
      make_accent(MathItem(SpaceItem{}), MathItem(SpaceItem{}), false, false, false, kRoot);
  EXPECT_EQ(space_accent.effective_class(), MathClass::Space);
  const MathItem spacing_line = make_line(MathItem(SpacingItem{}), true, kRoot, Span::detached());
  EXPECT_EQ(spacing_line.effective_class(), MathClass::Space);
  // A fenced item decides nothing itself: spacing reads its delimiters.
  const MathItem fenced =
      make_fenced(std::nullopt, std::nullopt, make_group({}, kRoot), true, kRoot, Span::detached());
  EXPECT_FALSE(fenced.component()->props.class_);
}

// The em part has no finite width at an infinite size. The expected 2pt shows that it is dropped
// rather than making the sum infinite.
TEST(MathItems, SpacingAtAnInfiniteSizeIsItsAbsolutePart) {
  const SpacingItem s{Abs::pt(2), Em(1), Abs::inf(), false};
  EXPECT_EQ(s.width(), Abs::pt(2));
}

// Covers three cases that must be told apart: no entry for the axis, an entry asking for 100% with
// no length, and 100% plus 1pt. Only the last counts as a request.
TEST(MathItems, RequestedSizeOfTheIdentityIsNone) {
  Stretch s;
  EXPECT_FALSE(s.resolve_requested(Axis::X));
  StretchInfo info;
  info.requested = Rel{Ratio{1.0}, Length{}};
  s.x = info;
  EXPECT_FALSE(s.resolve_requested(Axis::X));
  s.x->requested = Rel{Ratio{1.0}, Length{Abs::pt(1).to_raw(), 0}};
  ASSERT_TRUE(s.resolve_requested(Axis::X));
  EXPECT_EQ(s.resolve_requested(Axis::X)->abs.abs, Abs::pt(1).to_raw());
}

// The outer request applies to the result of the target: the ratio is 2.0 × 0.5 = 1.0, and the
// length 2.0 × 2pt + 1pt = 5pt. The result carries no outer request, so it cannot be applied
// twice.
TEST(MathItems, ResolveComposesTheOuterRequest) {
  Stretch s;
  StretchInfo info;
  info.target = RelAbs{Ratio{0.5}, Abs::pt(2)};
  info.outer = RelAbs{Ratio{2.0}, Abs::pt(1)};
  s.y = info;
  // No request was set for this axis, and resolving must not make one up.
  EXPECT_FALSE(Stretch::resolve(s, Axis::X));
  const auto y = Stretch::resolve(s, Axis::Y);
  ASSERT_TRUE(y);
  EXPECT_DOUBLE_EQ(y->target.rel.v, 1.0);
  EXPECT_EQ(y->target.abs, Abs::pt(5));
  EXPECT_FALSE(y->outer);
  // The other axis is untouched, and a measured base takes the outer request as is.
  s.y->base = Abs::pt(10);
  EXPECT_DOUBLE_EQ(Stretch::resolve(s, Axis::Y)->target.rel.v, 2.0);
  // A product that is not finite counts as zero.
  s.y->base.reset();
  // Infinity times 0.0 is not a number, and infinity times an infinite length is infinite; neither
  // may reach the resolved target.
  s.y->outer = RelAbs{Ratio{HUGE_VAL}, Abs::zero()};
  s.y->target = RelAbs{Ratio{0.0}, Abs::inf()};
  const auto inf = Stretch::resolve(s, Axis::Y);
  EXPECT_TRUE(std::isfinite(inf->target.abs.to_raw()));
}

// A plain glyph of class Normal with no stretch request, so nothing is allocated for stretching
// until a test calls `set()`. Texts of up to 15 bytes keep it free of owned storage too, which the
// region tests rely on.
MathItem glyph(const char* text) {
  return make_component(GlyphItem{utils::SharedString(text), GlyphStretch(), MidDelimiter::None,
                                  false, MathClass::Normal},
                        MathProperties{}, kRoot);
}

// No scope is open here, so both the stretch part and the fenced item have to fall back to the
// heap, where region_of reports null.
TEST(MathItems, PartsMadeOutsideARegionLiveOnTheHeap) {
  MathItem g = glyph("x");
  g.component()->glyph()->stretch.set().y = StretchInfo{};
  EXPECT_TRUE(g.component()->glyph()->stretch.get().y);
  EXPECT_TRUE(g.component()->glyph()->stretch.on_heap());
  ItemList items;
  items.push_back(std::move(g));
  const MathItem fenced =
      make_fenced(std::nullopt, std::nullopt, make_group(std::move(items), kRoot), true, kRoot,
                  Span::detached());
  EXPECT_EQ(parts::region_of(fenced), nullptr);
}

TEST(MathItems, PartsMadeInARegionLiveThereAndLayoutStretchesThere) {
  std::pmr::monotonic_buffer_resource blocks;
  parts::Region region(blocks);
  std::optional<MathItem> fenced;
  {
    // The scope makes the region current for the parts built inside this block only; `fenced` is
    // declared outside so that it can be examined after the scope has closed.
    const parts::RegionScope scope(region);
    ItemList items;
    items.push_back(glyph("x"));
    items.push_back(glyph("y"));
    fenced = make_fenced(glyph("("), glyph(")"), make_group(std::move(items), kRoot), true, kRoot,
                         Span::detached());
  }
  // Leaving the scope must restore the earlier state, here no region at all.
  EXPECT_EQ(parts::t_region, nullptr);
  EXPECT_EQ(parts::region_of(*fenced), &region);
  EXPECT_FALSE(region.owning);
  EXPECT_TRUE(parts::holds_nothing_beyond(*fenced, region));
  // A request layout adds later goes to the glyph's region, out of any scope.
  GlyphItem* open =
      std::get<Part<FencedItem>>(fenced->component()->kind)->open->component()->glyph();
  // No region is current any more, so the new part can only find its place through the glyph it
  // belongs to. Were it put on the heap, the last check would fail.
  open->stretch.set().y = StretchInfo{};
  EXPECT_FALSE(open->stretch.on_heap());
  EXPECT_TRUE(parts::holds_nothing_beyond(*fenced, region));
}

TEST(MathItems, ScriptsHoldOnlyTheAttachmentsThereInTheirRegion) {
  std::pmr::monotonic_buffer_resource blocks;
  parts::Region region(blocks);
  // Fills only the first and the last attachment, `t` and `br`, so a mix-up in the order of the
  // arguments would show in the checks below.
  const auto scripts = [](std::optional<MathItem> t, std::optional<MathItem> br) {
    return make_scripts(glyph("x"), std::move(t), std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::move(br), kRoot);
  };
  std::optional<MathItem> inside;
  {
    const parts::RegionScope scope(region);
    inside = scripts(glyph("2"), glyph("k"));
  }
  const auto& s = *std::get<Part<ScriptsItem>>(inside->component()->kind);
  // Pointers, because the attachments are members to be looked at in place, not copied.
  for (const auto* absent : {&s.b, &s.tl, &s.bl, &s.tr}) EXPECT_FALSE(*absent);
  ASSERT_TRUE(s.t && s.br);
  EXPECT_EQ(s.t->component()->glyph()->text.view(), "2");
  EXPECT_EQ(s.br->component()->glyph()->text.view(), "k");
  EXPECT_EQ(s.t.region(), &region);
  EXPECT_TRUE(parts::holds_nothing_beyond(*inside, region));
  // Made out of any region, an attachment lives on the heap and is found there.
  const MathItem outside = scripts(std::nullopt, glyph("k"));
  // The base glyph and the attachment are the same kind as before; only the missing scope differs.
  // A null region means the heap, and holds_nothing_beyond must then say no for a region that had
  // no part in it.
  EXPECT_EQ(std::get<Part<ScriptsItem>>(outside.component()->kind)->br.region(), nullptr);
  EXPECT_FALSE(parts::holds_nothing_beyond(outside, region));
}

TEST(MathItems, AnUnsetSpacingAmountIsNeitherZeroNorAnyAmount) {
  MathProperties p;
  EXPECT_FALSE(p.lspace);
  EXPECT_EQ(std::optional<Em>(p.rspace), std::nullopt);
  // Zero and a negative amount are real settings and must not read as unset. An amount that is not
  // a number is kept as 0, and still counts as set.
  const struct {
    Em set;
    double kept;
  } cases[] = {{Em(0), 0}, {Em(1.0 / 6.0), 1.0 / 6.0}, {Em(-2), -2}, {Em(NAN), 0}};
  for (const auto& c : cases) {
    p.lspace = c.set;
    ASSERT_TRUE(p.lspace);
    EXPECT_EQ(p.lspace->get(), c.kept);
    EXPECT_EQ(std::optional<Em>(p.lspace), Em(c.kept));
  }
  // Assigning none must clear the amount left by the last round of the loop.
  p.lspace = std::nullopt;
  EXPECT_FALSE(p.lspace.has_value());
}

TEST(MathItems, ValuesThatOwnWhatTheyReferToAreNotedAndFound) {
  // Builds a group of a plain glyph and the value under test inside a fresh region. The pair holds
  // whether the region was told of an owning value, and whether a search of the group finds
  // nothing outside the region. The two answers must be opposites: a value that owns something
  // without being noted would be missed by code that reads only the flag. Both are read while the
  // group is still alive.
  const auto made = [](auto&& make) {
    std::pmr::monotonic_buffer_resource blocks;
    parts::Region region(blocks);
    const parts::RegionScope scope(region);
    ItemList items;
    items.push_back(glyph("x"));
    items.push_back(make());
    const MathItem group = make_group(std::move(items), kRoot);
    return std::pair{region.owning, parts::holds_nothing_beyond(group, region)};
  };
  // A text of up to 15 bytes is kept inline; a longer one and a tag own what they hold.
  EXPECT_EQ(made([] { return glyph("abcdefghijklmno"); }), std::pair(false, true));
  EXPECT_EQ(made([] { return glyph("abcdefghijklmnop"); }), std::pair(true, false));
  EXPECT_EQ(made([] {
              return make_component(NumberKind{utils::SharedString("1234567890.1234567")},
                                    MathProperties{}, kRoot);
            }),
            std::pair(true, false));
  EXPECT_EQ(made([] { return MathItem(TagItem{}); }), std::pair(true, false));
}

// The texts of a list's glyphs, a space as "_".
std::string texts(const ItemList& items) {
  std::string out;
  for (const MathItem& i : items) {
    const Component* c = i.component();
    // Every component in the list must be a glyph, since std::get throws on any other kind. A
    // moved-from item shows as "_" when it has become a space.
    out += c != nullptr ? std::string(std::get<GlyphItem>(c->kind).text.view()) : std::string("_");
  }
  return out;
}

TEST(MathItems, AnItemListGrowsInsertsAndErasesKeepingEachItemOnce) {
  std::pmr::monotonic_buffer_resource blocks;
  parts::Region region(blocks);
  // Runs the same steps on the heap and in a region, as growing may work differently in each.
  for (parts::Region* where : {static_cast<parts::Region*>(nullptr), &region}) {
    std::optional<parts::RegionScope> scope;
    if (where != nullptr) scope.emplace(*where);
    ItemList items;
    EXPECT_EQ(items.region(), where);
    // Past every doubling of its room, and past a room given ahead.
    for (const char* t : {"a", "b", "c", "d", "e"}) items.push_back(glyph(t));
    items.reserve(7);
    items.insert(items.begin() + 1, MathItem(SpaceItem{}));
    items.insert(items.end(), glyph("f"));
    // The five letters with a space put in at index 1 and "f" at the end. Erasing index 3 then
    // removes "c", and erasing the last one removes "f", which leaves "a_bde".
    EXPECT_EQ(texts(items), "a_bcdef");
    items.erase(items.begin() + 3);
    items.erase(items.end() - 1);
    EXPECT_EQ(texts(items), "a_bde");
    // An item of the list's own pushed onto it when full moves once, leaving a space.
    while (items.size() < items.capacity()) items.push_back(glyph("g"));
    const std::size_t before = items.size();
    // The argument refers into the storage that this push has to replace, so the item must be
    // taken out before the old room is given up.
    items.push_back(std::move(items[0]));
    ASSERT_EQ(items.size(), before + 1);
    EXPECT_EQ(texts(items).front(), '_');
    EXPECT_EQ(texts(items).back(), 'a');
    ItemList moved = std::move(items);
    // A moved-from list must read as empty, and the new one keeps both the items and the region
    // they live in.
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(moved.size(), before + 1);
    EXPECT_EQ(moved.region(), where);
  }
}

}  // namespace
}  // namespace morvane::library::math::ir
