// Item constructors and stretch requests where markup cannot reach them alone: a
// wrapper around a lone tag, the composition of an outer request, and the blocks heap
// kinds are kept in.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "morvane/library/math/ir/item.hpp"

namespace morvane::library::math::ir {
namespace {

const StyleChain kRoot;

TEST(MathItems, WrappersTakeTheEffectiveClassOfWhatTheyWrap) {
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

TEST(MathItems, SpacingAtAnInfiniteSizeIsItsAbsolutePart) {
  const SpacingItem s{Abs::pt(2), Em(1), Abs::inf(), false};
  EXPECT_EQ(s.width(), Abs::pt(2));
}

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

TEST(MathItems, ResolveComposesTheOuterRequest) {
  Stretch s;
  StretchInfo info;
  info.target = RelAbs{Ratio{0.5}, Abs::pt(2)};
  info.outer = RelAbs{Ratio{2.0}, Abs::pt(1)};
  s.y = info;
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
  s.y->outer = RelAbs{Ratio{HUGE_VAL}, Abs::zero()};
  s.y->target = RelAbs{Ratio{0.0}, Abs::inf()};
  const auto inf = Stretch::resolve(s, Axis::Y);
  EXPECT_TRUE(std::isfinite(inf->target.abs.to_raw()));
}

TEST(MathItems, BlocksComeBackForTheirSizeAndCrossThreads) {
  // A block given back is the next one of its size class, and only of that class.
  void* a = block_pool::take(200);
  block_pool::give(a, 200);
  EXPECT_EQ(block_pool::take(193), a);
  void* b = block_pool::take(300);
  EXPECT_NE(b, a);
  block_pool::give(a, 200);
  block_pool::give(b, 300);
  // Sizes past the lists, and zero, go straight to the allocator and back.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1024},
                                 std::size_t{1025}, std::size_t{1} << 20}) {
    void* p = block_pool::take(size);
    ASSERT_NE(p, nullptr);
    block_pool::give(p, size);
  }
  // Items made on one thread and dropped on another, and more of them than a list keeps:
  // each thread's lists stay bounded and are freed when it ends.
  std::vector<std::unique_ptr<ScriptsItem>> made(2000);
  std::thread maker([&] {
    for (auto& s : made) {
      s = std::make_unique<ScriptsItem>(ScriptsItem{MathItem(SpaceItem{}), std::nullopt,
                                                    std::nullopt, std::nullopt, std::nullopt,
                                                    std::nullopt, std::nullopt});
    }
  });
  maker.join();
  std::thread dropper([&] { made.clear(); });
  dropper.join();
  EXPECT_TRUE(made.empty());
}

}  // namespace
}  // namespace morvane::library::math::ir
