/*
 * Pins how a face is described: family name, style, weight, stretch, flags, axes and character
 * coverage. The first tests feed small inputs straight to the helpers for names, coverage,
 * ignorable characters and override rows. The later ones parse crafted font files and compare the
 * description that comes out, and the last covers the mapping of numbers to stretch and weight
 * values.
 */
#include "morvane/library/text/info.hpp"

#include <gtest/gtest.h>

#include "test_fonts.hpp"

namespace morvane::library::text {
namespace {

using testing::crafted_info;

// A style word goes only if a separator stands before it, so "Bold" stays whole while "-Bold" ends
// up empty. Cutting repeats from the end: "Open Sans Condensed Bold" loses two words.
TEST(TrimStyleSuffixes, CutsStyleWordsAfterASeparator) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  .SF Pro Text Bold  ", "SF Pro Text"},
      {"Bold", "Bold"},
      {"-Bold", ""},
      {"Goth", "Goth"},
      {"Noto Sans ExtraBold", "Noto Sans"},
      {"Arial Black", "Arial"},
      {"Open Sans Condensed Bold", "Open Sans"},
      {"Foo SemiBold", "Foo"},
      {"Foo Regular Italic", "Foo"},
      {"Foo_Light", "Foo"},
      {"Inter Variable", "Inter"},
      {"Latin Modern Roman", "Latin Modern Roman"},
      {"\xE2\x80\x83"
       "Foo Bold"
       "\xE2\x80\x83",
       "Foo"},  // em spaces are white space too
      {"...Foo", "Foo"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_style_suffixes(c.in), c.out) << c.in;
}

TEST(Coverage, GapsAndRuns) {
  struct Case {
    std::vector<std::uint32_t> in;
    std::vector<std::uint32_t> runs;
  };
  // Runs alternate between a gap and a count of covered code points, gap first. {5, 3, 4, 4, 10}
  // is sorted and its repeat dropped: skip 3, cover 3 to 5, skip 6 to 9, cover 10. A set starting
  // at 0 needs a leading gap of 0.
  const Case cases[] = {
      {{}, {}},
      {{0}, {0, 1}},
      {{5, 3, 4, 4, 10}, {3, 3, 4, 1}},
      {{0x41, 0x42, 0x61}, {0x41, 2, 0x1E, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(Coverage::from_vec(c.in).runs(), c.runs);
  const Coverage cov = Coverage::from_vec({5, 3, 4, 4, 10});
  for (std::uint32_t c : {3u, 4u, 5u, 10u}) EXPECT_TRUE(cov.contains(c)) << c;
  for (std::uint32_t c : {0u, 2u, 6u, 9u, 11u, 0x10FFFFu}) EXPECT_FALSE(cov.contains(c)) << c;
  EXPECT_FALSE(Coverage::from_vec({}).contains(0));
}

TEST(DefaultIgnorable, TheSeventeenRanges) {
  for (char32_t c :
       {U'\u200D', U'\uFE0F', U'\U000E0001', U'\u00AD', U'\u200B', U'\U000E0FFF', U'\U0001D17A'})
    EXPECT_TRUE(is_default_ignorable(c)) << static_cast<std::uint32_t>(c);
  for (char32_t c : {U' ', U'\u00A0', U'A', U'\u2070', U'\U000E1000', U'\U0001D17B', U'\uFFF9'})
    EXPECT_FALSE(is_default_ignorable(c)) << static_cast<std::uint32_t>(c);
}

TEST(FaceOverrides, AllRowsAndExactMatch) {
  EXPECT_EQ(face_override_count(), 131u);
  const FaceOverride* row = find_face_override("LMMonoLtCond10-Oblique");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->family);
  EXPECT_EQ(row->weight, 300);
  EXPECT_EQ(row->stretch, 666);
  EXPECT_EQ(row->style, FontStyle::Oblique);
  // Differs from the next lookup in letter case alone, so the match must be case-sensitive.
  EXPECT_EQ(find_face_override("lmroman5-regular"), nullptr);
  ASSERT_NE(find_face_override("LMRoman5-Regular"), nullptr);
  EXPECT_EQ(find_face_override("LMRoman5-Regular")->family, "Latin Modern Roman 5");
}

TEST(FontInfo, FromCraftedFaces) {
  struct Case {
    const char* file;
    const char* family;
    FontStyle style;
    std::uint16_t weight;
    std::uint16_t stretch;
    std::uint8_t flags;
  };
  constexpr auto N = FontStyle::Normal, I = FontStyle::Italic, O = FontStyle::Oblique;
  // Stretch counts in thousandths of normal width. Width classes 0 and 10 lie outside 1 to 9 and
  // give 1000, and weight 950 is cut to 900. Only PANOSE family 2 with a serif style of 2 to 10
  // sets the serif flag.
  const Case cases[] = {
      {"style-words.ttf", "SF Pro Text", N, 400, 1000, 0},
      {"newcm-book.ttf", "New Computer Modern", I, 450, 1000, 0},  // style still from the face
      {"full-italic.ttf", "Clue", I, 400, 1000, 0},
      {"full-slanted.ttf", "Clue", O, 400, 1000, 0},
      {"full-italic-oblique.ttf", "Clue", I, 400, 1000, 0},
      {"bit-italic.ttf", "Bits", I, 400, 1000, 0},
      {"bit-oblique-v4.ttf", "Bits", O, 400, 1000, 0},
      {"bit-oblique-v3.ttf", "Bits", N, 400, 1000, 0},
      {"no-os2.ttf", "NoOS2", O, 400, 1000, 0},
      {"no-os2-no-post.ttf", "NoTables", N, 400, 1000, 0},
      {"width-0.ttf", "Wide", N, 400, 1000, 0},
      {"width-10.ttf", "Wide", N, 400, 1000, 0},
      {"width-3-weight-950.ttf", "Wide", N, 900, 750, 0},
      {"panose-2-2.ttf", "Serif", N, 400, 1000, FaceFlags::kSerif},
      {"panose-2-10.ttf", "Serif", N, 400, 1000, FaceFlags::kSerif},
      {"panose-2-11.ttf", "Serif", N, 400, 1000, 0},
      {"panose-2-1.ttf", "Serif", N, 400, 1000, 0},
      {"panose-3-5.ttf", "Serif", N, 400, 1000, 0},
      {"mono-serif.ttf", "Mono Serif", N, 400, 1000, FaceFlags::kSerif | FaceFlags::kMonospace},
      {"two-wght.ttf", "Axes", N, 400, 1000, FaceFlags::kVariable},
      {"math-52.ttf", "Mathy", N, 400, 1000, FaceFlags::kMath},
      {"mac-roman.ttf", "Caf\xC3\xA9 \xE2\x82\xAC", N, 400, 1000, 0},
  };
  for (const auto& c : cases) {
    std::string keep;
    auto info = crafted_info(c.file, keep);
    ASSERT_TRUE(info) << c.file;
    EXPECT_EQ(info->family, c.family) << c.file;
    EXPECT_EQ(info->variant.style, c.style) << c.file;
    EXPECT_EQ(info->variant.weight.value, c.weight) << c.file;
    EXPECT_EQ(info->variant.stretch.value, c.stretch) << c.file;
    EXPECT_EQ(info->flags.bits, c.flags) << c.file;
    // Adding up the runs gives U+0020, then 0x21 + 0x20 = U+0041, then 0x42 + 0x36 = U+0078:
    // space, A and x.
    EXPECT_EQ(info->coverage.runs(), (std::vector<std::uint32_t>{0x20, 1, 0x20, 1, 0x36, 1}))
        << c.file;
  }
}

TEST(FontInfo, AxesInTableOrderWidenedToTheirDefault) {
  std::string keep;
  auto info = crafted_info("two-wght.ttf", keep);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->axes.size(), 3u);
  // The result holds pointers into info->axes, so that vector must stay alive and unmoved while s
  // is used.
  const StandardAxes s = StandardAxes::parse(info->axes);
  ASSERT_NE(s.wght, nullptr);
  EXPECT_EQ(s.wght, &info->axes[1]);  // the later wght axis
  EXPECT_EQ(s.wght->min, 300);
  EXPECT_EQ(s.wght->max, 700);
  EXPECT_FALSE(s.ital || s.slnt || s.wdth || s.opsz);  // WGHT is no standard axis

  auto reversed = crafted_info("axis-reversed.ttf", keep);
  ASSERT_TRUE(reversed);
  ASSERT_EQ(reversed->axes.size(), 1u);
  EXPECT_EQ(reversed->axes[0].min, 400);  // min(500, default 400)
  EXPECT_EQ(reversed->axes[0].max, 400);  // max(default 400, 300)
  EXPECT_TRUE(StandardAxes::parse({}).wght == nullptr);
}

TEST(FontInfo, NoFamilyNoInfo) {
  std::string data = testing::read_file(testing::crafted("plain.ttf"));
  // Rename every name record's id so that neither family nor PostScript name is found.
  auto face = SfntFace::parse(data, 0);
  ASSERT_TRUE(face);
  auto name = face->table(make_tag('n', 'a', 'm', 'e'));
  ASSERT_TRUE(name);
  // The table view points into data itself, so the difference is the table's offset in the file,
  // and bytes changed there are what the next parse reads.
  const std::size_t at = static_cast<std::size_t>(name->data() - data.data());
  const ByteReader r{*name};
  // Records start 6 bytes into the table, take 12 bytes each and hold the name id at byte 6. A
  // high byte of 0x7F turns id 1 into 0x7F01, which no lookup of a small id matches. The count at
  // byte 2 lies before the first write.
  for (std::size_t i = 0; i < *r.u16(2); ++i) data[at + 6 + i * 12 + 6] = '\x7F';
  face = SfntFace::parse(data, 0);
  ASSERT_TRUE(face);
  EXPECT_FALSE(FontInfo::from_ttf(*face));
  EXPECT_FALSE(find_name(*face, 1));
}

TEST(FontStretch, RatiosAndWidthClasses) {
  // Ratios become thousandths held within 500 to 2000: 0.4 would be 400 and rises to 500.
  EXPECT_EQ(FontStretch::from_ratio(0.4).value, 500);
  EXPECT_EQ(FontStretch::from_ratio(3.0).value, 2000);
  EXPECT_EQ(FontStretch::from_ratio(0.75).value, 750);
  const std::uint16_t expected[] = {1000, 500, 625, 750, 875, 1000, 1125, 1250, 1500, 2000, 1000};
  for (std::uint16_t w = 0; w <= 10; ++w)
    EXPECT_EQ(FontStretch::from_width_class(w).value, expected[w]) << w;
  // Weights are limited to 100 to 900 but not rounded to hundreds, so 450 survives.
  EXPECT_EQ(FontWeight::from_number(950).value, 900);
  EXPECT_EQ(FontWeight::from_number(50).value, 100);
  EXPECT_EQ(FontWeight::from_number(450).value, 450);
}

}  // namespace
}  // namespace morvane::library::text
