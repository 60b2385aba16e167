/*
 * Checks the sizing and lifetime rules of the arenas: chunk capacities, no allocation before first
 * use, stable addresses and destruction in reverse order. Counted objects write their ids through
 * a shared static pointer when destroyed, so the second test can read the drop order once its
 * inner scope has ended the arena.
 */
#include "morvane/library/arena.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace morvane::library {
namespace {

struct Counted {
  // Must point to a live vector before a Counted is destroyed, as the destructor writes through it
  // unchecked.
  static inline std::vector<int>* log = nullptr;
  int id;
  explicit Counted(int i) : id(i) {}
  ~Counted() { log->push_back(id); }
};

TEST(Arenas, StartWithTheirFirstChunksAndAnEmptyBumpRegion) {
  Arenas a;
  EXPECT_EQ(a.content.first_chunk_capacity(), 42u);
  EXPECT_EQ(a.styles.first_chunk_capacity(), 64u);
  EXPECT_EQ(a.content.size(), 0u);
  EXPECT_EQ(a.content.capacity(), 0u);  // nothing is taken before the first use
  EXPECT_EQ(a.bump.upstream_resource(), std::pmr::get_default_resource());
  a.content.alloc();
  EXPECT_EQ(a.content.capacity(), 42u);
  // Declared after the arenas so that it is destroyed first, while the bump region its memory
  // comes from still exists.
  std::pmr::vector<int> scratch(&a.bump);
  scratch.assign(100, 7);
  EXPECT_EQ(scratch[99], 7);
  // Arenas for a few children start smaller.
  Arenas small(4, 2);
  EXPECT_EQ(small.content.first_chunk_capacity(), 4u);
  EXPECT_EQ(small.styles.first_chunk_capacity(), 2u);
}

TEST(Arenas, ObjectsStayInPlaceAndAreDroppedTogetherLatestFirst) {
  std::vector<int> dropped;
  Counted::log = &dropped;
  {
    TypedArena<Counted> arena(2);
    std::vector<Counted*> made;
    for (int i = 0; i < 7; ++i) made.push_back(&arena.alloc(i));
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(made[static_cast<std::size_t>(i)]->id, i);  // growing moved nothing
    EXPECT_EQ(arena.size(), 7u);
    // Chunks double from 2. The first two hold 6 objects, so the seventh opens a chunk of 8.
    EXPECT_EQ(arena.capacity(), 2u + 4u + 8u);
    EXPECT_TRUE(dropped.empty());
  }
  EXPECT_EQ(dropped, (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
}

}  // namespace
}  // namespace morvane::library
