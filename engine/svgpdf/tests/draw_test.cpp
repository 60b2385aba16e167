// Drawings checked the way a reader sees them: poppler's pixels at 96 dpi, its list of
// images, and the operators of the uncompressed content.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include "support.hpp"

namespace svgpdf_test {
namespace {

// The root has a width and height but no viewBox, so one user unit is one CSS pixel, and at 96 dpi
// that is one rendered pixel: a rect at x='20' starts in column 20 of the render. The body is
// pasted in unescaped, so it must already be well-formed XML. The xlink prefix is declared here
// because the image cases use xlink:href.
std::string svg_of(int w, int h, const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
         "width='" +
         std::to_string(w) + "' height='" + std::to_string(h) + "'>" + body + "</svg>";
}

// Copies byte for byte, zero bytes included, so that std::string::find can search the whole PDF
// for operators. This only works on content streams that are left uncompressed.
std::string text_of(const std::vector<std::uint8_t>& pdf) { return {pdf.begin(), pdf.end()}; }

// One pixel to look at, as column and row counted from the top left, with the 8-bit channels
// expected there.
struct Probe {
  int x, y;
  std::array<int, 3> rgb;
};

// The name does double duty: it becomes the test's name in gtest, which accepts only letters,
// digits and underscores there and no duplicates, and it names the PDF the case writes.
struct PixelCase {
  const char* name;
  std::string body;  // inside a 40 × 40 svg
  std::vector<Probe> probes;
};

// Allowed difference per channel, out of 255. It absorbs rounding and the choice of sample point
// within a pixel. In linear_pad the probe at x = 1 expects red 250, while the pixel's centre gives
// 255 × (1 − 1.5/40), about 245, which still passes.
constexpr int kTolerance = 10;
// SVG's "green" is 0,128,0 and not full green. kPink is red at half opacity over white: the red
// channel stays 255 and the others become 255 × 0.5, rounded to 128.
const std::array<int, 3> kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255},
    kGreen{0, 128, 0}, kBlack{0, 0, 0}, kPink{255, 128, 128};

// A 2 × 1 PNG: a red pixel, then a blue one.
const std::string kPng =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==";

// The test's own pixels for every nested raster: the 2 × 1 image above.
std::optional<pdfw::Image> two_pixels(const svg::Image&) {
  // The svg::Image argument is unnamed and ignored, so whatever raster a case embeds, these same
  // pixels are drawn.
  pdfw::RasterSource src;
  src.width = 2;
  src.height = 1;
  // One row of tightly packed RGB, three bytes to a pixel: 2 × 1 × 3 = 6 bytes. The count has to
  // agree with the width and height set above.
  src.color = std::make_shared<const std::vector<std::uint8_t>>(
      std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255});
  // A constant identity goes with constant pixels: two calls never give the same identity to
  // different data.
  src.identity = {1, 2};
  auto image = pdfw::Image::raster(src);
  // A raster that can't be built becomes an empty optional, which tells the caller that there is
  // no image.
  if (!image) return std::nullopt;
  return *image;
}

