// The forge version cache: its text budget, gathered history entries, keys and the age of
// merge bases.

#include <gtest/gtest.h>

#include "mirror_fake_forge.hpp"
#include "quarnel/app/mirror_version_cache.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using quarnel::app::model::testing::entry;

namespace {

// The fields left out here keep their defaults; the keys tested below depend on these three at
// most.
MirrorCopy copy(std::string host, std::string project, std::string commit) {
  MirrorCopy m;
  m.host = std::move(host);
  m.project = std::move(project);
  m.commit = std::move(commit);
  return m;
}

// The budget of 10 bytes holds two four-byte texts but not three, so a third store pushes out the
// one stored longest ago.
TEST(ForgeVersionCache, TextsAreEvictedOldestStoredFirst) {
  ForgeVersionCache cache(10);
  cache.set_text("aaaa", "A");
  cache.set_text("bbbb", "B");
  cache.set_text("cccc", "C");  // 12 > 10: A goes
  EXPECT_EQ(cache.text_order(), (std::vector<std::string>{"B", "C"}));
  EXPECT_FALSE(cache.text("A"));
  cache.set_text("aaaa", "A");  // B goes
  EXPECT_EQ(cache.text_order(), (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(cache.text_bytes(), 8);
  // Storing a key again moves it last and counts the difference; reading moves nothing.
  cache.set_text("cc", "C");
  EXPECT_EQ(cache.text("A"), "aaaa");
  EXPECT_EQ(cache.text_order(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(cache.text_bytes(), 6);
  // Bytes, not characters: "ééé" is six bytes.
  cache.set_text("\u00E9\u00E9\u00E9", "E");
  EXPECT_EQ(cache.text_order(), (std::vector<std::string>{"C", "E"}));
  EXPECT_EQ(cache.text_bytes(), 8);
}

TEST(ForgeVersionCache, ATextOverTheBudgetStaysUntilTheNext) {
  ForgeVersionCache cache(4);
  // Evicting the text just stored would lose what the caller is about to read, so a single text
  // may exceed the budget until another store comes.
  cache.set_text("too long for it", "big");
  EXPECT_EQ(cache.text("big"), "too long for it");
  cache.set_text("x", "small");
  EXPECT_FALSE(cache.text("big"));
  EXPECT_EQ(cache.text_bytes(), 1);
}

TEST(ForgeVersionCache, HistoriesGatherEachEntryOnce) {
  ForgeVersionCache cache(100);
  const auto m = copy("github.com", "o/r", "c1");
  const auto file = ForgeVersionCache::key(m, {"a.md"});
  // The longer list repeats both of these entries, so the second store overlaps the first under
  // the same file key.
  const auto first = std::vector{entry("1111111aaaa", "one"), entry("2222222bbbb", "two")};
  auto longer = first;
  longer.push_back(entry("3333333cccc", "three"));
  cache.set_history(first, ForgeVersionCache::key(m, {"c1", "a.md", "", "100"}), file);
  cache.set_history(longer, ForgeVersionCache::key(m, {"c1", "a.md", "", "200"}), file);
  EXPECT_EQ(cache.history(ForgeVersionCache::key(m, {"c1", "a.md", "", "100"}))->size(), 2u);
  EXPECT_EQ(cache.history(ForgeVersionCache::key(m, {"c1", "a.md", "", "200"}))->size(), 3u);
  // An entry is found by the first seven characters of its id as well as by the whole id,
  // whichever list brought it in.
  EXPECT_EQ(cache.entry(file, "3333333")->summary, "three");
  EXPECT_EQ(cache.entry(file, "2222222bbbb")->summary, "two");
  EXPECT_FALSE(cache.entry(ForgeVersionCache::key(m, {"b.md"}), "1111111"));
  EXPECT_FALSE(cache.entry(file, "4"));
}

TEST(ForgeVersionCache, KeysShareWhatTheirPartsAgreeOn) {
  const auto a = copy("github.com", "o/r", "c1"), b = copy("github.com", "o/r", "c2");
  const auto other = copy("gitlab.com", "o/r", "c1");
  EXPECT_EQ(ForgeVersionCache::key(a, {"a.md"}), ForgeVersionCache::key(b, {"a.md"}));
  // The commit is no part of a key by itself: callers whose answer depends on it have to pass it
  // as a part, while file entries are shared between commits.
  EXPECT_NE(ForgeVersionCache::key(a, {a.commit}), ForgeVersionCache::key(b, {b.commit}));
  EXPECT_NE(ForgeVersionCache::key(a, {"a.md"}), ForgeVersionCache::key(other, {"a.md"}));
  // A hex escape takes in all hex digits that follow. The parts here begin with o, x and y, which
  // are not hex digits, so each escape ends after 1F.
  EXPECT_EQ(ForgeVersionCache::key(a, {"x", "y"}), "github.com\x1Fo/r\x1Fx\x1Fy");
  // The separator keeps "o" + "r/x" apart from "o/r" + "x".
  EXPECT_NE(ForgeVersionCache::key(copy("h", "o", "c"), {"r/x"}),
            ForgeVersionCache::key(copy("h", "o/r", "c"), {"x"}));
}

TEST(ForgeVersionCache, AMergeBaseLastsUnderTenMinutes) {
  WallTime now{};
  // The cache reads the time through a reference to now, so now must be declared first and outlive
  // it.
  ForgeVersionCache cache(100, [&] { return now; });
  cache.set_base("k", "abc");
  now += std::chrono::seconds(599);
  EXPECT_EQ(cache.base("k"), "abc");
  // At exactly 600 seconds the base is gone; at 599 it was still served. Storing it again starts a
  // new period.
  now += std::chrono::seconds(1);
  EXPECT_FALSE(cache.base("k"));
  cache.set_base("k", "def");
  EXPECT_EQ(cache.base("k"), "def");
}

}  // namespace
