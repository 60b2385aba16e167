// Damaged and hostile font bytes: no face or the defaults, never a crash, bounded work.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "../fuzz/font_check.hpp"
#include "test_fonts.hpp"

namespace morvane::library::text {
namespace {

// Hands the string's bytes and length to the fuzzing check, so these tests and the fuzzer hold
// fonts to the same conditions.
bool check(const std::string& data) {
  return fuzz::check_font(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

TEST(BadFonts, HostileTables) {
  EXPECT_TRUE(
      Font::iter(Bytes::from(testing::read_file(testing::crafted("ttcf-many.ttc")))).empty());
  EXPECT_FALSE(
      Font::make(Bytes::from(testing::read_file(testing::crafted("name-past-end.ttf"))), 0));

  std::string keep;
  auto cmap = testing::crafted_info("cmap-past-end.ttf", keep);
  ASSERT_TRUE(cmap);
  // A damaged cmap doesn't cost the whole face: the info is still there, with empty coverage.
  EXPECT_TRUE(cmap->coverage.runs().empty());
  auto fvar = testing::crafted_info("fvar-past-end.ttf", keep);
  ASSERT_TRUE(fvar);
  ASSERT_EQ(fvar->axes.size(), 1u);  // reading stops at the first record that does not fit
  EXPECT_EQ(fvar->axes[0].max, 900);
  auto overlap = testing::crafted_info("cmap-overlap.ttf", keep);
  ASSERT_TRUE(overlap);
  EXPECT_EQ(overlap->coverage.runs(), (std::vector<std::uint32_t>{0, 1000}));
}

TEST(BadFonts, CutAndFlippedFonts) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(MORVANE_TEST_FONTS)) {
    if (e.path().extension() != "" && e.path().filename() != "stamp") files.push_back(e.path());
  }
  // These system fonts are optional; they join the set only where they are installed.
  for (const char* real : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf"}) {
    if (std::filesystem::exists(real)) files.emplace_back(real);
  }
  // Directory order is unspecified. With a fixed seed, sorting gives each file the same damage on
  // every run over the same set.
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 30u);
  std::mt19937 rng(65);
  for (const auto& f : files) {
    const std::string data = testing::read_file(f);
    // A cut keeps k/17 of the data: 1700 bytes give lengths 100, 200 and so on to 1600, never the
    // full file.
    for (std::size_t k = 1; k <= 16; ++k) {
      EXPECT_TRUE(check(data.substr(0, data.size() * k / 17))) << f << " cut " << k;
      std::string flipped = data;
      // The XOR value lies in 1 to 255, so each single step really changes its byte.
      for (int n = 0; n < 8; ++n)
        flipped[rng() % flipped.size()] ^= static_cast<char>(1 + rng() % 255);
      EXPECT_TRUE(check(flipped)) << f << " flip " << k;
    }
  }
}

}  // namespace
}  // namespace morvane::library::text
