// Transparency groups and soft masks as readers see them: qpdf finds the file sound and
// poppler's pixels show each group composited as one, masked, faded and blended.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>

#include "support.hpp"

namespace {

using namespace morvane::pdfw;
using namespace pdfw_test;

// An image as packed RGB rows from the top down, three bytes a pixel with no padding between rows.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> at(int x, int y) const {
    // In an image 40 wide, the pixel (5, 20) starts at byte (20 * 40 + 5) * 3 = 2415. The caller
    // keeps x and y inside the image, as nothing is checked here.
    const auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// One pixel per point, by poppler or (for what poppler does not composite) by mupdf.
std::optional<Pixels> render(const std::filesystem::path& file, bool mupdf) {
  // mutool is given this full name, while pdftoppm gets it without the extension and adds .ppm
  // itself, so both leave their image at the same path.
  const auto out = file.parent_path() / (file.stem().string() + ".ppm");
  const std::string command =
      mupdf ? "mutool draw -q -r 72 -o '" + out.string() + "' '" + file.string() + "' 1"
            : "pdftoppm -r 72 -f 1 -l 1 -singlefile '" + file.string() + "' '" +
                  (file.parent_path() / file.stem()).string() + "'";
  if (run(command).status != 0) return std::nullopt;
  std::ifstream in(out, std::ios::binary);
  std::string magic;
  int max = 0;
  Pixels p;
  in >> magic >> p.width >> p.height >> max;
  // One whitespace byte ends the PPM header. Exactly one is taken, because the first pixel bytes
  // may themselves have the value of a space or newline.
  in.get();
  p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  // A short read sets the fail state, so a truncated image is refused just like a missing one.
  if (!in) return std::nullopt;
  return p;
}

// Records the drawing on a surface of its own, then hands that surface back to the document to get
// the group. Nothing shows on the page until the caller draws the group or pushes it as a mask.
Group group_of(Document& doc, Rect bbox, const std::function<void(Surface&)>& draw,
               bool isolated = false, bool knockout = false) {
  auto s = doc.start_group({bbox, isolated, knockout});
  draw(s);
  return doc.end_group(std::move(s));
}

void fill_rect(Surface& s, Rect r, Fill fill) {
  s.set_fill(std::move(fill));
  s.draw_path(rect(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0));
  // Clearing the fill keeps this colour from carrying over to whatever is drawn next on the
  // surface.
  s.set_fill(std::nullopt);
}

constexpr Rect kPage{0, 0, 40, 40};
// y grows downwards, so the top half has the small y values, matching the pixel rows the probes
// read.
constexpr Rect kLeft{0, 0, 20, 40}, kTop{0, 0, 40, 20}, kMiddle{10, 0, 30, 40};

struct Probe {
  int x, y;
  std::array<int, 3> rgb;
};

// One drawing and the pixels expected of it. The name also becomes the test's name and the PDF's
// file name, so it must be unique and hold only letters, digits and underscores.
struct Case {
  const char* name;
  std::function<void(Document&, Surface&)> draw;
  std::vector<Probe> probes;
  bool mupdf = false;  // poppler draws knockout groups as plain ones
};

// Pink is red at half opacity over white: green and blue come to 255 * 0.5, about 128.
const std::array<int, 3> kWhite{255, 255, 255}, kRed{255, 0, 0}, kPink{255, 128, 128};

std::vector<Case> cases() {
  return {
      {"group_opacity_composites_the_overlap_once",
       [](Document& d, Surface& s) {
         auto g = group_of(d, kPage, [](Surface& in) {
           fill_rect(in, {0, 0, 30, 40}, solid(255, 0, 0));
           fill_rect(in, {10, 0, 40, 40}, solid(255, 0, 0));
         });
         // The two rectangles overlap from x 10 to 30. Faded together they leave green at 128
         // everywhere; faded one by one, the overlap would drop to about 64, which the probe at x
         // 20 would catch.
         s.draw_group(g, 0.5f);
       },
       {{5, 20, kPink}, {20, 20, kPink}, {35, 20, kPink}}},
      {"opacity_in_force_does_not_reach_an_opaque_group",
       [](Document& d, Surface& s) {
         // The half-opaque strip is painted first. If its opacity leaked into the group, the probe
         // at (20, 5) would read about (191, 64, 128) instead of pure red.
         fill_rect(s, {0, 0, 40, 10}, solid(0, 0, 255, 0.5f));
         auto g = group_of(d, kPage, [](Surface& in) { fill_rect(in, kPage, solid(255, 0, 0)); });
         s.draw_group(g);
       },
       {{20, 5, kRed}, {20, 30, kRed}}},
      {"luminosity_mask_shows_where_white",
       [](Document& d, Surface& s) {
         auto m =
             group_of(d, kPage, [](Surface& in) { fill_rect(in, kLeft, solid(255, 255, 255)); });
         s.push_mask(m, MaskKind::Luminosity);
         fill_rect(s, kPage, solid(255, 0, 0));
         s.pop_mask();
       },
       {{5, 20, kRed}, {35, 20, kWhite}}},
      {"luminosity_of_gray_halves",
       [](Document& d, Surface& s) {
         auto m = group_of(d, kPage, [](Surface& in) {
           Fill f;
           // Gray 128 has a luminosity of 128 / 255, about 0.5, so the red comes through as pink.
           f.paint = Paint::solid(Color::gray(128));
           fill_rect(in, kPage, f);
         });
         s.push_mask(m, MaskKind::Luminosity);
         fill_rect(s, kPage, solid(255, 0, 0));
         s.pop_mask();
       },
       {{20, 20, kPink}}},
      {"alpha_mask_takes_the_coverage_not_the_colour",
       [](Document& d, Surface& s) {
         auto m =
             group_of(d, kPage, [](Surface& in) { fill_rect(in, kLeft, solid(0, 0, 0, 0.5f)); });
         s.push_mask(m, MaskKind::Alpha);
         fill_rect(s, kPage, solid(255, 0, 0));
         s.pop_mask();
       },
       {{5, 20, kPink}, {35, 20, kWhite}}},
      {"nested_masks_multiply",
       [](Document& d, Surface& s) {
         auto left =
             group_of(d, kPage, [](Surface& in) { fill_rect(in, kLeft, solid(255, 255, 255)); });
         auto top =
             group_of(d, kPage, [](Surface& in) { fill_rect(in, kTop, solid(255, 255, 255)); });
         s.push_mask(left, MaskKind::Luminosity);
         // White paint is both fully bright and fully opaque, so the two kinds of mask can be
         // mixed. Only the top left quarter passes both; elsewhere one factor is 0.
         s.push_mask(top, MaskKind::Alpha);
         fill_rect(s, kPage, solid(255, 0, 0));
         s.pop_mask();
         s.pop_mask();
       },
       {{5, 5, kRed}, {35, 5, kWhite}, {5, 35, kWhite}, {35, 35, kWhite}}},
      {"nothing_shows_outside_the_masks_box",
       [](Document& d, Surface& s) {
         auto m =
             group_of(d, kLeft, [](Surface& in) { fill_rect(in, kPage, solid(255, 255, 255)); });
         s.push_mask(m, MaskKind::Luminosity);
         fill_rect(s, kPage, solid(255, 0, 0));
         s.pop_mask();
       },
       {{5, 20, kRed}, {35, 20, kWhite}}},
      {"a_fading_gradient_keeps_the_outer_mask",
       [](Document& d, Surface& s) {
         auto m =
             group_of(d, kPage, [](Surface& in) { fill_rect(in, kTop, solid(255, 255, 255)); });
         Gradient g;
         g.start = {0, 0};
         g.end = {40, 0};
         // The last number of a stop is its opacity, fading from 1 to 0 across 40 points. At x 1
         // the fade is 1/40, leaving 255 / 40, about 6, in green and blue. The probes at y 35 stay
         // white only if the fade does not replace the outer mask.
         g.stops = {{Color::rgb(255, 0, 0), 0, 1}, {Color::rgb(255, 0, 0), 1, 0}};
         Fill f;
         f.paint = Paint::of(g);
         s.push_mask(m, MaskKind::Luminosity);
         fill_rect(s, kPage, f);
         s.pop_mask();
       },
       {{1, 5, {255, 6, 6}}, {20, 5, kPink}, {2, 35, kWhite}, {20, 35, kWhite}}},
      {"multiply_darkens",
       [](Document& d, Surface& s) {
         fill_rect(s, kPage, solid(0, 0, 255));
         auto g = group_of(d, kPage, [](Surface& in) { fill_rect(in, kLeft, solid(255, 0, 0)); });
         // Multiplying red by blue leaves 0 in every channel, hence black on the left half.
         s.draw_group(g, 1, BlendMode::Multiply);
       },
       {{5, 20, {0, 0, 0}}, {35, 20, {0, 0, 255}}}},
      {"screen_lightens_at_half_opacity",
       [](Document& d, Surface& s) {
         fill_rect(s, kPage, solid(0, 0, 255));
         auto g = group_of(d, kPage, [](Surface& in) { fill_rect(in, kLeft, solid(255, 0, 0)); });
         // Screen of red over blue gives (255, 0, 255); mixed half and half with the blue
         // backdrop, that is (128, 0, 255).
         s.draw_group(g, 0.5f, BlendMode::Screen);
       },
       {{5, 20, {128, 0, 255}}, {35, 20, {0, 0, 255}}}},
      {"knockout_shows_the_last_over_the_backdrop",
       [](Document& d, Surface& s) {
         auto g = group_of(
             d, kPage,
             [](Surface& in) {
               fill_rect(in, {0, 0, 30, 40}, solid(255, 0, 0, 0.5f));
               // Where the two overlap, blue replaces red and mixes with the white page alone,
               // giving (128, 128, 255). In a plain group the red would show through and the pixel
               // would be about (128, 64, 191).
               fill_rect(in, kMiddle, solid(0, 0, 255, 0.5f));
             },
             true, true);
         s.draw_group(g);
       },
       {{5, 20, kPink}, {20, 20, {128, 128, 255}}},
       true},
      {"a_mask_of_another_document_masks_nothing",
       [](Document&, Surface& s) {
         Document other;
         auto m = group_of(other, kPage, [](Surface&) {});
         // The group belongs to another document, so the push is expected to leave the fill
         // unmasked. The pop still pairs with it.
         s.push_mask(m, MaskKind::Luminosity);
         fill_rect(s, kPage, solid(255, 0, 0));
         s.pop_mask();
         s.draw_group(m);  // nothing
       },
       {{20, 20, kRed}}},
      {"a_mask_left_open_is_closed_with_the_page",
       [](Document& d, Surface& s) {
         auto m =
             group_of(d, kPage, [](Surface& in) { fill_rect(in, kLeft, solid(255, 255, 255)); });
         s.pop_mask();  // nothing pushed: ignored
         s.push_transform(Transform::translate(0, 0));
         s.push_mask(m, MaskKind::Luminosity);
         // The transform, mask and clip all stay open when the drawing ends, and the file must
         // still come out sound. The mask keeps the left half and the clip the top half, so only
         // their shared quarter turns red.
         s.push_clip(rect(0, 0, 40, 20), FillRule::NonZero);
         fill_rect(s, kPage, solid(255, 0, 0));
       },
       {{5, 5, kRed}, {5, 35, kWhite}, {35, 5, kWhite}}},
  };
}

// GoogleTest finds this overload by argument lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Transparency : public ::testing::TestWithParam<Case> {};

// Draws one case on a 40 by 40 page, checks the file's structure with qpdf where installed, then
// compares the rendered pixels with the probes.
TEST_P(Transparency, ReadersComposite) {
  const auto& c = GetParam();
  Document doc;
  ASSERT_TRUE(doc.start_page({40, 40}));
  c.draw(doc, doc.surface());
  doc.end_page();
  // Finishing consumes the document, so it is not used after this.
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes);
  const auto file = write_temp(std::string(c.name) + ".pdf", *bytes);
  if (have("qpdf")) {
    const auto check = run("qpdf --check '" + file.string() + "'");
    EXPECT_EQ(check.status, 0) << check.output;
  }
  // The skip comes after the qpdf check, so the structure is still tested on a machine without the
  // renderer.
  if (!have(c.mupdf ? "mutool" : "pdftoppm")) GTEST_SKIP() << "the reader is not installed";
  const auto px = render(file, c.mupdf);
  ASSERT_TRUE(px);
  for (const auto& p : c.probes) {
    const auto got = px->at(p.x, p.y);
    // Each channel may differ by up to 8 levels, so a half rounded to 127 or 128 passes either
    // way.
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[k], p.rgb[k], 8) << "at " << p.x << "," << p.y << " channel " << k << ": "
                                       << got[0] << " " << got[1] << " " << got[2];
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Transparency, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TransparencyObjects, GroupsAndMasksAreWrittenAsAsked) {
  Settings settings;
  // Without compression the dictionaries stand in the file as plain text, which the searches below
  // rely on.
  settings.compress = false;
  Document doc(settings);
  ASSERT_TRUE(doc.start_page({40, 40}));
  auto& s = doc.surface();
  auto g = group_of(
      doc, kPage, [](Surface& in) { fill_rect(in, kLeft, solid(255, 0, 0)); }, true, true);
  s.draw_group(g, 0.25f, BlendMode::ColorDodge);
  s.draw_group(g, 0.25f, BlendMode::ColorDodge);  // the same state again
  s.push_mask(g, MaskKind::Alpha);
  // Marked content inside a mask lies in a form: no MCID reaches it.
  EXPECT_FALSE(s.start_tagged());
  s.end_marked();
  s.pop_mask();
  doc.end_page();
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes);
  const std::string pdf(bytes->begin(), bytes->end());
  EXPECT_NE(pdf.find("/S /Transparency"), std::string::npos);
  EXPECT_NE(pdf.find("/I true"), std::string::npos);
  EXPECT_NE(pdf.find("/K true"), std::string::npos);
  EXPECT_NE(pdf.find("/BM /ColorDodge"), std::string::npos);
  EXPECT_NE(pdf.find("/ca 0.25"), std::string::npos);
  EXPECT_NE(pdf.find("/S /Alpha"), std::string::npos);
  std::size_t states = 0;
  for (auto at = pdf.find("/BM /ColorDodge"); at != std::string::npos;
       at = pdf.find("/BM /ColorDodge", at + 1))
    ++states;
  // Both draws ask for the same opacity and blend mode, so they must share a single graphics
  // state.
  EXPECT_EQ(states, 1u);
}

// PDF/A-1 forbids transparency. The refusal is reported when the document is finished, not when
// the group is drawn.
TEST(TransparencyObjects, PdfAOneRefusesEveryGroup) {
  auto conformance = PdfConformance::build(PdfVersion::Pdf14, PdfALevel::A1b, false);
  ASSERT_TRUE(conformance);
  Settings settings;
  settings.conformance = *conformance;
  Document doc(settings);
  ASSERT_TRUE(doc.start_page({40, 40}));
  auto g = group_of(doc, kPage, [](Surface& in) { fill_rect(in, kLeft, solid(255, 0, 0)); });
  // The location is set before drawing, so that the violation can be traced back to it.
  doc.surface().set_location(7);
  doc.surface().draw_group(g);  // opaque, yet a transparency group
  doc.end_page();
  auto bytes = std::move(doc).finish();
  ASSERT_FALSE(bytes);
  ASSERT_EQ(bytes.error().kind, ErrorKind::Conformance);
  const auto& v = bytes.error().violations;
  // Any match will do, so the test still passes if other violations are listed beside this one.
  EXPECT_TRUE(std::ranges::any_of(v, [](const Violation& x) {
    return x.kind == ViolationKind::Transparency && x.location == Location{7};
  }));
}

}  // namespace
