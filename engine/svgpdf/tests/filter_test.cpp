// Filtered elements as a reader sees them: one image with its soft mask at four times
// the filter region, its pixels through poppler at 96 dpi, and the bounds that keep
// hostile filters small.

#include <gtest/gtest.h>

#include "support.hpp"

namespace svgpdf_test {
namespace {

// Declares the xlink prefix as well, because one case refers to its element through xlink:href.
std::string svg_of(int w, int h, const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
         "width='" +
         std::to_string(w) + "' height='" + std::to_string(h) + "'>" + body + "</svg>";
}

// The whole drawing as the region, in user units.
const std::string kWhole = "filterUnits='userSpaceOnUse' x='0' y='0' width='40' height='40'";

// A pixel of the rendered page and the colour wanted there. The page is rendered at one pixel per
// user unit, so x and y are also coordinates in the case's SVG: the probe 20, 20 is the middle of
// the 40 × 40 drawing.
struct Probe {
  int x, y;
  std::array<int, 3> rgb;
};

// One row of the table: the body is drawn once, and every probe is read from that single
// rendering. A probe inside the expected shape is mostly paired with one outside it, so that a
// filter which paints too much fails as well as one which paints too little.
struct FilterCase {
  const char* name;
  std::string body;  // inside a 40 × 40 svg
  std::vector<Probe> probes;
  // The value wanted in the report's `filtered`. It is 0 where the filter cannot be run or the
  // content is drawn plainly, and 2 where two elements are each filtered. A filter that runs but
  // gives a transparent image still counts as 1.
  std::size_t filtered = 1;
};

// A 2 × 1 PNG, red then blue; the test's own decoder gives its pixels.
const std::string kPng =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==";

// The decoder ignores the image it is handed and returns two RGBA pixels, so the tests do not
// depend on a PNG decoder. The pixels have to agree with kPng's description, since the raster
// cases expect red on the left and blue on the right.
svgpdf::Options with_pixels() {
  svgpdf::Options o;
  o.pixels = [](const svg::Image&) -> std::optional<svgpdf::Pixels> {
    return svgpdf::Pixels{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  };
  return o;
}

// kPink is red at half opacity over the white page: green and blue are 255 · 0.5 = 127.5, rounded
// to 128, and red stays 255.
const std::array<int, 3> kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kLime{0, 255, 0},
    kBlack{0, 0, 0}, kPink{255, 128, 128};

// Where a case gives no region, SVG's default applies: the element's box and a tenth of its size
// more on each side. The 20-unit square at 10 thus has a region from 8 to 32, so the probe at 9,
// 20 lies outside the square but inside the region, where a flood or a light shows, and 5, 5 lies
// outside both. Cases that move or spread the element further use kWhole, or the default region
// would cut the result off.
std::vector<FilterCase> cases() {
  // Both shapes are left as open tags: each case appends its own filter or mask attribute, or just
  // the end of the tag, and has to close the element itself.
  const std::string red_square = "<rect x='10' y='10' width='20' height='20' fill='red' ";
  // The corner probe at 11, 11 is 9 · √2 ≈ 12.7 units from the centre, so it is outside the radius
  // of 10 but inside the shape's box. That tells a result cut to the disc from one that fills the
  // box.
  const std::string red_disc = "<circle cx='20' cy='20' r='10' fill='red' ";
  // Saturate zero turns red into its luminance, 0.2126. In sRGB that is 0.2126 · 255 ≈ 54; in
  // linear RGB, the default, it is encoded back to sRGB as about 127. The displacement map's red
  // of 255 shifts the lookup by 20 · (1 − 0.5) = 10 units, so pixel 5 reads the square at 15 and
  // pixel 25 reads the empty 35. The tile is 20 × 10, so 25, 15 repeats 5, 5. The sliced 2 × 1
  // raster is scaled to 80 × 40, and its first 20 units are all red.
  return {
      {"flood_fills_the_region",
       "<filter id='f' x='0' y='0' width='1' height='1'><feFlood flood-color='blue'/></filter>" +
           red_square + "filter='url(#f)'/>",
       {{20, 20, kBlue}, {11, 11, kBlue}, {5, 5, kWhite}}},
      {"offset_moves_the_element",
       "<filter id='f' " + kWhole + "><feOffset dx='20'/></filter>" +
           "<rect width='20' height='20' fill='red' filter='url(#f)'/>",
       {{30, 10, kRed}, {10, 10, kWhite}}},
      {"saturate_zero_in_linear_rgb",
       "<filter id='f'><feColorMatrix type='saturate' values='0'/></filter>" + red_square +
           "filter='url(#f)'/>",
       {{20, 20, {127, 127, 127}}}},
      {"saturate_zero_in_srgb",
       "<filter id='f' color-interpolation-filters='sRGB'><feColorMatrix type='saturate' "
       "values='0'/></filter>" +
           red_square + "filter='url(#f)'/>",
       {{20, 20, {54, 54, 54}}}},
      {"composite_in_keeps_the_source_shape",
       "<filter id='f'><feFlood flood-color='blue' result='b'/>"
       "<feComposite in='b' in2='SourceGraphic' operator='in'/></filter>" +
           red_disc + "filter='url(#f)'/>",
       {{20, 20, kBlue}, {11, 11, kWhite}}},
      {"composite_arithmetic_halves",
       "<filter id='f'><feComposite in='SourceGraphic' in2='SourceGraphic' operator='arithmetic' "
       "k2='0.5'/></filter>" +
           red_square + "filter='url(#f)'/>",
       {{20, 20, kPink}}},
      {"blend_multiply_over_a_flood",
       "<filter id='f'><feFlood flood-color='#00ff00' result='g'/>"
       "<feBlend in='SourceGraphic' in2='g' mode='multiply'/></filter>"
       "<rect x='10' y='10' width='20' height='20' fill='yellow' filter='url(#f)'/>",
       {{20, 20, kLime}, {9, 20, kLime}, {5, 5, kWhite}}},
      {"in2_before_in_is_still_the_backdrop",
       "<filter id='f'><feFlood flood-color='#00ff00' result='g'/>"
       "<feBlend in2='g' in='SourceGraphic' mode='normal'/></filter>" +
           red_square + "filter='url(#f)'/>",
       {{20, 20, kRed}, {9, 20, kLime}}},
      {"merge_in_node_order",
       "<filter id='f'><feFlood flood-color='blue' result='b'/><feMerge><feMergeNode in='b'/>"
       "<feMergeNode in='SourceGraphic'/></feMerge></filter>" +
           red_disc + "filter='url(#f)'/>",
       {{20, 20, kRed}, {11, 11, kBlue}}},
      {"drop_shadow_below_and_right",
       "<filter id='f' " + kWhole +
           "><feDropShadow dx='10' dy='10' stdDeviation='0'/></filter>"
           "<rect x='5' y='5' width='15' height='15' fill='red' filter='url(#f)'/>",
       {{10, 10, kRed}, {25, 25, kBlack}, {35, 35, kWhite}}},
      {"blur_keeps_the_middle",
       "<filter id='f' " + kWhole + "><feGaussianBlur stdDeviation='2'/></filter>" + red_square +
           "filter='url(#f)'/>",
       {{20, 20, kRed}, {1, 20, kWhite}}},
      {"primitive_subregion_clips_the_result",
       "<filter id='f' " + kWhole +
           "><feFlood flood-color='blue' x='0' y='0' width='20' height='40'/></filter>" +
           red_square + "filter='url(#f)'/>",
       {{10, 20, kBlue}, {30, 20, kWhite}}},
      {"group_opacity_fades_the_image",
       "<filter id='f'><feOffset/></filter><g opacity='0.5' filter='url(#f)'>" + red_square +
           "/></g>",
       {{20, 20, kPink}}},
      {"transfer_table_inverts",
       "<filter id='f' color-interpolation-filters='sRGB'><feComponentTransfer>"
       "<feFuncR type='table' tableValues='1 0'/><feFuncB type='table' tableValues='1 0'/>"
       "</feComponentTransfer></filter>" +
           red_square + "filter='url(#f)'/>",
       {{20, 20, kBlue}}},
      {"dilate_grows",
       "<filter id='f' " + kWhole +
           "><feMorphology operator='dilate' radius='5'/></filter>"
           "<rect x='15' y='15' width='10' height='10' fill='red' filter='url(#f)'/>",
       {{12, 20, kRed}, {20, 20, kRed}, {7, 20, kWhite}}},
      {"erode_shrinks",
       "<filter id='f'><feMorphology radius='5'/></filter>" + red_square + "filter='url(#f)'/>",
       {{12, 20, kWhite}, {20, 20, kRed}}},
      {"tile_repeats_the_input_subregion",
       "<filter id='f' " + kWhole +
           "><feFlood flood-color='red' x='0' y='0' width='10' height='10' result='a'/>"
           "<feFlood flood-color='blue' x='10' y='0' width='10' height='10' result='b'/>"
           "<feMerge x='0' y='0' width='20' height='10'><feMergeNode in='a'/>"
           "<feMergeNode in='b'/></feMerge><feTile/></filter>" +
           red_square + "filter='url(#f)'/>",
       {{5, 5, kRed}, {15, 5, kBlue}, {25, 15, kRed}, {35, 35, kBlue}}},
      {"convolve_box_keeps_the_middle",
       "<filter id='f'><feConvolveMatrix order='3' kernelMatrix='1 1 1 1 1 1 1 1 1'/></filter>" +
           red_square + "filter='url(#f)'/>",
       {{20, 20, kRed}, {5, 5, kWhite}}},
      {"displacement_by_the_red_channel",
       "<filter id='f' " + kWhole +
           "><feFlood flood-color='rgb(255,128,128)' result='m'/>"
           "<feDisplacementMap in='SourceGraphic' in2='m' scale='20' xChannelSelector='R' "
           "yChannelSelector='G' color-interpolation-filters='sRGB'/>"
           "</filter>" +
           red_square + "filter='url(#f)'/>",
       {{5, 20, kRed}, {25, 20, kWhite}}},
      {"diffuse_light_from_above_lights_the_region",
       "<filter id='f'><feDiffuseLighting lighting-color='blue'><feDistantLight elevation='90'/>"
       "</feDiffuseLighting></filter>" +
           red_square + "filter='url(#f)'/>",
       {{20, 20, kBlue}, {9, 20, kBlue}, {5, 5, kWhite}}},
      {"specular_highlight_is_as_opaque_as_its_colour",
       "<filter id='f'><feSpecularLighting lighting-color='blue'><feDistantLight elevation='90'/>"
       "</feSpecularLighting></filter>" +
           red_square + "filter='url(#f)'/>",
       {{20, 20, kBlue}, {5, 5, kWhite}}},
      {"spot_light_outside_its_cone_is_dark",
       "<filter id='f' " + kWhole +
           "><feDiffuseLighting><feSpotLight x='20' y='20' z='50' pointsAtX='20' pointsAtY='20' "
           "limitingConeAngle='10'/></feDiffuseLighting></filter>" +
           red_square + "filter='url(#f)'/>",
       {{20, 20, kWhite}, {2, 2, kBlack}}},
      {"unknown_primitive_draws_nothing",
       "<filter id='f'><feWobble/></filter>" + red_square + "filter='url(#f)'/>",
       {{20, 20, kWhite}},
       0},
      {"empty_filter_draws_nothing",
       "<filter id='f'/>" + red_square + "filter='url(#f)'/>",
       {{20, 20, kWhite}},
       0},
      {"missing_filter_draws_nothing",
       red_square + "filter='url(#nowhere)'/>",
       {{20, 20, kWhite}},
       0},
      {"content_not_rasterised_draws_plainly",
       "<mask id='m'><rect width='40' height='40' fill='white'/></mask>"
       "<filter id='f'><feFlood flood-color='blue'/></filter>"
       "<g filter='url(#f)'>" +
           red_square + "mask='url(#m)'/></g>",
       {{20, 20, kRed}},
       0},
      {"raster_inside_is_filtered",
       "<filter id='f' " + kWhole +
           "><feOffset dx='20'/></filter><g filter='url(#f)'>"
           "<image width='20' height='10' preserveAspectRatio='none' href='" +
           kPng + "'/></g>",
       {{23, 5, kRed}, {37, 5, kBlue}, {5, 5, kWhite}}},
      {"image_of_an_element_where_it_stands",
       "<defs><rect id='x' width='10' height='10' fill='blue'/></defs><filter id='f' " + kWhole +
           "><feImage href='#x'/></filter>" + red_square + "filter='url(#f)'/>",
       {{5, 5, kBlue}, {20, 20, kWhite}}},
      {"image_of_an_element_in_its_subregion",
       "<defs><rect id='x' width='40' height='40' fill='blue'/></defs><filter id='f' " + kWhole +
           "><feImage href='#x' x='0' y='0' width='5' height='5'/></filter>" + red_square +
           "filter='url(#f)'/>",
       {{2, 2, kBlue}, {10, 2, kWhite}, {20, 20, kWhite}}},
      {"image_of_an_element_keeps_its_own_cascade",
       "<defs><g fill='lime'><rect id='x' width='10' height='10'/></g></defs><g fill='red'>"
       "<filter id='f' " +
           kWhole + "><feImage xlink:href='#x'/></filter>" + red_square + "filter='url(#f)'/></g>",
       {{5, 5, kLime}}},
      {"image_read_by_later_primitives",
       "<defs><rect id='x' width='10' height='10' fill='blue'/></defs><filter id='f' " + kWhole +
           "><feImage href='#x' result='i'/><feOffset in='i' dx='20'/></filter>" + red_square +
           "filter='url(#f)'/>",
       {{25, 5, kBlue}, {5, 5, kWhite}}},
      {"image_of_a_raster_meets_its_subregion",
       "<filter id='f' " + kWhole + "><feImage href='" + kPng + "'/></filter>" + red_square +
           "filter='url(#f)'/>",
       {{5, 20, kRed}, {35, 20, kBlue}, {20, 3, kWhite}, {20, 37, kWhite}}},
      {"image_of_a_raster_stretched",
       "<filter id='f' " + kWhole + "><feImage preserveAspectRatio='none' href='" + kPng +
           "'/></filter>" + red_square + "filter='url(#f)'/>",
       {{3, 3, kRed}, {37, 37, kBlue}}},
      {"image_of_a_raster_sliced_in_its_subregion",
       "<filter id='f' " + kWhole +
           "><feImage x='0' y='0' width='20' height='40' preserveAspectRatio='xMinYMid slice' "
           "href='" +
           kPng + "'/></filter>" + red_square + "filter='url(#f)'/>",
       {{5, 20, kRed}, {15, 20, kRed}, {30, 20, kWhite}}},
      {"image_naming_nothing_is_transparent",
       "<filter id='f'><feImage href='#nothing'/></filter>" + red_square + "filter='url(#f)'/>",
       {{20, 20, kWhite}}},
      {"image_of_itself_is_refused",
       "<filter id='f' " + kWhole + "><feImage href='#me'/></filter><rect id='me' x='10' y='10' " +
           "width='20' height='20' fill='red' filter='url(#f)'/>",
       {{20, 20, kWhite}}},
      // A list is a chain: the second filter greys what the first moved.
      {"a_list_runs_its_filters_in_order",
       "<filter id='a' " + kWhole + "><feOffset dx='20'/></filter><filter id='b' " + kWhole +
           " color-interpolation-filters='sRGB'><feColorMatrix type='saturate' values='0'/>"
           "</filter><rect width='20' height='20' fill='red' filter='url(#a) url(#b)'/>",
       {{30, 10, {54, 54, 54}}, {10, 10, kWhite}}},
      // The second filter's region is the right half only: its source is the first's result
      // read at the same place, and nothing is drawn outside its region.
      {"a_later_filter_keeps_its_own_region",
       "<filter id='a' " + kWhole +
           "><feOffset dx='10'/></filter><filter id='b' "
           "filterUnits='userSpaceOnUse' x='20' y='0' width='20' height='40' "
           "color-interpolation-filters='sRGB'><feColorMatrix type='saturate' values='0'/></filter>" +
           red_square + "filter='url(#a) url(#b)'/>",
       {{30, 20, {54, 54, 54}}, {37, 20, {54, 54, 54}}, {15, 20, kWhite}}},
      {"an_empty_filter_in_a_list_hides_the_element",
       "<filter id='a' " + kWhole + "><feOffset dx='10'/></filter><filter id='b'/>" + red_square +
           "filter='url(#a) url(#b)'/>",
       {{25, 20, kWhite}, {35, 20, kWhite}},
       0},
      // a's image shows b, whose own filter is not run inside it; b's image of a, which
      // would lead back, names nothing.
      {"image_loop_through_two_filters_ends",
       "<filter id='f' " + kWhole + "><feImage href='#b'/></filter><filter id='g' " + kWhole +
           "><feImage href='#a'/></filter><rect id='a' width='10' height='10' fill='red' "
           "filter='url(#f)'/><rect id='b' x='20' width='10' height='10' fill='blue' "
           "filter='url(#g)'/>",
       {{5, 5, kWhite}, {25, 5, kBlue}},
       2},
  };
}

// Holds no state of its own; it ties the test body below to the table of cases through the suite
// name.
class Filter : public ::testing::TestWithParam<FilterCase> {};

// Draws the case, compares the number of filtered elements, checks the file's structure with qpdf
// and then compares the probes. The drawing and the rendering are ASSERTs because the steps after
// them read their results; the others are EXPECTs, so one run shows every probe that is off.
TEST_P(Filter, PixelsAsTheFilterAsks) {
  if (!have("pdftoppm") || !have("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf not installed";
  const auto& c = GetParam();
  auto drawn = draw_svg(svg_of(40, 40, c.body), with_pixels());
  ASSERT_TRUE(drawn);
  // The pixels alone cannot tell a transparent result from a filter that was not run: an image
  // naming nothing and an empty filter both leave white at 20, 20, but the first counts 1 and the
  // second 0.
  EXPECT_EQ(drawn->report.filtered, c.filtered);
  const auto path = write_temp(std::string("filter_") + c.name + ".pdf", drawn->pdf);
  EXPECT_EQ(run("qpdf --check '" + path.string() + "' >/dev/null").status, 0);
  auto px = render(path);
  ASSERT_TRUE(px);
  for (const auto& p : c.probes) {
    const auto got = px->at(p.x, p.y);
    // Ten levels leave room for rounding in the colour conversions and the half opacities, yet
    // keep the two greys of the saturate cases, 54 and 127, well apart.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(got[i], p.rgb[i], 10) << "at " << p.x << "," << p.y << " channel " << i << " got "
                                        << got[0] << " " << got[1] << " " << got[2];
  }
}

// The case's name becomes both part of the test's name and part of its PDF's file name, so a new
// case needs a unique name made of letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Cases, Filter, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// The region is exactly the view, so neither clipping nor a margin changes the size: 40 · 0.75 =
// 30 points, and at four pixels per point that is 120 pixels a side.
TEST(FilterImage, IsFourTimesTheRegionWithItsMask) {
  if (!have("pdfimages")) GTEST_SKIP() << "poppler-utils not installed";
  // 40 user units are 30 points: 120 pixels.
  auto drawn =
      draw_svg(svg_of(40, 40,
                      "<filter id='f' " + kWhole +
                          "><feGaussianBlur stdDeviation='5'/></filter>"
                          "<rect x='10' y='10' width='20' height='20' filter='url(#f)'/>"));
  ASSERT_TRUE(drawn);
  const auto path = write_temp("filter_sides.pdf", drawn->pdf);
  const auto sides = image_sides(path);
  ASSERT_EQ(sides.size(), 2u);  // the image and its soft mask
  // The mask has to have the same grid as the colours, so that each pixel's opacity falls on its
  // own colour.
  EXPECT_EQ(sides[0], std::make_pair(120, 120));
  EXPECT_EQ(sides[1], std::make_pair(120, 120));
}

// A filter region hundreds of times the view is rendered only where the view shows it,
// and as far around as a blur reads (four deviations and two pixels): the view looks as
// under a region just that large, which starts on the same pixel phase.
TEST(FilterImage, OnlyWhatTheViewShowsIsRendered) {
  if (!have("pdfimages") || !have("pdftoppm")) GTEST_SKIP() << "poppler-utils not installed";
  // From -4000 to 4040 on both axes: 8040 units, which rendered whole would be 8040 · 3 = 24120
  // pixels a side.
  const std::string huge =
      "filterUnits='userSpaceOnUse' x='-4000' y='-4000' width='8040' "
      "height='8040'";
  // The first primitive leaves colours as they are and reads no neighbouring pixels; the second
  // reads 4 · 3 = 12 units around each one. Together they cover a view that needs no margin and
  // one that does.
  for (const std::string primitive :
       {"<feColorMatrix type='saturate' values='1'/>", "<feGaussianBlur stdDeviation='3'/>"}) {
    // The rect runs up to the view's right edge, so the blur there depends on what lies outside
    // the view: a margin cut too short would change those pixels.
    const auto body = [&](const std::string& region) {
      return "<filter id='f' " + region + ">" + primitive +
             "</filter><rect x='10' y='0' width='30' height='40' fill='black' filter='url(#f)'/>";
    };
    // The margin is 12 units for four deviations of 3, and two pixels of a third of a unit:
    // 12.6666667. The side is 40 + 2 · 12.6666667 = 65.3333333. The region starts 38 whole pixels
    // before the view and the huge one 12000, so both sample the drawing at the same points and
    // can be compared pixel by pixel.
    auto whole =
        draw_svg(svg_of(40, 40,
                        body("filterUnits='userSpaceOnUse' x='-12.6666667' y='-12.6666667' "
                             "width='65.3333333' height='65.3333333'")));
    auto wide = draw_svg(svg_of(40, 40, body(huge)));
    ASSERT_TRUE(whole && wide);
    const auto sides = image_sides(write_temp("filter_view_sides.pdf", wide->pdf));
    ASSERT_EQ(sides.size(), 2u) << primitive;
    // 40 units are 120 pixels; a blur reads four deviations either side.
    EXPECT_LE(sides[0].first, 120 + 2 * 4 * 3 * 3 + 8) << primitive;
    // The blur reaches 4 · 3 · 3 = 36 pixels on each side, which makes 120 + 72 = 192; the last 8
    // leave room for the two extra pixels a side and for rounding. The limit is thus 200, against
    // 24120 for the whole region.
    EXPECT_LE(sides[0].second, 120 + 2 * 4 * 3 * 3 + 8) << primitive;
    auto a = render(write_temp("filter_view_whole.pdf", whole->pdf));
    auto b = render(write_temp("filter_view_wide.pdf", wide->pdf));
    ASSERT_TRUE(a && b);
    // Samples 14 columns, from 0 to 39, near the top, in the middle and near the bottom, so that
    // both the edges of the view and the rect's edge at 10 are compared. Both files go through the
    // same renderer, so the tolerance can be tighter than for the probes against fixed colours.
    for (int x = 0; x < 40; x += 3)
      for (int y : {1, 20, 38})
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(a->at(x, y)[c], b->at(x, y)[c], 3) << primitive << " at " << x << "," << y;
  }
}

TEST(FilterImage, TextIsRenderedInItsFace) {
  // The font goes in with the tree's options, not the drawing's, since draw_svg hands those to the
  // parser; the drawing itself uses its defaults.
  auto options = with_dejavu();
  if (!options || !have("pdftoppm")) GTEST_SKIP() << "no DejaVu or poppler";
  // A tall I moved right by the filter: its stem shows there and not where it was.
  auto drawn = draw_svg(svg_of(40, 40,
                               "<filter id='f' " + kWhole +
                                   "><feOffset dx='20'/></filter><text x='0' y='36' "
                                   "font-family='DejaVu Sans' font-size='40' fill='red' "
                                   "filter='url(#f)'>I</text>"),
                        {}, *options);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->report.filtered, 1u);
  // The letter ends up as pixels in the filtered image, so the report counts one filtered element
  // and no text.
  EXPECT_EQ(drawn->report.texts, 0u);
  auto px = render(write_temp("filter_text.pdf", drawn->pdf));
  ASSERT_TRUE(px);
  // The two probes are the same point of the stem, 20 units apart: 26 = 6 + 20. Red at the first
  // shows that the glyph was found and moved, white at the second that it was not also drawn in
  // its old place.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(px->at(26, 20)[i], kRed[i], 10);
    EXPECT_NEAR(px->at(6, 20)[i], kWhite[i], 10);
  }
}

TEST(FilterImage, TurbulenceIsNoiseOfItsSeed) {
  if (!have("pdftoppm")) GTEST_SKIP() << "poppler-utils not installed";
  // Only the seed differs between the calls, so a difference between two files can come from
  // nothing else in the drawing.
  auto noise = [](int seed) {
    return draw_svg(svg_of(40, 40,
                           "<filter id='f' " + kWhole +
                               "><feTurbulence type='fractalNoise' baseFrequency='0.05' "
                               "numOctaves='2' seed='" +
                               std::to_string(seed) +
                               "'/></filter><rect width='40' height='40' filter='url(#f)'/>"));
  };
  auto a = noise(7), again = noise(7), other = noise(8);
  ASSERT_TRUE(a && again && other);
  // This compares whole files, not just the noise, so it also needs the writer to put nothing into
  // them that changes from one run to the next, such as a time or a random identifier.
  EXPECT_EQ(a->pdf, again->pdf);
  EXPECT_NE(a->pdf, other->pdf);
  auto px = render(write_temp("filter_noise.pdf", a->pdf));
  ASSERT_TRUE(px);
  // Each bound starts at the far end of the range, so the first pixel read sets both.
  int lo = 255, hi = 0;
  for (int x = 0; x < 40; ++x) {
    lo = std::min(lo, px->at(x, 20)[0]);
    hi = std::max(hi, px->at(x, 20)[0]);
  }
  // A flat fill would give a difference of 0. At a base frequency of 0.05 the noise's lattice has
  // a cell every 20 units, so the row of 40 pixels crosses two of them and has room to vary.
  EXPECT_GT(hi - lo, 20);
}

// The fill is black, so the grey on the white page depends on the blurred opacity alone, whichever
// colour space the filter works in. The row at 20 is more than six deviations from the top and
// bottom, so just the left edge at 10 shapes it.
TEST(FilterImage, BlurFadesAcrossTheEdge) {
  if (!have("pdftoppm")) GTEST_SKIP() << "poppler-utils not installed";
  auto drawn = draw_svg(svg_of(40, 40,
                               "<filter id='f' " + kWhole +
                                   "><feGaussianBlur stdDeviation='3'/></filter>"
                                   "<rect x='10' y='0' width='30' height='40' fill='black' "
                                   "filter='url(#f)'/>"));
  ASSERT_TRUE(drawn);
  auto px = render(write_temp("filter_blur_edge.pdf", drawn->pdf));
  ASSERT_TRUE(px);
  // Darker step by step into the shape, half way at its edge.
  int previous = 256;
  // Reads 2, 6, 10, 14 and 18, from 8 units outside the edge to 8 inside. Starting from 256, above
  // any channel value, lets the first comparison pass even on pure white.
  for (int x = 2; x <= 18; x += 4) {
    const int v = px->at(x, 20)[0];
    EXPECT_LT(v, previous) << "at " << x;
    previous = v;
  }
  // Pixel 10 has its centre half a unit inside the shape, so it is somewhat darker than the exact
  // half; the wide tolerance takes that in.
  EXPECT_NEAR(px->at(10, 20)[0], 128, 40);
}

}  // namespace
}  // namespace svgpdf_test
