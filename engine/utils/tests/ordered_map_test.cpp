#include "morvane/utils/ordered_map.hpp"

#include "morvane/utils/slim_string.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using morvane::utils::OrderedMap;
using morvane::utils::StringHash;
using Map = OrderedMap<std::string, int, StringHash>;

std::string key(int i) { return "k" + std::to_string(i); }

// Entries allocated from the first, or the first two kept in the map.
template <class M>
class OrderedMaps : public testing::Test {};
using Kinds = testing::Types<Map, OrderedMap<std::string, int, StringHash, 2>,
                             OrderedMap<morvane::utils::SlimString, int, StringHash, 2>>;
TYPED_TEST_SUITE(OrderedMaps, Kinds);

// Small maps are searched in place and large ones through their index; every size on
// both sides of each change must find, replace, remove and keep the order alike.
TYPED_TEST(OrderedMaps, BehaveAlikeAtEverySize) {
  for (const int n : {0, 1, 2, 3, 7, 8, 9, 10, 17, 100}) {
    SCOPED_TRACE(n);
    TypeParam m;
    for (int i = 0; i < n; ++i) EXPECT_FALSE(m.insert(key(i), i).has_value());
    ASSERT_EQ(m.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const int* v = m.get(std::string_view(key(i)));
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(*v, i);
    }
    EXPECT_EQ(m.get(std::string_view("absent")), nullptr);
    // Replacing keeps the position; `put` returns the stored value.
    if (n > 0) {
      EXPECT_EQ(m.insert(key(0), -1), std::optional<int>(0));
      EXPECT_EQ(&m.put(key(0), 0), m.get(key(0)));
      EXPECT_EQ(m.begin()->first, key(0));
    }
    // Removing every other entry keeps the rest findable and in order.
    for (int i = 0; i < n; i += 2) EXPECT_EQ(m.remove(key(i)), std::optional<int>(i));
    EXPECT_EQ(m.remove(key(0)), std::nullopt);
    int expected = 1;
    for (const auto& [k, v] : m) {
      EXPECT_EQ(k, key(expected));
      EXPECT_EQ(v, expected);
      EXPECT_EQ(*m.get(k), expected);
      expected += 2;
    }
    EXPECT_EQ(m.size(), static_cast<std::size_t>(n / 2));
    // Inserting after removals appends and is found.
    m.put("new", 7);
    EXPECT_EQ(*m.get(std::string_view("new")), 7);
    EXPECT_EQ((m.end() - 1)->first, "new");
    // Taking the entries empties the map, which then fills again.
    EXPECT_EQ(m.take_entries().size(), static_cast<std::size_t>(n / 2 + 1));
    EXPECT_EQ(m.get(std::string_view("new")), nullptr);
    for (int i = 0; i < n; ++i) m.insert(key(i), i);
    if (n > 0) {
      EXPECT_EQ(*m.get(key(n - 1)), n - 1);
    }
    // A copy and a moved map hold the same entries in the same order.
    const TypeParam copy = m;
    EXPECT_EQ(copy, m);
    // Each copy searches its own index: what the original gains later is not in it.
    TypeParam assigned;
    assigned = copy;
    m.put("later", 1);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(*copy.get(key(i)), i);
      EXPECT_EQ(*assigned.get(key(i)), i);
    }
    EXPECT_EQ(copy.get(std::string_view("later")), nullptr);
    EXPECT_EQ(assigned.get(std::string_view("later")), nullptr);
    EXPECT_EQ(m.remove("later"), std::optional<int>(1));
    TypeParam moved = std::move(m);
    EXPECT_EQ(moved, copy);
  }
}

TEST(OrderedMap, EqualityFollowsOrderNotIndex) {
  Map small, large;
  for (int i = 0; i < 20; ++i) large.insert(key(i), i);
  for (int i = 2; i < 20; ++i) large.remove(key(i));
  small.insert(key(0), 0);
  small.insert(key(1), 1);
  EXPECT_EQ(small, large);
  small.remove(key(0));
  small.insert(key(0), 0);
  EXPECT_FALSE(small == large);
}

}  // namespace