// Probes sit well inside flat areas or a known distance along a gradient, away from antialiased
// edges. Blue at 0.5 × 0.5 = 0.25 opacity over white gives 255 × 0.75 = 191 in red and green. An
// 8-wide stroke on an edge at x = 10 covers 6 to 14, so x = 12 tells which of fill and stroke is
// on top, while x = 7 is stroke either way. A reflected gradient of length 20 reaches 1.95 at x =
// 39, which folds back to 0.05, almost the first colour again.
std::vector<PixelCase> pixel_cases() {
  // More of the numbers: dashes '4 4 4 12' ink 0 to 4 and 8 to 12 and leave 12 to 24 empty, hence
  // probes at 2, 6, 10 and 18; a lone '20' is doubled to 20 on, 20 off. The 2 × 1 image under
  // "meet" scales by 20 to 40 × 20 and is centred on rows 10 to 30, so row 2 is white. Under
  // "slice" in a 20 × 40 box it scales by 40 to 80 × 40, and only its red left part shows. Mask
  // grey #808080 is about 0.5 in luminance, so red turns pink.
  return {
      {"fill_and_transform",
       "<g transform='translate(20 0)'><rect width='20' height='20' fill='red'/></g>",
       {{30, 10, kRed}, {10, 10, kWhite}, {30, 30, kWhite}}},
      {"group_opacity_reaches_the_leaf",
       "<g opacity='0.5'><rect width='40' height='40' fill='red'/></g>",
       {{20, 20, {255, 128, 128}}}},
      {"fill_opacity_times_group_opacity",
       "<g opacity='0.5'><rect width='40' height='40' fill='blue' fill-opacity='0.5'/></g>",
       {{20, 20, {191, 191, 255}}}},
      {"stroke_over_fill",
       "<rect x='10' y='10' width='20' height='20' fill='red' stroke='blue' stroke-width='8'/>",
       {{20, 20, kRed}, {12, 20, kBlue}, {7, 20, kBlue}}},
      {"paint_order_stroke_first",
       "<rect x='10' y='10' width='20' height='20' fill='red' stroke='blue' stroke-width='8' "
       "paint-order='stroke'/>",
       {{20, 20, kRed}, {12, 20, kRed}, {7, 20, kBlue}}},
      {"even_odd_hole",
       "<path fill-rule='evenodd' fill='green' d='M0 0H40V40H0z M10 10H30V30H10z'/>",
       {{5, 5, kGreen}, {20, 20, kWhite}}},
      {"dashes_leave_gaps",
       "<path d='M0 20H40' fill='none' stroke='black' stroke-width='6' "
       "stroke-dasharray='10 10'/>",
       {{5, 20, kBlack}, {15, 20, kWhite}, {25, 20, kBlack}}},
      // Dashed and solid strokes taking turns, each dash of its own length.
      {"dashes_and_solid_strokes_take_turns",
       "<path d='M0 5H40' fill='none' stroke='black' stroke-width='4' "
       "stroke-dasharray='10 10'/>"
       "<path d='M0 15H40' fill='none' stroke='black' stroke-width='4'/>"
       "<path d='M0 25H40' fill='none' stroke='black' stroke-width='4' "
       "stroke-dasharray='4 4 4 12'/>"
       "<path d='M0 35H40' fill='none' stroke='black' stroke-width='4' "
       "stroke-dasharray='20'/>",
       {{5, 5, kBlack},
        {15, 5, kWhite},
        {15, 15, kBlack},
        {35, 15, kBlack},
        {2, 25, kBlack},
        {6, 25, kWhite},
        {10, 25, kBlack},
        {18, 25, kWhite},
        {10, 35, kBlack},
        {30, 35, kWhite}}},
      // One shape drawn again under transforms of its own, more times than shapes are
      // kept, with other shapes between.
      {"repeated_shapes_follow_their_transforms",
       "<g transform='translate(0 0)'><rect width='8' height='8' fill='red'/></g>"
       "<rect x='30' y='30' width='8' height='8' fill='blue'/>"
       "<g transform='translate(10 0)'><rect width='8' height='8' fill='red'/></g>"
       "<rect x='30' y='20' width='8' height='4' fill='blue'/>"
       "<rect x='30' y='10' width='4' height='8' fill='blue'/>"
       "<rect x='20' y='30' width='4' height='4' fill='blue'/>"
       "<rect x='10' y='30' width='2' height='2' fill='blue'/>"
       "<g transform='translate(20 0)'><rect width='8' height='8' fill='red'/></g>"
       "<g transform='translate(0 10)'><rect width='8' height='8' fill='red'/></g>",
       {{4, 4, kRed},
        {14, 4, kRed},
        {24, 4, kRed},
        {4, 14, kRed},
        {9, 4, kWhite},
        {14, 14, kWhite},
        {34, 34, kBlue},
        {34, 22, kBlue},
        {32, 14, kBlue},
        {22, 32, kBlue},
        {11, 31, kBlue}}},
      {"square_cap_reaches_past_the_end",
       "<path d='M10 20H30' fill='none' stroke='black' stroke-width='10' "
       "stroke-linecap='square'/>",
       {{7, 20, kBlack}, {3, 20, kWhite}}},
      {"clip_by_user_space_circle",
       "<clipPath id='c'><circle cx='20' cy='20' r='10'/></clipPath>"
       "<rect width='40' height='40' fill='red' clip-path='url(#c)'/>",
       {{20, 20, kRed}, {3, 3, kWhite}}},
      {"clip_in_object_box_units",
       "<clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='0.5' height='1'/></clipPath>"
       "<rect x='20' width='20' height='40' fill='red' clip-path='url(#c)'/>",
       {{25, 20, kRed}, {35, 20, kWhite}}},
      {"clip_of_a_clip_intersects",
       "<clipPath id='a'><rect width='20' height='40'/></clipPath>"
       "<clipPath id='b' clip-path='url(#a)'><rect width='40' height='20'/></clipPath>"
       "<rect width='40' height='40' fill='red' clip-path='url(#b)'/>",
       {{10, 10, kRed}, {30, 10, kWhite}, {10, 30, kWhite}}},
      {"linear_pad",
       "<linearGradient id='g'><stop offset='0' stop-color='red'/>"
       "<stop offset='1' stop-color='blue'/></linearGradient>"
       "<rect width='40' height='40' fill='url(#g)'/>",
       {{1, 20, {250, 0, 5}}, {38, 20, {6, 0, 249}}}},
      {"linear_reflect_mirrors_the_second_length",
       "<linearGradient id='g' gradientUnits='userSpaceOnUse' x2='20' spreadMethod='reflect'>"
       "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>"
       "<rect width='40' height='40' fill='url(#g)'/>",
       {{1, 20, {242, 0, 13}}, {19, 20, {13, 0, 242}}, {38, 20, {242, 0, 13}}}},
      {"linear_repeat_starts_again",
       "<linearGradient id='g' gradientUnits='userSpaceOnUse' x2='20' spreadMethod='repeat'>"
       "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>"
       "<rect width='40' height='40' fill='url(#g)'/>",
       {{1, 20, {242, 0, 13}}, {21, 20, {242, 0, 13}}, {38, 20, {25, 0, 230}}}},
      {"radial_centre_and_edge",
       "<radialGradient id='g'><stop offset='0' stop-color='red'/>"
       "<stop offset='1' stop-color='blue'/></radialGradient>"
       "<rect width='40' height='40' fill='url(#g)'/>",
       {{20, 20, kRed}, {1, 1, kBlue}}},
      {"one_stop_is_solid",
       "<linearGradient id='g'><stop offset='0.3' stop-color='green'/></linearGradient>"
       "<rect width='40' height='40' fill='url(#g)'/>",
       {{20, 20, kGreen}}},
      {"pattern_tiles",
       "<pattern id='p' width='20' height='20' patternUnits='userSpaceOnUse'>"
       "<rect width='10' height='10' fill='red'/></pattern>"
       "<rect width='40' height='40' fill='url(#p)'/>",
       {{5, 5, kRed}, {15, 5, kWhite}, {25, 25, kRed}, {25, 35, kWhite}}},
      {"pattern_in_object_box_units",
       "<pattern id='p' width='0.5' height='0.5'>"
       "<rect width='5' height='5' fill='blue'/></pattern>"
       "<rect x='20' width='20' height='20' fill='url(#p)'/>",
       {{22, 2, kBlue}, {27, 2, kWhite}, {32, 12, kBlue}, {5, 5, kWhite}}},
      {"image_meet_centres",
       "<image width='40' height='40' xlink:href='" + kPng + "'/>",
       {{5, 20, kRed}, {35, 20, kBlue}, {20, 2, kWhite}}},
      {"image_slice_fills_and_clips",
       "<image width='20' height='40' preserveAspectRatio='xMinYMid slice' xlink:href='" + kPng +
           "'/>",
       {{5, 20, kRed}, {15, 20, kRed}, {30, 20, kWhite}}},
      {"image_stretched",
       "<image width='40' height='40' preserveAspectRatio='none' xlink:href='" + kPng + "'/>",
       {{5, 2, kRed}, {35, 38, kBlue}}},
      {"hidden_is_not_drawn",
       "<rect width='40' height='40' fill='red' visibility='hidden'/>",
       {{20, 20, kWhite}}},
      {"group_opacity_composites_the_overlap_once",
       "<g opacity='0.5'><rect width='30' height='40' fill='red'/>"
       "<rect x='10' width='30' height='40' fill='red'/></g>",
       {{5, 20, kPink}, {20, 20, kPink}, {35, 20, kPink}}},
      {"opacity_of_a_filled_and_stroked_shape_is_one_group",
       "<rect x='10' y='10' width='20' height='20' fill='red' stroke='blue' stroke-width='8' "
       "opacity='0.5'/>",
       {{12, 20, {128, 128, 255}}, {20, 20, kPink}}},
      {"image_opacity",
       "<image opacity='0.5' width='40' height='40' preserveAspectRatio='none' xlink:href='" +
           kPng + "'/>",
       {{5, 20, kPink}, {35, 20, {128, 128, 255}}}},
      {"luminance_mask",
       "<mask id='m'><rect width='20' height='40' fill='white'/>"
       "<rect x='20' width='20' height='40' fill='#808080'/></mask>"
       "<rect width='40' height='40' fill='red' mask='url(#m)'/>",
       {{10, 20, kRed}, {30, 20, kPink}}},
      {"alpha_mask_ignores_the_colour",
       "<mask id='m' mask-type='alpha'><rect width='20' height='40' fill='black'/></mask>"
       "<rect width='40' height='40' fill='red' mask='url(#m)'/>",
       {{10, 20, kRed}, {30, 20, kWhite}}},
      {"mask_region_in_user_space",
       "<mask id='m' maskUnits='userSpaceOnUse' x='0' y='0' width='20' height='40'>"
       "<rect width='40' height='40' fill='white'/></mask>"
       "<rect width='40' height='40' fill='red' mask='url(#m)'/>",
       {{10, 20, kRed}, {30, 20, kWhite}}},
      {"mask_content_in_object_box_units",
       "<mask id='m' maskContentUnits='objectBoundingBox'>"
       "<rect width='0.5' height='1' fill='white'/></mask>"
       "<rect x='20' width='20' height='40' fill='red' mask='url(#m)'/>",
       {{25, 20, kRed}, {35, 20, kWhite}, {10, 20, kWhite}}},
      {"mask_of_a_mask_multiplies",
       "<mask id='a'><rect width='40' height='20' fill='white'/></mask>"
       "<mask id='m' mask='url(#a)'><rect width='20' height='40' fill='white'/></mask>"
       "<rect width='40' height='40' fill='red' mask='url(#m)'/>",
       {{10, 10, kRed}, {30, 10, kWhite}, {10, 30, kWhite}}},
      {"multiply_blend",
       "<rect width='40' height='40' fill='blue'/>"
       "<rect width='20' height='40' fill='red' style='mix-blend-mode:multiply'/>",
       {{10, 20, kBlack}, {30, 20, kBlue}}},
      {"screen_blend",
       "<rect width='40' height='40' fill='blue'/>"
       "<rect width='20' height='40' fill='red' style='mix-blend-mode:screen'/>",
       {{10, 20, {255, 0, 255}}, {30, 20, kBlue}}},
      {"isolation_keeps_a_blend_off_the_backdrop",
       "<rect width='40' height='40' fill='blue'/><g style='isolation:isolate'>"
       "<rect width='20' height='40' fill='red' style='mix-blend-mode:multiply'/></g>",
       {{10, 20, kRed}, {30, 20, kBlue}}},
      {"group_opacity_inside_a_pattern_cell",
       "<pattern id='p' width='20' height='20' patternUnits='userSpaceOnUse'><g opacity='0.5'>"
       "<rect width='20' height='20' fill='red'/><rect width='10' height='10' fill='red'/></g>"
       "</pattern><rect width='40' height='40' fill='url(#p)'/>",
       {{5, 5, kPink}, {15, 15, kPink}, {25, 25, kPink}}},
      {"clip_children_keep_their_own_rules",
       "<clipPath id='c'><path clip-rule='evenodd' d='M0 0H20V40H0z M5 5H15V15H5z'/>"
       "<rect x='10' width='30' height='20'/></clipPath>"
       "<rect width='40' height='40' fill='red' clip-path='url(#c)'/>",
       {{7, 10, kWhite}, {17, 10, kRed}, {30, 10, kRed}, {30, 30, kWhite}, {2, 30, kRed}}},
      // A clip's outline is worked out once for all its uses in user space; one placed
      // by the box is not.
      {"clip_in_user_space_serves_each_use",
       "<clipPath id='c'><rect width='20' height='40'/></clipPath>"
       "<rect width='40' height='20' fill='red' clip-path='url(#c)'/>"
       "<g transform='translate(10 20)'><rect x='-10' width='40' height='20' fill='blue' "
       "clip-path='url(#c)'/></g>",
       {{10, 10, kRed}, {30, 10, kWhite}, {5, 30, kWhite}, {15, 30, kBlue}, {35, 30, kWhite}}},
      {"clip_by_the_box_follows_each_box",
       "<clipPath id='b' clipPathUnits='objectBoundingBox'><rect width='0.5' height='1'/>"
       "</clipPath><rect width='40' height='10' fill='red' clip-path='url(#b)'/>"
       "<rect y='20' width='20' height='10' fill='blue' clip-path='url(#b)'/>",
       {{10, 5, kRed}, {30, 5, kWhite}, {5, 25, kBlue}, {15, 25, kWhite}}},
      {"empty_clip_hides_each_use",
       "<clipPath id='e'/><rect width='40' height='20' fill='red' clip-path='url(#e)'/>"
       "<rect y='20' width='40' height='20' fill='red' clip-path='url(#e)'/>",
       {{10, 10, kWhite}, {10, 30, kWhite}}},
  };
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of PixelCase.
// Without it a failing case would be reported as a dump of the struct's bytes instead of its name.
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

// The fixture holds no state: all that a case needs comes from GetParam().
class Pixel : public ::testing::TestWithParam<PixelCase> {};

// Each case goes the whole way: the body is wrapped in an svg, drawn to a PDF, written to disk,
// rendered by poppler and probed. A failure can therefore come from parsing, drawing or the PDF
// writer alike.
TEST_P(Pixel, MatchesWhatTheTreeAsks) {
  if (!have("pdftoppm")) GTEST_SKIP() << "poppler-utils not installed";
  const auto& c = GetParam();
  svgpdf::Options options;
  // The tree's images get their pixels through this callback. The Reach test below leaves it unset
  // and expects its image to be counted as skipped.
  options.image = two_pixels;
  auto drawn = draw_svg(svg_of(40, 40, c.body), options);
  ASSERT_TRUE(drawn);
  // The file is named after the case, so cases don't overwrite each other's output and a failing
  // one can be opened afterwards.
  const auto path = write_temp(std::string(c.name) + ".pdf", drawn->pdf);
  auto px = render(path);
  ASSERT_TRUE(px);
  // 40 px make a page of 40 × 0.75 = 30 pt, which at 96 dpi is 40 pixels again. A wrong page size
  // would shift each probe, so it is checked before them.
  EXPECT_EQ(px->width, 40);
  EXPECT_EQ(px->height, 40);
  for (const auto& p : c.probes) {
    const auto got = px->at(p.x, p.y);
    // Channels are compared one at a time, but each message prints all three, since a single
    // number says little about which colour was painted.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(got[i], p.rgb[i], kTolerance)
          << "at " << p.x << "," << p.y << " channel " << i << " got " << got[0] << " " << got[1]
          << " " << got[2];
  }
}

// The lambda replaces gtest's numeric suffixes with the case names, so a single case can be picked
// with --gtest_filter.
INSTANTIATE_TEST_SUITE_P(Cases, Pixel, ::testing::ValuesIn(pixel_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// Boxes joined by arrows with markers, dashed and round-capped: vector content only.
const char* kFlowchart = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="120">
  <defs><marker id="arrow" viewBox="0 0 10 10" refX="10" refY="5" markerWidth="6"
     markerHeight="6" orient="auto"><path d="M0 0L10 5L0 10z" fill="#333"/></marker></defs>
  <rect x="10" y="10" width="60" height="30" rx="5" fill="#def" stroke="navy"/>
  <rect x="130" y="10" width="60" height="30" fill="#fed" stroke="maroon" stroke-width="2"/>
  <rect x="70" y="80" width="60" height="30" fill="#efe" stroke="green" stroke-dasharray="4 2"/>
  <path d="M70 25H128" stroke="#333" stroke-width="1.5" marker-end="url(#arrow)"/>
  <path d="M160 40V95H132" fill="none" stroke="#333" stroke-linejoin="round"
        stroke-linecap="round" marker-end="url(#arrow)"/>
</svg>)svg";

// The same claim is checked from three sides: the drawing's own report, the bytes of the PDF, and
// poppler's list of images. The first two need no outside tools and run before the skip.
TEST(Flowchart, IsVectorsOnly) {
  auto drawn = draw_svg(kFlowchart);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->report.images, 0u);
  EXPECT_GE(drawn->report.paths, 7u);  // three boxes, two lines, two arrow heads
  const std::string pdf = text_of(drawn->pdf);
  // The dash array keeps the SVG's own 4 and 2 instead of 3 and 1.5 points, so the px to pt scale
  // is not applied to these numbers. The match is on exact text, the space before the bracket
  // included, and a change in how the writer formats arrays breaks it.
  EXPECT_NE(pdf.find("[4 2 ] 0 d"), std::string::npos);
  // In PDF, "1 J" sets a round line cap and "1 j" a round line join. Both come from the second
  // arrow's line, the one element here that asks for them.
  EXPECT_NE(pdf.find("1 J"), std::string::npos);
  EXPECT_NE(pdf.find("1 j"), std::string::npos);
  EXPECT_EQ(pdf.find("/Subtype /Image"), std::string::npos);
  // Skipping this late doesn't hide a failure above: gtest still reports a test with a failed
  // expectation as failed.
  if (!have("pdfimages")) GTEST_SKIP() << "poppler-utils not installed";
  const auto path = write_temp("flowchart.pdf", drawn->pdf);
  const auto list = run("pdfimages -list '" + path.string() + "'");
  // This one is an ASSERT because the line count below means nothing when the command itself
  // failed; its message would be counted instead.
  ASSERT_EQ(list.status, 0) << list.output;
  // The header and its rule, and no image rows.
  EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'), 2) << list.output;
  // The page is the svg's size in points: 200 × 0.75 = 150 and 120 × 0.75 = 90.
  const auto info = run("pdfinfo '" + path.string() + "'");
  EXPECT_NE(info.output.find("150 x 90 pts"), std::string::npos) << info.output;
}

// Two text elements cover two things at once: the filled one checks extraction and middle
// anchoring, the stroke-only one checks the text rendering mode.
TEST(Text, IsSelectableInTheEmbeddedFace) {
  auto options = with_dejavu();
  if (!options || !have("pdftotext") || !have("pdffonts")) GTEST_SKIP() << "no DejaVu or poppler";
  // The second argument, the drawing options, stays at its defaults. The font set goes in the
  // third, which is for the tree, because text is matched to faces there.
  auto drawn = draw_svg(
      svg_of(200, 40,
             "<text x='100' y='20' text-anchor='middle' font-family='DejaVu Sans' "
             "font-size='12'>Office hours</text><text x='190' y='35' text-anchor='end' "
             "font-family='DejaVu Sans' font-size='10' stroke='blue' fill='none'>End</text>"),
      {}, *options);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->report.texts, 2u);
  const std::string pdf = text_of(drawn->pdf);
  EXPECT_NE(pdf.find("1 Tr"), std::string::npos);  // stroked only
  const auto path = write_temp("text.pdf", drawn->pdf);
  // The trailing "-" makes pdftotext write to standard output, which run() captures.
  const auto text = run("pdftotext '" + path.string() + "' -").output;
  EXPECT_NE(text.find("Office hours"), std::string::npos) << text;  // through the ligature
  EXPECT_NE(text.find("End"), std::string::npos) << text;
  const auto fonts = run("pdffonts '" + path.string() + "'").output;
  EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("yes yes yes"), std::string::npos) << fonts;  // embedded, subset, ToUnicode
  // Anchored in the middle: the words straddle x = 100px (75pt).
  const auto boxes = run("pdftotext -bbox '" + path.string() + "' -").output;
  // The first xMin in the listing is the left edge of "Office", the first word on the page.
  const auto first = boxes.find("xMin=\"");
  // In poppler's tag, xMax and yMax stand just before the word. Starting 60 characters back from
  // ">hours<" lands inside that word's own tag but ahead of its xMax, so the next xMax found is
  // the right edge of "hours" and not that of "Office".
  const auto last = boxes.find("xMax=\"", boxes.find(">hours<") - 60);
  ASSERT_NE(first, std::string::npos) << boxes;
  // The 6 skips the characters of xMin=" or xMax=", and stod stops by itself at the closing quote.
  const double x0 = std::stod(boxes.substr(first + 6)), x1 = std::stod(boxes.substr(last + 6));
  // Half way between the outer edges must be the anchor, 100 px × 0.75 = 75 pt. Start or end
  // anchoring would be off by half the width of the text, far more than 1.5 pt.
  EXPECT_NEAR((x0 + x1) / 2, 75, 1.5) << boxes;
}

