// Faces without a font program form (CFF2) drawn as Type 3 fonts: outlines at the
// instance's coordinates, 256 glyph ids per font, text read back through ToUnicode.

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using namespace morvane::pdfw;
using pdfw_test::run;

// The fixture face, built once by fontTools: nothing when fontTools is missing.
const pdfw_test::Bytes& cff2_face() {
  static const pdfw_test::Bytes face = []() -> pdfw_test::Bytes {
    const auto path = pdfw_test::temp_dir() / "plain-two.otf";
    const auto made =
        run("/usr/bin/python3 '" PDFW_TEST_DIR "/cff2_font.py' '" + path.string() + "' 2>&1");
    return made.status == 0 ? pdfw_test::read_file(path) : nullptr;
  }();
  return face;
}

// The shaped run at the instance's advances.
std::vector<Glyph> run_of(const std::filesystem::path& path, const Font& font,
                          std::string_view text, float size) {
  auto glyphs = pdfw_test::shape(path.c_str(), text, size);
  for (auto& g : glyphs) g.x_advance = font.advance(g.id) * size / font.units_per_em();
  return glyphs;
}

TEST(PdfType3, Cff2FacesAreDrawnFromTheirInstancesOutlines) {
  const auto& data = cff2_face();
  if (!data) GTEST_SKIP() << "fontTools is missing";
  const auto path = pdfw_test::write_temp("face.otf", *data);
  const auto light = Font::from_data(data, 0, {{{'w', 'g', 'h', 't'}, 100}});
  const auto heavy = Font::from_data(data, 0, {{{'w', 'g', 'h', 't'}, 900}});
  ASSERT_TRUE(light);
  ASSERT_TRUE(heavy);
  EXPECT_TRUE(heavy->is_type3());
  EXPECT_EQ(heavy->postscript_name(), "PlainTwo_900wght");
  // "A" is 800 units wide at 900 and 500 at 100; "ǽ" is glyph 257, in the second block.
  const std::string text = "AB \xC7\xBD";
  Document doc;
  ASSERT_TRUE(doc.start_page({400, 300}));
  doc.surface().set_fill(pdfw_test::solid(255, 0, 0));
  doc.surface().draw_glyphs({10, 110}, run_of(path, *heavy, text, 100), *heavy, text, 100);
  doc.surface().set_fill(pdfw_test::solid(0, 0, 0));
  doc.surface().draw_glyphs({10, 260}, run_of(path, *light, "A", 100), *light, "A", 100);
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  const auto file = pdfw_test::write_temp("type3.pdf", *bytes).string();
  if (pdfw_test::have("qpdf")) {
    EXPECT_EQ(run("qpdf --check '" + file + "' >/dev/null").status, 0);
  }
  if (pdfw_test::have("pdffonts")) {
    const auto fonts = run("pdffonts '" + file + "'").output;
    std::size_t type3 = 0;
    for (std::size_t at = fonts.find("Type 3"); at != std::string::npos;
         at = fonts.find("Type 3", at + 1))
      ++type3;
    // Two blocks of the heavy instance, one of the light.
    EXPECT_EQ(type3, 3u) << fonts;
  }
  if (pdfw_test::have("pdftotext")) {
    const auto got = run("pdftotext -raw '" + file + "' -").output;
    EXPECT_NE(got.find("AB \xC7\xBD"), std::string::npos) << got;
  }
  if (!pdfw_test::have("pdftoppm")) return;
  // At 72 dpi a point is a pixel: the heavy A's box spans x 20 to 80, red; the light one's
  // 20 to 50, black.
  const auto image = pdfw_test::temp_dir() / "page";
  ASSERT_EQ(run("pdftoppm -r 72 -singlefile '" + file + "' '" + image.string() + "'").status, 0);
  const auto ppm = pdfw_test::read_file(image.string() + ".ppm");
  ASSERT_TRUE(ppm);
  const std::string header(ppm->begin(), ppm->begin() + 15);
  ASSERT_EQ(header, "P6\n400 300\n255\n");
  const auto pixel = [&](int x, int y) {
    const std::size_t at = 15 + (static_cast<std::size_t>(y) * 400 + x) * 3;
    return std::array<int, 3>{(*ppm)[at], (*ppm)[at + 1], (*ppm)[at + 2]};
  };
  EXPECT_EQ(pixel(75, 80), (std::array<int, 3>{255, 0, 0}));       // inside the heavy A
  EXPECT_EQ(pixel(85, 80), (std::array<int, 3>{255, 255, 255}));   // past it
  EXPECT_EQ(pixel(45, 230), (std::array<int, 3>{0, 0, 0}));        // inside the light A
  EXPECT_EQ(pixel(55, 230), (std::array<int, 3>{255, 255, 255}));  // past it
}

}  // namespace
