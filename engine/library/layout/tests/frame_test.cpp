// Frames: dissolving and grouping, sharing the item list, moving, wrapping, hiding,
// hashing, deep nests, fragments and regions.

#include "morvane/library/layout/frame.hpp"

#include <gtest/gtest.h>

#include "morvane/library/foundations/label.hpp"

namespace morvane::library {
namespace {

const Size kSize{Abs::pt(100), Abs::pt(50)};

FrameItem tag(std::uint64_t n) {
  return FrameItem{TagItem{TagItem::Kind::Start, Location{{n, 0}}, {}}};
}
// The number becomes part of the item, so texts made with different numbers compare unequal and
// tests can tell them apart.
FrameItem text(std::uint64_t n) { return FrameItem{TextItem{nullptr, {n, 1}}}; }

// Item i sits at x = i pt, so its position shows later which item it was and how far it moved.
Frame with_items(FrameHardness hardness, int n) {
  Frame f = hardness == FrameHardness::Soft ? Frame::soft(kSize) : Frame::hard(kSize);
  for (int i = 0; i < n; ++i)
    f.push(Point{Abs::pt(i), Abs::zero()}, text(static_cast<std::uint64_t>(i)));
  return f;
}

bool first_is_group(const Frame& f) {
  // The item examined is the last one, which is the one push_frame has just added. An empty frame
  // gives false.
  return !f.is_empty() &&
         std::holds_alternative<FrameGroup>(f.items()[f.item_count() - 1].second.v);
}

TEST(Frame, PushFrameDissolvesSmallSoftChildren) {
  struct Case {
    FrameHardness child;
    int child_items;
    int parent_items;
    std::size_t want_count;
    bool group;
  };
  // A soft child is dissolved into a parent with one item when it has 5 items (1 + 5 = 6), but
  // with 6 it becomes a single group (1 + 1 = 2). An empty parent takes even 9 soft items
  // directly. A hard child becomes a group whatever its size, including when empty, while an empty
  // soft child adds nothing.
  const Case cases[] = {
      {FrameHardness::Soft, 5, 1, 6, false}, {FrameHardness::Soft, 6, 1, 2, true},
      {FrameHardness::Hard, 1, 1, 2, true},  {FrameHardness::Hard, 1, 0, 1, true},
      {FrameHardness::Soft, 9, 0, 9, false}, {FrameHardness::Soft, 0, 1, 1, false},
      {FrameHardness::Hard, 0, 1, 2, true},
  };
  for (const auto& c : cases) {
    Frame parent = with_items(FrameHardness::Soft, c.parent_items);
    parent.push_frame(Point{Abs::pt(3), Abs::pt(4)}, with_items(c.child, c.child_items));
    EXPECT_EQ(parent.item_count(), c.want_count) << c.child_items << " into " << c.parent_items;
    if (c.want_count > 0) {
      EXPECT_EQ(first_is_group(parent), c.group) << c.child_items << " into " << c.parent_items;
    }
    // Adding a child, dissolved or grouped, never resizes the parent.
    EXPECT_EQ(parent.size(), kSize);
  }
  // Dissolved items move by the position; the parent's baseline never changes.
  Frame parent = with_items(FrameHardness::Soft, 1);
  Frame child = with_items(FrameHardness::Soft, 1);
  child.set_baseline(Abs::pt(9));
  parent.push_frame(Point{Abs::pt(3), Abs::pt(4)}, child);
  EXPECT_EQ(parent.items()[1].first, (Point{Abs::pt(3), Abs::pt(4)}));
  EXPECT_FALSE(parent.baseline());
}

TEST(Frame, SharedListIsCopiedOnTheNextChange) {
  const Frame child = with_items(FrameHardness::Soft, 3);
  const Frame clone = child;
  Frame parent = Frame::soft(kSize);
  parent.push_frame(Point{}, child);
  // At the origin of an empty parent, a soft child needs no shifting, so its list is shared
  // instead of copied.
  EXPECT_TRUE(parent.shares_items_with(clone));
  const auto before = clone.hash128();
  parent.push(Point{}, tag(7));
  EXPECT_FALSE(parent.shares_items_with(clone));
  EXPECT_EQ(parent.item_count(), 4u);
  // The push had to give the parent its own copy first; otherwise the clone would have gained the
  // tag too.
  EXPECT_EQ(clone.item_count(), 3u);
  EXPECT_EQ(clone.hash128(), before);
  EXPECT_NE(parent.hash128(), before);
}

TEST(Frame, InliningASharedChildCopiesItsItemsIntoPlace) {
  // A cached layout keeps the child: inlining must leave its items where they were.
  const Frame child = with_items(FrameHardness::Soft, 2);
  const auto before = child.hash128();
  // The first round passes a frame that shares its list with `child`, the second one that owns its
  // list alone. Both must give the same result, although only the second may have its items moved
  // out.
  for (const bool shared : {true, false}) {
    Frame parent = with_items(FrameHardness::Soft, 2);
    Frame given = child;
    if (!shared) given = with_items(FrameHardness::Soft, 2);
    ASSERT_TRUE(parent.inline_frame(1, Point{Abs::pt(10), Abs::pt(20)}, std::move(given)));
    ASSERT_EQ(parent.item_count(), 4u);
    // Index 1 lies between the parent's two items. The child's items at x = 0 and 1 are shifted by
    // (10, 20) to x = 10 and 11, and the parent's second item, still at x = 1, ends up last.
    const Point want[] = {{Abs::pt(0), Abs::zero()},
                          {Abs::pt(10), Abs::pt(20)},
                          {Abs::pt(11), Abs::pt(20)},
                          {Abs::pt(1), Abs::zero()}};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(parent.items()[i].first, want[i]) << i;
    EXPECT_EQ(parent.items()[2].second, text(1));
  }
  EXPECT_EQ(child.items()[1].first, (Point{Abs::pt(1), Abs::zero()}));
  EXPECT_EQ(child.hash128(), before);
}

TEST(Frame, AReservedFrameKeepsItsOwnList) {
  const Frame child = with_items(FrameHardness::Soft, 2);
  Frame none = Frame::soft(kSize);
  // Reserving nothing must not create a list, so the frame can still share the child's.
  none.reserve(0);
  none.push_frame(Point{}, child);
  EXPECT_TRUE(none.shares_items_with(child));
  Frame reserved = Frame::soft(kSize);
  reserved.reserve(3);
  EXPECT_TRUE(reserved.is_empty());
  // Room was set aside, so the items are copied into the frame's own list. Equality and hash must
  // not depend on which of the two ways was taken.
  reserved.push_frame(Point{}, child);
  EXPECT_FALSE(reserved.shares_items_with(child));
  EXPECT_EQ(reserved, none);
  EXPECT_EQ(reserved.hash128(), none.hash128());
}

TEST(Frame, ResizeAndTranslate) {
  Frame f = with_items(FrameHardness::Soft, 1);
  f.set_baseline(Abs::pt(10));
  const Point offset = f.resize(Size{Abs::pt(120), Abs::pt(80)},
                                {ResolvedAlignment::End, ResolvedAlignment::Center});
  // The frame grows by 20 pt and 30 pt. End puts all of the extra width before the content and
  // Center half of the extra height, hence (20, 15). The baseline moves along from 10 to 25.
  EXPECT_EQ(offset, (Point{Abs::pt(20), Abs::pt(15)}));
  EXPECT_EQ(f.size(), (Size{Abs::pt(120), Abs::pt(80)}));
  EXPECT_EQ(f.items()[0].first, (Point{Abs::pt(20), Abs::pt(15)}));
  EXPECT_EQ(f.baseline(), Abs::pt(25));

  (void)f.hash128();
  EXPECT_TRUE(f.has_cached_hash());
  // A resize to the same size and a move by zero change nothing, so they must keep the cached
  // hash; a real move has to drop it.
  EXPECT_EQ(f.resize(f.size(), {ResolvedAlignment::End, ResolvedAlignment::End}), Point{});
  f.translate(Point{});
  EXPECT_TRUE(f.has_cached_hash());
  f.translate_visual(Point{Abs::pt(1), Abs::zero()});
  EXPECT_FALSE(f.has_cached_hash());
  EXPECT_EQ(f.baseline(), Abs::pt(25));  // a visual move keeps the baseline
  f.translate(Point{Abs::zero(), Abs::pt(1)});
  EXPECT_EQ(f.baseline(), Abs::pt(26));
}

TEST(Frame, WrappingIntoAGroup) {
  Frame empty = Frame::soft(kSize);
  // On an empty frame, clipping, transforming and setting a parent leave no group behind. A label
  // does create one, since it would be lost otherwise.
  empty.clip(Curve::rect(kSize));
  empty.transform(Transform{Ratio{2}, Ratio{0}, Ratio{0}, Ratio{2}, Abs::zero(), Abs::zero()});
  empty.set_parent(GroupParent{});
  EXPECT_TRUE(empty.is_empty());
  empty.label(LabelValue{utils::PicoStr::intern("fig")});
  ASSERT_EQ(empty.item_count(), 1u);
  const auto& g = std::get<FrameGroup>(empty.items()[0].second.v);
  EXPECT_TRUE(g.frame.is_empty());
  EXPECT_TRUE(g.label.has_value());

  Frame f = with_items(FrameHardness::Hard, 2);
  f.set_baseline(Abs::pt(4));
  f.clip(Curve::rect(kSize));
  ASSERT_EQ(f.item_count(), 1u);
  // The new outer frame is soft and keeps the baseline, while the original hardness moves into the
  // group together with the items.
  EXPECT_EQ(f.hardness(), FrameHardness::Soft);
  EXPECT_EQ(f.baseline(), Abs::pt(4));
  const auto& inner = std::get<FrameGroup>(f.items()[0].second.v);
  EXPECT_EQ(inner.frame.item_count(), 2u);
  EXPECT_EQ(inner.frame.hardness(), FrameHardness::Hard);
  EXPECT_TRUE(inner.clip.has_value());
}

TEST(Frame, HideKeepsOnlyTags) {
  // Both children are hard, so they stay groups instead of dissolving into f.
  Frame inner = Frame::hard(kSize);
  inner.push(Point{}, text(1));
  inner.push(Point{}, tag(2));
  Frame tagless = Frame::hard(kSize);
  tagless.push(Point{}, text(3));
  Frame f = Frame::soft(kSize);
  f.push(Point{}, text(4));
  f.push_frame(Point{}, inner);
  f.push_frame(Point{}, tagless);
  const Frame before = f;
  f.hide();
  // The loose text goes, and so does the group that held only text. The other group stays for the
  // sake of its tag, without its text.
  ASSERT_EQ(f.item_count(), 1u);
  const auto& g = std::get<FrameGroup>(f.items()[0].second.v);
  ASSERT_EQ(g.frame.item_count(), 1u);
  EXPECT_TRUE(std::holds_alternative<TagItem>(g.frame.items()[0].second.v));
  EXPECT_EQ(inner.item_count(), 2u);  // the shared inner list is untouched
  EXPECT_EQ(before.item_count(), 3u);
}

TEST(Frame, HashesFollowContent) {
  // The two frames are built separately, so equality has to come from the content and not from a
  // shared list.
  const Frame a = with_items(FrameHardness::Soft, 2), b = with_items(FrameHardness::Soft, 2);
  EXPECT_EQ(a.hash128(), b.hash128());
  EXPECT_EQ(a, b);
  EXPECT_NE(a.hash128(), with_items(FrameHardness::Hard, 2).hash128());
  EXPECT_NE(a.hash128(), with_items(FrameHardness::Soft, 3).hash128());
  Frame c = b;
  c.set_baseline(Abs::pt(1));
  EXPECT_NE(a.hash128(), c.hash128());
  // Negative and positive zero compare equal, so frames that differ only in that sign must hash
  // alike.
  Frame zero = Frame::soft(Size{Abs::raw(-0.0), Abs::zero()}), plain = Frame::soft(Size{});
  EXPECT_EQ(zero.hash128(), plain.hash128());
}

TEST(Frame, DeepNestsHashHideAndDropWithoutRecursion) {
  Frame f = Frame::hard(kSize);
  f.push(Point{}, tag(1));
  // Each level is hard and therefore stays a group, which gives a nest 100000 deep. Walking it
  // with one call per level could exhaust the stack.
  for (int i = 0; i < 100000; ++i) {
    Frame parent = Frame::hard(kSize);
    parent.push_frame(Point{Abs::pt(1), Abs::zero()}, std::move(f));
    f = std::move(parent);
  }
  const auto h = f.hash128();
  EXPECT_NE(h, utils::Hash128{});
  EXPECT_EQ(f.hash128(), h);
  Frame copy = f;
  copy.hide();
  EXPECT_EQ(copy.item_count(), 1u);  // the tag at the bottom keeps every group
  f = Frame();                       // drops the whole nest
  EXPECT_TRUE(f.is_empty());
}

TEST(Frame, InsertBeyondTheEndIsAnInternalFault) {
  Frame f = with_items(FrameHardness::Soft, 1);
  // An index equal to the item count is valid and appends. Index 5 is past the two items then
  // present, so that call fails and adds nothing.
  EXPECT_TRUE(f.insert(1, Point{}, tag(1)));
  EXPECT_FALSE(f.insert(5, Point{}, tag(1)));
  EXPECT_EQ(f.item_count(), 2u);
  f.prepend(Point{}, tag(9));
  EXPECT_TRUE(std::holds_alternative<TagItem>(f.items()[0].second.v));
  // make reports a size that is not finite as a failure. soft has no way to fail and falls back to
  // zero on both axes, even though the height here was finite.
  EXPECT_FALSE(Frame::make(Size{Abs::inf(), Abs::zero()}, FrameHardness::Soft));
  EXPECT_EQ(Frame::soft(Size{Abs::inf(), Abs::pt(1)}).size(), (Size{Abs::zero(), Abs::zero()}));
}

TEST(Frame, FragmentsAndPoints) {
  EXPECT_TRUE(Fragment::frame(Frame::soft(kSize)).into_frame());
  // Conversion to a single frame fails for two frames instead of picking one.
  auto two = Fragment{{Frame(), Frame()}}.into_frame();
  ASSERT_FALSE(two);
  EXPECT_NE(two.error().message().view().find("expected exactly one frame"),
            std::string_view::npos);
  const Transform t{Ratio{HUGE_VAL}, Ratio{0}, Ratio{0.5}, Ratio{1}, Abs::pt(1), Abs::pt(2)};
  // The infinite factor times 2 pt counts as zero, so x is 0 + 0.5 * 4 + 1 = 3 and y is 0 + 4 + 2
  // = 6.
  EXPECT_EQ(transform(Point{Abs::pt(2), Abs::pt(4)}, t), (Point{Abs::pt(3), Abs::pt(6)}));
  // The maximum is taken per coordinate, so the result need not be either of the inputs.
  EXPECT_EQ(max(Point{Abs::pt(1), Abs::pt(5)}, Point{Abs::pt(2), Abs::pt(3)}),
            (Point{Abs::pt(2), Abs::pt(5)}));
}

TEST(Regions, IterationAndFullness) {
  Regions plain{Size{Abs::pt(10), Abs::pt(20)}, {}, Abs::pt(20), {}, std::nullopt};
  auto it = plain.iter();
  EXPECT_EQ(it.next(), plain.size);
  // With no later heights and no repeating last one, the iterator ends after the first size and
  // stays ended when asked again.
  EXPECT_EQ(it.next(), std::nullopt);
  EXPECT_EQ(it.next(), std::nullopt);
  EXPECT_FALSE(plain.may_progress());

  const Abs later[] = {Abs::pt(30)};
  // The heights run from the current one to the listed 30 pt and then repeat 40 pt without end;
  // the width stays at 10 pt.
  Regions endless{Size{Abs::pt(10), Abs::raw(0.00005)}, {}, Abs::pt(20), later, Abs::pt(40)};
  auto e = endless.iter();
  EXPECT_EQ(e.next(), endless.size);
  EXPECT_EQ(e.next(), (Size{Abs::pt(10), Abs::pt(30)}));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(e.next(), (Size{Abs::pt(10), Abs::pt(40)}));
  // A remaining height of 0.00005 still counts as full and 0.0002 does not, so the tolerance lies
  // between them.
  EXPECT_TRUE(endless.is_full());
  endless.size.y = Abs::raw(0.0002);
  EXPECT_FALSE(endless.is_full());
  // The current height already equals the repeating one, so moving on would gain nothing. At 39 pt
  // the next region is different, and progress is possible.
  Regions last{Size{Abs::pt(10), Abs::pt(40)}, {}, Abs::pt(40), {}, Abs::pt(40)};
  EXPECT_FALSE(last.may_progress());
  last.size.y = Abs::pt(39);
  EXPECT_TRUE(last.may_progress());
}

}  // namespace
}  // namespace morvane::library