// The lists go by character: entry 2, counted from zero, moves "c" and entry 4 moves "e". A shift
// carries on to the characters after it, so "d" stays beside "c", and "f" and "g", which have no
// entry of their own, follow "e".
TEST(Text, PerCharacterShiftsMoveWhatFollows) {
  auto options = with_dejavu();
  if (!options || !have("pdftotext")) GTEST_SKIP() << "no DejaVu or poppler";
  // "ab", then "cd" 40px further right and 10px lower, then "efg" 20px right and 15px lower again.
  auto drawn = draw_svg(svg_of(200, 60,
                               "<text x='10' y='20' font-family='DejaVu Sans' font-size='10' "
                               "dx='0 0 40 0 20' dy='0 0 10 0 15'>abcdefg</text>"),
                        {}, *options);
  ASSERT_TRUE(drawn);
  const auto path = write_temp("shifts.pdf", drawn->pdf);
  const auto boxes = run("pdftotext -bbox '" + path.string() + "' -").output;
  // Gives a word's left edge and its bottom edge in points, or -1, -1 when poppler doesn't list
  // exactly that word. It finds the word's text first and then walks back to the opening of the
  // same tag, so that the numbers belong to that word. The exact match also proves that the shifts
  // split the text into these three words.
  auto word = [&](const std::string& w) -> std::pair<double, double> {
    const auto end = boxes.find(">" + w + "<");
    if (end == std::string::npos) return {-1, -1};
    const auto line = boxes.rfind("<word", end);
    const auto x = boxes.find("xMin=\"", line), y = boxes.find("yMax=\"", line);
    // Both prefixes, xMin=" and yMax=", are six characters long.
    return {std::stod(boxes.substr(x + 6)), std::stod(boxes.substr(y + 6))};
  };
  const auto ab = word("ab"), cd = word("cd"), efg = word("efg");
  // A missing word comes back as -1 and stops the test here, before the differences are taken.
  ASSERT_GT(ab.first, 0) << boxes;
  ASSERT_GT(cd.first, 0) << boxes;
  ASSERT_GT(efg.first, 0) << boxes;
  EXPECT_NEAR(ab.first, 7.5, 1) << boxes;
  // Heights in the listing grow downwards, so lower text has the larger yMax: 10 px × 0.75 = 7.5
  // pt.
  EXPECT_NEAR(cd.second - ab.second, 7.5, 1) << boxes;     // 10px lower
  // The shift alone is 40 × 0.75 = 30 pt, and the width of "ab" comes on top, so the distance must
  // be more than 30.
  EXPECT_GT(cd.first - ab.first, 30) << boxes;             // 40px right of where it was
  EXPECT_NEAR(efg.second - cd.second, 11.25, 1) << boxes;  // 15px lower than "cd"
  // 20 px are 15 pt; the rest up to 20 has to come from the width of "cd".
  EXPECT_GT(efg.first - cd.first, 20) << boxes;
}

