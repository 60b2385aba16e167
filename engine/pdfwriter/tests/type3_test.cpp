// Faces drawn as Type 3 fonts: CFF2 outlines at the instance's coordinates, COLR layers in
// their colours; 256 glyph ids per font, text read back through ToUnicode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support.hpp"

namespace {

using namespace morvane::pdfw;
using pdfw_test::run;

// A fixture face built by a fontTools script: nothing when fontTools is missing.
pdfw_test::Bytes built_face(const std::string& script) {
  const auto path = pdfw_test::temp_dir() / (script + ".font");
  const auto made =
      run("/usr/bin/python3 '" PDFW_TEST_DIR "/" + script + "' '" + path.string() + "' 2>&1");
  return made.status == 0 ? pdfw_test::read_file(path) : nullptr;
}

const pdfw_test::Bytes& cff2_face() {
  static const pdfw_test::Bytes face = built_face("cff2_font.py");
  return face;
}

struct Page {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The first page at 72 dpi (a point a pixel); empty without pdftoppm.
Page render(const std::string& file) {
  Page page;
  if (!pdfw_test::have("pdftoppm")) return page;
  const auto image = pdfw_test::temp_dir() / "page";
  if (run("pdftoppm -r 72 -singlefile '" + file + "' '" + image.string() + "'").status != 0)
    return page;
  const auto ppm = pdfw_test::read_file(image.string() + ".ppm");
  if (!ppm) return page;
  const std::string text(ppm->begin(), ppm->end());
  int max = 0, consumed = 0;
  if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &page.width, &page.height, &max, &consumed) != 3)
    return {};
  page.rgb.assign(ppm->begin() + consumed + 1, ppm->end());
  if (page.rgb.size() < static_cast<std::size_t>(page.width) * page.height * 3) return {};
  return page;
}

bool near(std::array<int, 3> a, std::array<int, 3> b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 3) return false;
  return true;
}

std::size_t type3_fonts(const std::string& file) {
  const auto fonts = run("pdffonts '" + file + "'").output;
  std::size_t n = 0;
  for (auto at = fonts.find("Type 3"); at != std::string::npos; at = fonts.find("Type 3", at + 1))
    ++n;
  return n;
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
    // Two blocks of the heavy instance, one of the light.
    EXPECT_EQ(type3_fonts(file), 3u);
  }
  if (pdfw_test::have("pdftotext")) {
    const auto got = run("pdftotext -raw '" + file + "' -").output;
    EXPECT_NE(got.find("AB \xC7\xBD"), std::string::npos) << got;
  }
  const Page page = render(file);
  if (page.rgb.empty()) return;
  ASSERT_EQ(page.width, 400);
  // The heavy A's box spans x 20 to 80, red; the light one's 20 to 50, black.
  EXPECT_EQ(page.at(75, 80), (std::array<int, 3>{255, 0, 0}));       // inside the heavy A
  EXPECT_EQ(page.at(85, 80), (std::array<int, 3>{255, 255, 255}));   // past it
  EXPECT_EQ(page.at(45, 230), (std::array<int, 3>{0, 0, 0}));        // inside the light A
  EXPECT_EQ(page.at(55, 230), (std::array<int, 3>{255, 255, 255}));  // past it
}

