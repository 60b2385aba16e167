#include "morvane/utils/slim_string.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "morvane/utils/split_vec.hpp"

namespace morvane::utils {
namespace {

static_assert(sizeof(SlimString) == 8);

TEST(SlimString, InlineUpToSevenBytesAndSharedBeyond) {
  for (const std::string& text : std::vector<std::string>{
           "", "a", "id", std::string("a\0b", 3), "seven77", "eight888", std::string(100, 'z')}) {
    SCOPED_TRACE(text);
    const SlimString s(text);
    EXPECT_EQ(s.view(), text);
    EXPECT_EQ(s.size(), text.size());
    EXPECT_EQ(s.empty(), text.empty());
    EXPECT_EQ(s.is_inline(), text.size() <= 7);
    SlimString copy = s;
    EXPECT_EQ(copy.shares_buffer_with(s), !s.is_inline());
    EXPECT_EQ(copy, s);
    SlimString moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from string is empty
    EXPECT_EQ(moved, text);
    moved = SlimString("other text");
    EXPECT_EQ(moved, "other text");
    moved = s;
    moved = moved;
    EXPECT_EQ(moved.view(), text);
  }
  EXPECT_NE(SlimString("abc"), SlimString("abd"));
  EXPECT_NE(SlimString("eight888"), SlimString("eight889"));
  EXPECT_LT(SlimString("a"), SlimString("b"));
}

// Items that count their lives, so that every one built is released once.
struct Counted {
  static inline int live = 0;
  std::string text;
  explicit Counted(std::string t) : text(std::move(t)) { ++live; }
  Counted(const Counted& o) : text(o.text) { ++live; }
  Counted(Counted&& o) noexcept : text(std::move(o.text)) { ++live; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() { --live; }
  friend bool operator==(const Counted&, const Counted&) = default;
};

// The inline part and the heap part behave as one vector at every size around the split.
TEST(SplitVec, OneVectorAcrossTheSplit) {
  for (const std::size_t n : {0, 1, 2, 3, 4, 9, 40}) {
    SCOPED_TRACE(n);
    {
      SplitVec<Counted, 2> v;
      if (n % 2 == 1) v.reserve(n);
      for (std::size_t i = 0; i < n; ++i) v.emplace_back(std::to_string(i));
      ASSERT_EQ(v.size(), n);
      for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(v.begin()[static_cast<long>(i)].text, std::to_string(i));
      // Growing with an item of its own as the source.
      if (n > 0) {
        v.emplace_back(v.back());
        EXPECT_EQ(v.back().text, std::to_string(n - 1));
        v.pop_back();
      }
      const SplitVec<Counted, 2> copy = v;
      EXPECT_EQ(copy, v);
      // Erasing the first shifts every later item across the split.
      if (n > 0) {
        v.erase(v.begin());
        std::size_t expected = n;
        for (auto it = v.end(); it != v.begin();)
          EXPECT_EQ((--it)->text, std::to_string(--expected));
        EXPECT_EQ(expected, 1u);
      }
      SplitVec<Counted, 2> moved = std::move(v);
      EXPECT_TRUE(v.empty());  // NOLINT: a moved-from vector is empty
      EXPECT_EQ(moved.size(), n == 0 ? 0 : n - 1);
      moved = copy;
      EXPECT_EQ(moved, copy);
    }
    EXPECT_EQ(Counted::live, 0);
  }
}

}  // namespace
}  // namespace morvane::utils