// Each decoration is drawn twice, without and with the attribute, and the same pixel is read both
// times. The run without it proves that the pixel is empty by itself, so red in the second run can
// only be the band.
TEST(Text, DecorationsAreBandsInTheTextsPaint) {
  auto options = with_dejavu();
  if (!options || !have("pdftoppm")) GTEST_SKIP() << "no DejaVu or poppler";
  // Baseline at y = 30px, 40px type: the underline just below it, the line-through
  // about 10px above it, both across the middle of the "o", where it has no ink.
  const struct {
    const char* decoration;
    // The pixel row to read, expected to lie within the band.
    int y;
  } cases[] = {{"underline", 31}, {"line-through", 19}};
  for (const auto& c : cases) {
    for (const bool on : {false, true}) {
      auto drawn =
          draw_svg(svg_of(60, 40,
                          std::string("<text x='5' y='30' font-family='DejaVu Sans' "
                                      "font-size='40' fill='red'") +
                              (on ? " text-decoration='" + std::string(c.decoration) + "'" : "") +
                              ">o</text>"),
                   {}, *options);
      ASSERT_TRUE(drawn);
      // Each pass writes the same file name. That works because render() has read the file before
      // the next pass replaces it.
      auto px = render(write_temp("decoration.pdf", drawn->pdf));
      ASSERT_TRUE(px);
      const auto got = px->at(17, c.y);
      // The green channel decides, because red is 255 both in red paint and on white paper, while
      // green is near 0 in the one and 255 in the other.
      EXPECT_EQ(got[1] < 100, on) << c.decoration << " " << on << ": " << got[0] << " " << got[1]
                                  << " " << got[2];
    }
  }
}