// Layers in their palette colours over the text's; layers in the text's colour take each
// run's fill, so two fills give two fonts. A glyph without layers is its outline.
TEST(PdfType3, ColourLayersTakeThePaletteAndTheTextsColour) {
  static const auto data = built_face("colr_font.py");
  if (!data) GTEST_SKIP() << "fontTools is missing";
  const auto path = pdfw_test::write_temp("layers.ttf", *data);
  const auto font = Font::from_data(data, 0);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->is_type3());
  Document doc;
  ASSERT_TRUE(doc.start_page({300, 150}));
  doc.surface().set_fill(pdfw_test::solid(255, 0, 0));
  doc.surface().draw_glyphs({10, 110}, run_of(path, *font, "A", 100), *font, "A", 100);
  doc.surface().set_fill(pdfw_test::solid(0, 0, 255));
  doc.surface().draw_glyphs({150, 110}, run_of(path, *font, "AB", 100), *font, "AB", 100);
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  const auto file = pdfw_test::write_temp("layers.pdf", *bytes).string();
  if (pdfw_test::have("qpdf")) {
    EXPECT_EQ(run("qpdf --check '" + file + "' >/dev/null").status, 0);
  }
  // Red A, blue A, and B, which has no layer in the text's colour, in a font of its own.
  if (pdfw_test::have("pdffonts")) {
    EXPECT_EQ(type3_fonts(file), 3u);
  }
  if (pdfw_test::have("pdftotext")) {
    const auto got = run("pdftotext -raw '" + file + "' -").output;
    EXPECT_NE(got.find("A AB"), std::string::npos) << got;
  }
  const Page page = render(file);
  if (page.rgb.empty()) return;
  // At 100 points a unit is a tenth of a pixel: the square spans x 20 to 100, y 30 to 110.
  const struct {
    int x, y;
    std::array<int, 3> rgb;
    const char* what;
  } cases[] = {
      {85, 90, {0, 128, 0}, "the green square"},
      {85, 45, {0, 64, 128}, "the half blue bar over it"},
      {60, 70, {255, 0, 0}, "the dot in the first run's red"},
      {25, 105, {255, 0, 0}, "the layer past the palette, in the text's colour"},
      {200, 70, {0, 0, 255}, "the dot in the second run's blue"},
      {275, 80, {0, 0, 255}, "B, an outline in the text's colour"},
      {105, 60, {255, 255, 255}, "past the square"},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(near(page.at(c.x, c.y), c.rgb))
        << c.what << ": " << page.at(c.x, c.y)[0] << " " << page.at(c.x, c.y)[1] << " "
        << page.at(c.x, c.y)[2];
}

// The face's bytes with one table's length in the directory cut to `keep` of it.
std::shared_ptr<std::vector<std::uint8_t>> cut_table(const std::vector<std::uint8_t>& face,
                                                     std::string_view tag, double keep) {
  auto out = std::make_shared<std::vector<std::uint8_t>>(face);
  auto& b = *out;
  const std::size_t tables = (b[4] << 8) | b[5];
  for (std::size_t i = 0; i < tables && 12 + i * 16 + 16 <= b.size(); ++i) {
    const std::size_t at = 12 + i * 16;
    if (std::string_view(reinterpret_cast<const char*>(&b[at]), 4) != tag) continue;
    const std::uint32_t length =
        (std::uint32_t{b[at + 12]} << 24) | (b[at + 13] << 16) | (b[at + 14] << 8) | b[at + 15];
    const auto cut = static_cast<std::uint32_t>(length * keep);
    for (int k = 0; k < 4; ++k) b[at + 12 + k] = static_cast<std::uint8_t>(cut >> (24 - 8 * k));
  }
  return out;
}

// Cut tables give a font drawn some way or no font, and a file or a font error.
TEST(PdfType3, CutColourAndVariationTablesAreAnswered) {
  const auto layers = built_face("colr_font.py");
  if (!layers || !cff2_face()) GTEST_SKIP() << "fontTools is missing";
  const struct {
    const pdfw_test::Bytes* face;
    const char* tag;
  } cases[] = {{&layers, "COLR"},      {&layers, "CPAL"},      {&layers, "glyf"},
               {&cff2_face(), "CFF2"}, {&cff2_face(), "fvar"}, {&cff2_face(), "HVAR"}};
  for (const auto& c : cases) {
    for (const double keep : {0.0, 0.5, 0.9}) {
      const auto cut = cut_table(**c.face, c.tag, keep);
      const auto font = Font::from_data(cut, 0, {{{'w', 'g', 'h', 't'}, 650}});
      if (!font) continue;
      Document doc;
      ASSERT_TRUE(doc.start_page({100, 100}));
      doc.surface().set_fill(pdfw_test::solid(255, 0, 0));
      const Glyph glyphs[] = {
          {1, 0, 1, 5, 0, 0, 0}, {2, 1, 2, 5, 0, 0, 0}, {0xFFFF, 2, 2, 5, 0, 0, 0}};
      doc.surface().draw_glyphs({10, 50}, glyphs, *font, "AB", 12);
      auto bytes = std::move(doc).finish();
      if (!bytes) {
        EXPECT_EQ(bytes.error().kind, ErrorKind::Font) << c.tag << " " << keep;
      }
    }
  }
}

}  // namespace

