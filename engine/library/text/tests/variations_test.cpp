/*
 * Checks font variation lists: normalizing and chaining them, and resolving a font's axes, the
 * wanted face variant and a text size into settings. Expected results are written by hand, except
 * in the inline and heap test, which works them out again with a plain vector.
 */
#include "morvane/library/text/variations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace morvane::library::text {
namespace {

// Reads exactly four characters, so `tag` may not be shorter. The default sits at the minimum,
// which makes it -12 for a -12 to 0 axis.
FontAxis axis(const char* tag, float lo, float hi) {
  FontAxis a;
  std::copy_n(tag, 4, a.tag.begin());
  a.min = lo;
  a.max = hi;
  a.def = lo;
  return a;
}

TEST(FontVariations, NormalizedKeepsTheLastPerTag) {
  const FontVariations v{{Tag::of("wght"), 300}, {Tag::of("opsz"), 12}, {Tag::of("wght"), 650}};
  EXPECT_TRUE(v.normalized() == (FontVariations{{Tag::of("opsz"), 12}, {Tag::of("wght"), 650}}));
  EXPECT_EQ(Tag::of("ab").text(), "ab  ");
  // The first letter takes the highest byte: w, g, h, t are 0x77, 0x67, 0x68, 0x74.
  EXPECT_EQ(Tag::of("wght").opentype(), 0x77676874u);
  // Chaining keeps repeats: three entries, two of them wght, plus one make four.
  EXPECT_TRUE(v.chain({{Tag::of("ital"), 1}}).size() == 4);
}

// The same answer on both sides of the inline limit: sorted by tag, the last given of
// each tag kept.
TEST(FontVariations, NormalizedAgreesInlineAndOnTheHeap) {
  const auto v = [](const char* t, float x) { return Variation{Tag::of(t), x}; };
  const std::vector<std::vector<Variation>> lists = {
      {v("wght", 1)},
      {v("wght", 1), v("wght", 2)},
      {v("wght", 1), v("opsz", 2), v("ital", 3)},
      {v("wght", 1), v("opsz", 2), v("wght", 3), v("opsz", 4)},
      {v("wdth", 1), v("wght", 2), v("ital", 3), v("opsz", 4)},
      {v("wdth", 1), v("wght", 2), v("ital", 3), v("opsz", 4), v("wght", 5)},
      {v("slnt", 1), v("wdth", 2), v("wght", 3), v("ital", 4), v("opsz", 5), v("slnt", 6)},
  };
  for (std::size_t i = 0; i < lists.size(); ++i) {
    FontVariations given;
    for (const auto& x : lists[i]) given.push(x);
    std::vector<Variation> expected;
    for (const auto& x : lists[i]) {
      // Erasing the earlier entry before appending leaves the last value: wght 1, opsz 2, wght 3,
      // opsz 4 shrinks to wght 3, opsz 4, which sorts to opsz 4, wght 3.
      auto at = std::find_if(expected.begin(), expected.end(),
                             [&](const Variation& e) { return e.tag == x.tag; });
      if (at != expected.end()) expected.erase(at);
      expected.push_back(x);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Variation& a, const Variation& b) { return a.tag < b.tag; });
    const FontVariations got = given.normalized();
    // Passing both ends compares the lengths too, so a leftover duplicate fails here.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin(), expected.end())) << i;
  }
}

TEST(FontVariations, Resolve) {
  const auto s = [](FontStyle st, std::uint16_t w = 400, std::uint16_t stretch = 1000) {
    return FaceVariant{st, FontWeight{w}, FontStretch{stretch}};
  };
  constexpr auto N = FontStyle::Normal, I = FontStyle::Italic, O = FontStyle::Oblique;
  struct Case {
    std::vector<FontAxis> axes;
    FaceVariant variant;
    double size_pt;
    FontVariations expected;
  };
  // Italic prefers ital and oblique prefers slnt, each falling back to the other. A slant goes to
  // the end farther from zero, -12 or 20 here, and a 0 to 0 axis sets nothing. Stretch counts
  // thousandths but wdth percent: 750 gives 75, while 500 would give 50 and is raised to the
  // minimum 62.5.
  const Case cases[] = {
      {{axis("ital", 0, 1), axis("slnt", -12, 0)}, s(I), 10, {{Tag::of("ital"), 1}}},
      {{axis("ital", 0, 1), axis("slnt", -12, 0)}, s(O), 10, {{Tag::of("slnt"), -12}}},
      {{axis("ital", 0, 1)}, s(O), 10, {{Tag::of("ital"), 1}}},
      {{axis("slnt", 0, 20)}, s(I), 10, {{Tag::of("slnt"), 20}}},
      {{axis("slnt", 0, 0)}, s(I), 10, {}},
      {{axis("ital", 0, 1), axis("slnt", -12, 0)}, s(N), 10, {}},
      {{axis("wdth", 62.5, 100)}, s(N, 400, 750), 10, {{Tag::of("wdth"), 75}}},
      {{axis("wdth", 62.5, 100)}, s(N, 400, 500), 10, {{Tag::of("wdth"), 62.5}}},
      {{axis("wght", 300, 700)}, s(N, 900), 10, {{Tag::of("wght"), 700}}},
      {{axis("opsz", 6, 72)}, s(N), 11, {{Tag::of("opsz"), 11}}},
      {{axis("opsz", 6, 72)}, s(N), 100, {{Tag::of("opsz"), 72}}},
      {{}, s(I, 700), 10, {}},
      {{axis("opsz", 6, 72), axis("wght", 100, 900), axis("ital", 0, 1)},
       s(I, 500),
       12,
       {{Tag::of("ital"), 1}, {Tag::of("wght"), 500}, {Tag::of("opsz"), 12}}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_TRUE(FontVariations::resolve(c.axes, c.variant, Abs::pt(c.size_pt)) == c.expected) << i;
  }
}

}  // namespace
}  // namespace morvane::library::text