// The clip text has fill='none' on purpose: a clip uses the outlines of the glyphs and not their
// paint, so the red must still show through.
TEST(Text, ClipsByGlyphs) {
  auto options = with_dejavu();
  if (!options || !have("pdftoppm")) GTEST_SKIP() << "no DejaVu or poppler";
  // A 40px "H" at x = 0 clips a red square: its left stem (about 4 to 8px) shows red, the
  // gap between the stems above the bar stays white, and so does the far right.
  auto drawn = draw_svg(svg_of(60, 40,
                               "<clipPath id='t'><text x='0' y='36' font-family='DejaVu Sans' "
                               "font-size='40' fill='none'>H</text></clipPath>"
                               "<rect width='60' height='40' fill='red' clip-path='url(#t)'/>"),
                        {}, *options);
  ASSERT_TRUE(drawn);
  // Clipping by glyphs has to count as exact, not as an approximation, besides looking right.
  EXPECT_EQ(drawn->report.approximated, 0u);
  auto px = render(write_temp("text_clip.pdf", drawn->pdf));
  ASSERT_TRUE(px);
  const auto stem = px->at(6, 20), gap = px->at(16, 14), right = px->at(55, 20);
  // A red channel above 200 rules out black or dark ink, but white passes as well; the low green
  // channel on the next line is what proves the red.
  EXPECT_GT(stem[0], 200);
  EXPECT_LT(stem[1], 60) << stem[0] << " " << stem[1] << " " << stem[2];
  EXPECT_GT(gap[1], 200) << gap[0] << " " << gap[1] << " " << gap[2];
  EXPECT_GT(right[1], 200);
}