// A painter of glyph "A" as two squares: one in its own green, one in the text's colour.
class SquarePainter final : public GlyphPainter {
 public:
  mutable std::vector<std::pair<std::uint16_t, Color>> painted;
  std::uint16_t glyph = 0;
  bool paints(const Font&, std::uint16_t g) const override { return g == glyph; }
  bool uses_foreground(const Font&, std::uint16_t) const override { return true; }
  void paint(Document&, const Font&, std::uint16_t g, Color foreground,
             Surface& surface) const override {
    painted.emplace_back(g, foreground);
    Path left, right;
    left.rect({100, 0, 500, 800});
    right.rect({500, 0, 900, 800});
    surface.set_fill(Fill{Paint::solid(Color::rgb(0, 128, 0))});
    surface.draw_path(left);
    surface.set_fill(Fill{Paint::solid(foreground)});
    surface.draw_path(right);
  }
};

TEST(PdfType3, APainterDrawsItsGlyphsOncePerTextColour) {
  static const auto data = built_face("colr_font.py");
  if (!data) GTEST_SKIP() << "fontTools is missing";
  const auto path = pdfw_test::write_temp("painted.ttf", *data);
  const auto font = Font::from_data(data, 0);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->color_glyphs(), ColorGlyphs::Colr);
  auto painter = std::make_shared<SquarePainter>();
  const auto glyphs = run_of(path, *font, "AAB", 100);
  painter->glyph = glyphs[0].id;
  Settings settings;
  settings.glyph_painter = painter;
  Document doc(settings);
  ASSERT_TRUE(doc.start_page({400, 250}));
  doc.surface().set_fill(pdfw_test::solid(255, 0, 0));
  doc.surface().draw_glyphs({10, 110}, glyphs, *font, "AAB", 100);
  doc.surface().set_fill(pdfw_test::solid(0, 0, 255));
  doc.surface().draw_glyphs({10, 230}, run_of(path, *font, "A", 100), *font, "A", 100);
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  // Once per text colour, however often the glyph is shown.
  ASSERT_EQ(painter->painted.size(), 2u);
  const auto colour = [&](const Color& c) {
    return std::ranges::count(painter->painted, c, &std::pair<std::uint16_t, Color>::second);
  };
  EXPECT_EQ(colour(Color::rgb(255, 0, 0)), 1);
  EXPECT_EQ(colour(Color::rgb(0, 0, 255)), 1);
  const auto file = pdfw_test::write_temp("painted.pdf", *bytes).string();
  if (pdfw_test::have("qpdf")) {
    EXPECT_EQ(run("qpdf --check '" + file + "' >/dev/null").status, 0);
  }
  if (pdfw_test::have("pdftotext")) {
    const auto got = run("pdftotext -raw '" + file + "' -").output;
    EXPECT_NE(got.find("AAB"), std::string::npos) << got;
  }
  const Page page = render(file);
  if (page.rgb.empty()) return;
  const struct {
    int x, y;
    std::array<int, 3> rgb;
    const char* what;
  } cases[] = {
      {40, 70, {0, 128, 0}, "the painter's own green"},
      {80, 70, {255, 0, 0}, "its square in the first run's red"},
      {180, 70, {255, 0, 0}, "the second A of the run"},
      {80, 190, {0, 0, 255}, "its square in the second run's blue"},
      {245, 70, {255, 0, 0}, "B, not painted: its outline"},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(near(page.at(c.x, c.y), c.rgb))
        << c.what << ": " << page.at(c.x, c.y)[0] << " " << page.at(c.x, c.y)[1] << " "
        << page.at(c.x, c.y)[2];
}