// The two probes are one point of the glyph before and after the turn. Seen from the origin (10,
// 30), pixel (14, 20) lies at (4, -10). Turning by 90 degrees with y pointing down takes (x, y) to
// (-y, x), here (10, 4), which is pixel (20, 34).
TEST(Text, RotateTurnsEachCharacter) {
  auto options = with_dejavu();
  if (!options || !have("pdftoppm")) GTEST_SKIP() << "no DejaVu or poppler";
  // An "l" is an upright bar; turned 90 degrees about its origin it lies along the baseline.
  for (const bool turned : {false, true}) {
    auto drawn = draw_svg(svg_of(40, 40,
                                 std::string("<text x='10' y='30' font-family='DejaVu Sans' "
                                             "font-size='30'") +
                                     (turned ? " rotate='90'" : "") + ">l</text>"),
                          {}, *options);
    ASSERT_TRUE(drawn);
    auto px = render(write_temp("rotate.pdf", drawn->pdf));
    ASSERT_TRUE(px);
    // Each probe must be dark in one pass and light in the other, so a glyph drawn in both places,
    // or in neither, fails.
    EXPECT_EQ(px->at(14, 20)[0] < 128, !turned) << turned;
    EXPECT_EQ(px->at(20, 34)[0] < 128, turned) << turned;
  }
}

// Twenty letters are far more than 30 px can hold, so both the placing along the path and the cut
// at its end are put to the test.
TEST(Text, AlongAPathUntilItEnds) {
  auto options = with_dejavu();
  if (!options || !have("pdftoppm")) GTEST_SKIP() << "no DejaVu or poppler";
  // A path 30px down the middle: the glyphs turn to run down it, rising to its right,
  // and those whose middle lies past its end are dropped.
  auto drawn = draw_svg(svg_of(60, 60,
                               "<path id='p' d='M30 0V30'/><text font-family='DejaVu Sans' "
                               "font-size='10'><textPath href='#p' startOffset='2'>"
                               "HHHHHHHHHHHHHHHHHHHH</textPath></text>"),
                        {}, *options);
  ASSERT_TRUE(drawn);
  auto px = render(write_temp("text_path.pdf", drawn->pdf));
  ASSERT_TRUE(px);
  // Dark pixels are counted by region instead of being probed at set places, so the test doesn't
  // depend on where exactly each glyph lands.
  int along = 0, past = 0, left = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      if (px->at(x, y)[0] >= 128) continue;
      // The path ends at y = 30, but a glyph whose middle lies just before the end may reach a
      // little beyond it, so rows up to 33 are allowed. This comes first, so that anything lower
      // counts as past, on either side of the path.
      if (y > 33)
        ++past;
      else if (x >= 30)
        ++along;
      else
        ++left;
    }
  EXPECT_GT(along, 30);
  EXPECT_EQ(past, 0);
  // A path running down turns the glyphs' up direction towards the right, so ink at x < 30 would
  // mean that they face the wrong way.
  EXPECT_EQ(left, 0);
  // A start offset in percent is of the path's length: half way down, the first half
  // stays empty.
  auto half = draw_svg(svg_of(60, 60,
                              "<defs><path id='p' d='M30 0V30'/></defs><text "
                              "font-family='DejaVu Sans' font-size='10'><textPath href='#p' "
                              "startOffset='50%'>"
                              "HHHHHHHHHHHHHHHHHHHH</textPath></text>"),
                       {}, *options);
  ASSERT_TRUE(half);
  auto hp = render(write_temp("text_path_half.pdf", half->pdf));
  ASSERT_TRUE(hp);
  int top = 0, bottom = 0;
  // Half of the 30 px path is 15, where the first glyph may start. Splitting at row 14 leaves one
  // row to spare for antialiasing, and stopping before row 34 matches the overhang allowed above.
  for (int y = 0; y < 34; ++y)
    for (int x = 30; x < 60; ++x)
      if (hp->at(x, y)[0] < 128) ++(y < 14 ? top : bottom);
  EXPECT_EQ(top, 0);
  EXPECT_GT(bottom, 10);
  // Each drawn glyph keeps its text.
  const auto text = run("pdftotext '" + write_temp("text_path.pdf", drawn->pdf).string() + "' -");
  EXPECT_NE(text.output.find('H'), std::string::npos);
}

// A tree whose text has one Noto face (fonts-noto-core), for every character.
std::optional<svg::Options> with_noto(const char* file, const char* family) {
  const std::string path = std::string("/usr/share/fonts/truetype/noto/") + file;
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty optional, which the caller turns into a skipped test.
  if (!in) return std::nullopt;
  auto data = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>());
  svg::Face face;
  face.source = {data, *data};
  face.families = {{family, "en"}};
  // Claiming every character makes this face serve the Latin "ab" and "cd" as well as the
  // right-to-left words, so no second font is needed.
  face.covers = [](char32_t) { return true; };
  svg::Options options;
  svg::make_mut(options.fontdb).push(std::move(face));
  return options;
}

// The source holds "ab", first, second, "cd" in reading order. In a left-to-right line the
// right-to-left stretch is reversed as a whole, so from left to right the page must show "ab",
// second, first, "cd".
TEST(Text, RightToLeftRunsReadFromTheRight) {
  if (!have("pdftotext")) GTEST_SKIP() << "no poppler";
  const struct {
    const char* file;
    const char* family;
    const char* first;   // the first right-to-left word, which is to be seen on the right
    const char* second;  // after it, to its left
  } cases[] = {
      {"NotoSansHebrew-Regular.ttf", "Noto Sans Hebrew", "\u05E9\u05DC\u05D5\u05DD",
       "\u05E2\u05D5\u05DC\u05DD"},
      {"NotoSansArabic-Regular.ttf", "Noto Sans Arabic", "\u0645\u0631\u062D\u0628\u0627",
       "\u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
  };
  for (const auto& c : cases) {
    auto options = with_noto(c.file, c.family);
    // A skip returns from the whole test, so when one face is missing the cases after it don't run
    // either.
    if (!options) GTEST_SKIP() << "fonts-noto-core not installed";
    auto drawn =
        draw_svg(svg_of(300, 60,
                        std::string("<text x='10' y='40' font-family='") + c.family +
                            "' font-size='20'>ab " + c.first + " " + c.second + " cd</text>"),
                 {}, *options);
    ASSERT_TRUE(drawn);
    const auto boxes =
        run("pdftotext -bbox '" + write_temp("bidi.pdf", drawn->pdf).string() + "' -").output;
    // poppler lists a word's characters as they are seen, left to right.
    auto x_of = [&](const std::string& word) {
      // Builds the word back to front, since poppler lists what is seen from left to right. It
      // goes by whole characters, because reversing the bytes would break the UTF-8.
      std::string seen;
      for (std::size_t i = 0; i < word.size();) {
        // Counts the bytes of one character: its first byte plus the continuation bytes after it,
        // which all have the bit pattern 10xxxxxx. A Hebrew letter such as U+05E9 takes two bytes,
        // so n becomes 2.
        std::size_t n = 1;
        while (i + n < word.size() && (static_cast<unsigned char>(word[i + n]) & 0xC0) == 0x80) ++n;
        seen.insert(0, word.substr(i, n));
        i += n;
      }
      // A word may hold a left-to-right neighbour too.
      auto end = boxes.find(seen + "<");
      if (end == std::string::npos) end = boxes.find(word + "<");
      if (end == std::string::npos) end = boxes.find(">" + seen);
      if (end == std::string::npos) return -1.0;
      // Walks back to the opening of the tag that holds the match and reads its xMin. For a joined
      // word this is the left edge of the whole, not of the part that matched.
      return std::stod(boxes.substr(boxes.find("xMin=\"", boxes.rfind("<word", end)) + 6));
    };
    const double first = x_of(c.first), second = x_of(c.second);
    // x_of gives -1 for a word it can't find, and a real position on this page is not negative.
    ASSERT_GE(first, 0) << boxes;
    ASSERT_GE(second, 0) << boxes;
    EXPECT_GT(first, second) << c.family << "\n" << boxes;
  }
}

// The bound is read off the report and not the pixels, so this test needs the font but no poppler.
TEST(Text, AHugeChunkIsBounded) {
  auto options = with_dejavu();
  if (!options) GTEST_SKIP() << "no DejaVu";
  // 4 MB of text along a path: the first mebibyte is shaped and drawn, the rest left out.
  std::string words;
  // 4 << 20 is 4,194,304 bytes. The loop adds 12 at a time and stops at the first total that
  // reaches it: 349,526 copies, 4,194,312 bytes.
  words.reserve(4 << 20);
  while (words.size() < (4u << 20)) words += "lorem ipsum ";
  auto drawn = draw_svg(svg_of(40, 40,
                               "<path id='p' d='M0 20H40'/><text font-family='DejaVu Sans'>"
                               "<textPath href='#p'>" +
                                   words + "</textPath></text>"),
                        {}, *options);
  ASSERT_TRUE(drawn);
  // The text left out has to be reported, so that a caller can tell that the drawing is
  // incomplete.
  EXPECT_GE(drawn->report.skipped, 1u);
  // One mebibyte in 32 KiB segments makes 32; the limit of 40 leaves some room for uneven cuts.
  EXPECT_LE(drawn->report.texts, 40u);  // 32 KiB segments of one mebibyte
}

TEST(Reach, WhatCannotBeShownIsCounted) {
  // No pixels for the raster; a filter over content cairo is not given (a mask inside);
  // a mask, which is drawn.
  auto drawn = draw_svg(svg_of(40, 40,
                               "<image width='10' height='10' xlink:href='" + kPng +
                                   "'/><mask id='m'><rect width='10' height='10' fill='white'/>"
                                   "</mask><rect width='5' height='5' mask='url(#m)'/>"
                                   "<filter id='f'><feOffset dx='1'/></filter>"
                                   "<g filter='url(#f)'><rect width='5' height='5' "
                                   "mask='url(#m)'/></g>"));
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->report.images, 0u);
  // This is the image: no drawing options are passed, so nothing supplies its pixels.
  EXPECT_EQ(drawn->report.skipped, 1u);
  // This is the filtered group alone. The other masked rect is drawn as asked and adds nothing to
  // the count.
  EXPECT_EQ(drawn->report.approximated, 1u);
  // Without a document to hold groups, masks and group opacity are approximated.
  auto tree = svg::Tree::from_data(
      svg_of(40, 40,
             "<mask id='m'><rect width='10' height='10' fill='white'/></mask>"
             "<g opacity='0.5'><rect width='5' height='5' mask='url(#m)'/><rect width='9' "
             "height='9'/></g>"),
      {});
  ASSERT_TRUE(tree);
  pdfw::Document doc;
  ASSERT_TRUE(doc.start_page({30, 30}));
  // The options are left empty even though a document exists, and that is what forces the
  // fallback. The two counts are the mask and the group's opacity. The group holds two overlapping
  // rects on purpose: half opacity on each would give 0.75 cover where they overlap instead of
  // 0.5, so it can't simply be handed down to them.
  EXPECT_EQ(svgpdf::draw(*tree, doc.surface(), {30, 30}, {}).approximated, 2u);
}

// Each case asks for work far beyond what a 40 × 40 drawing can show, or for geometry that
// collapses to nothing. Coming to an end is itself part of the check; the rest is that a PDF is
// still made and stays small.
TEST(Bounds, PathologicalPaintsEnd) {
  struct Case {
    const char* name;
    std::string body;
  };
  std::string nested;
  // Each pattern is filled by the next one, p0 by p1 and so on. The last, p39, names p40, which is
  // not defined, so the chain ends in a broken reference and not in a loop.
  for (int i = 0; i < 40; ++i)
    nested += "<pattern id='p" + std::to_string(i) +
              "' width='4' height='4' patternUnits='userSpaceOnUse'><rect width='2' height='2' "
              "fill='url(#p" +
              std::to_string(i + 1) + ")'/></pattern>";
  nested += "<rect width='40' height='40' fill='url(#p0)'/>";
  // 10^5 masks, each masked by the next: on the mask itself, and on its content.
  std::string masks_on_masks, masks_in_masks;
  // The chains differ in where the link sits, which leads through different paths: one on the mask
  // element, the other on the rect inside it. Code that followed either by plain recursion would
  // go 100,000 calls deep. The last mask again names one that doesn't exist.
  for (int i = 0; i < 100'000; ++i) {
    const auto id = std::to_string(i), next = std::to_string(i + 1);
    masks_on_masks += "<mask id='m" + id + "' mask='url(#m" + next +
                      ")'><rect width='40' height='40' fill='white'/></mask>";
    masks_in_masks += "<mask id='m" + id +
                      "'><rect width='40' height='40' fill='white' mask='url(#m" + next +
                      ")'/></mask>";
  }
  // The chain has to be entered from something drawn; without this rect no mask would be used at
  // all.
  masks_on_masks += "<rect width='40' height='40' fill='red' mask='url(#m0)'/>";
  masks_in_masks += "<rect width='40' height='40' fill='red' mask='url(#m0)'/>";
  // Some of the sizes: a gradient length of 0.000001 across 40 units would need 40,000,000 repeats
  // if each had its own stops, and dashes of 1e-30 on an outline 1e38 long can't be listed at all.
  // The scale(0) group has a matrix without an inverse, and the vertical line has a box of zero
  // width, which leaves object box units nothing to scale by.
  const std::vector<Case> cases = {
      {"reflect_over_a_tiny_length",
       "<linearGradient id='g' gradientUnits='userSpaceOnUse' x2='0.000001' "
       "spreadMethod='reflect'><stop offset='0' stop-color='red'/><stop offset='1' "
       "stop-color='blue'/></linearGradient><rect width='40' height='40' fill='url(#g)'/>"},
      {"repeat_radial_of_a_tiny_radius",
       "<radialGradient id='g' gradientUnits='userSpaceOnUse' r='0.000001' "
       "spreadMethod='repeat'><stop offset='0' stop-color='red'/><stop offset='1' "
       "stop-color='blue'/></radialGradient><rect width='40' height='40' fill='url(#g)'/>"},
      {"patterns_forty_deep", nested},
      {"masks_on_masks", masks_on_masks},
      {"masks_in_masks", masks_in_masks},
      {"mask_of_an_element_without_area",
       "<mask id='m'><rect width='40' height='40' fill='white'/></mask>"
       "<path d='M0 0H40' stroke='red' mask='url(#m)'/>"},
      {"clip_of_text_with_no_face",
       "<clipPath id='t'><text x='0' y='20'>Clip</text><rect width='1' height='1'/>"
       "</clipPath><rect width='40' height='40' clip-path='url(#t)'/>"},
      {"opacity_under_a_collapsed_transform",
       "<g transform='scale(0)' opacity='0.5'><rect width='4' height='4'/><rect "
       "width='5' height='5'/></g>"},
      {"zero_width_box_with_object_units",
       "<linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' "
       "stop-color='blue'/></linearGradient><path d='M10 0V40' stroke='url(#g)'/>"},
      {"huge_numbers",
       "<rect width='1e38' height='1e38' stroke='red' stroke-width='1e38' "
       "stroke-dasharray='1e-30 1e-30'/>"},
  };
  for (const auto& c : cases) {
    auto drawn = draw_svg(svg_of(40, 40, c.body));
    // Even an impossible paint must yield a document. The name is added to the message because all
    // the cases share one test.
    ASSERT_TRUE(drawn) << c.name;
    // A bounded number of stops and cells, whatever the input asks.
    EXPECT_LT(drawn->pdf.size(), 2'000'000u) << c.name;
  }
}

// One tree and one surface serve all four calls, so the size is the only thing that changes
// between them.
TEST(Size, ZeroOrNonFiniteDrawsNothing) {
  auto tree = svg::Tree::from_data(svg_of(40, 40, "<rect width='40' height='40'/>"), {});
  ASSERT_TRUE(tree);
  pdfw::Document doc;
  ASSERT_TRUE(doc.start_page({30, 30}));
  // Zero, negative and NaN are separate cases because comparisons with NaN are false: a check such
  // as size <= 0 would stop the first two and let NaN through.
  for (const pdfw::Size size : {pdfw::Size{0, 30}, pdfw::Size{30, -1},
                                pdfw::Size{std::numeric_limits<float>::quiet_NaN(), 30}}) {
    const auto report = svgpdf::draw(*tree, doc.surface(), size, {});
    EXPECT_EQ(report.paths, 0u);
  }
  // The control: the same tree at a valid size draws its one rect. This shows that the zeros above
  // were due to the size, and that the refused calls left the surface usable.
  EXPECT_EQ(svgpdf::draw(*tree, doc.surface(), {30, 30}, {}).paths, 1u);
}

}  // namespace
}  // namespace svgpdf_test
