// Hostile filters: a drawing or nothing, never a crash, a hang or a buffer past its
// bounds. Slow: the largest buffers are rendered and encoded whole.

#include <gtest/gtest.h>

#include "support.hpp"

namespace svgpdf_test {
namespace {

std::string svg_of(int w, int h, const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" +
         std::to_string(h) + "'>" + body + "</svg>";
}

const std::string kWhole = "filterUnits='userSpaceOnUse' x='0' y='0' width='40' height='40'";

TEST(FilterBounds, HostileFiltersStaySmall) {
  if (!have("qpdf")) GTEST_SKIP() << "qpdf not installed";
  // An feOffset without `in` reads the result before it, so the 2000 steps form one chain that
  // moves the rect by 2000 · 0.01 = 20 units in all.
  std::string chain = "<filter id='f' " + kWhole + ">";
  for (int i = 0; i < 2000; ++i)
    chain += "<feOffset dx='0.01' result='r" + std::to_string(i) + "'/>";
  chain += "</filter>";
  // Filters whose images show the element the next filter filters: each level converts
  // the rest again, so the tree's element budget and reference depth end the chain.
  std::string images;
  // Rect e0 is filtered by i0, whose image shows e1, itself filtered by i1, and so on; the last
  // filter, i299, names e300, which does not exist.
  for (int i = 0; i < 300; ++i)
    images += "<filter id='i" + std::to_string(i) + "' " + kWhole + "><feImage href='#e" +
              std::to_string(i + 1) + "'/></filter><rect id='e" + std::to_string(i) +
              "' width='10' height='10' filter='url(#i" + std::to_string(i) + ")'/>";
  struct Case {
    const char* name;
    std::string body;
  };
  // At three pixels per user unit, a 20000-unit region rendered whole would be 60000 pixels a
  // side. 1e-300 of a 10-unit box is positive but below the smallest float, and a horizontal path
  // has a box of zero height, so a region relative to that box has no area.
  const Case cases[] = {
      {"huge_region",
       "<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='20000' height='20000'>"
       "<feFlood flood-color='red'/></filter><rect width='10' height='10' filter='url(#f)'/>"},
      {"huge_blur",
       "<filter id='f'><feGaussianBlur stdDeviation='1e9'/></filter>"
       "<rect width='10' height='10' filter='url(#f)'/>"},
      {"long_chain", chain + "<rect width='10' height='10' filter='url(#f)'/>"},
      {"huge_region_of_an_element_image",
       "<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='20000' height='20000'>"
       "<feImage href='#x'/></filter><rect id='x' width='20000' height='20000' fill='blue'/>"
       "<rect width='10' height='10' filter='url(#f)'/>"},
      {"huge_region_of_a_raster_image",
       "<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='20000' height='20000'>"
       "<feImage preserveAspectRatio='xMidYMid slice' href='data:image/png;base64,"
       "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg=='/>"
       "</filter><rect width='10' height='10' filter='url(#f)'/>"},
      {"images_of_images", images},
      {"region_of_nothing",
       "<filter id='f' x='0' y='0' width='1e-300' height='1'><feFlood/></filter>"
       "<rect width='10' height='10' filter='url(#f)'/>"},
      {"box_of_nothing", "<filter id='f'><feFlood/></filter><path d='M0 0H10' filter='url(#f)'/>"},
  };
  svgpdf::Options options;
  // Answers with the same two RGBA pixels, red then blue, whatever image it is asked about: 2 · 1
  // · 4 = 8 bytes.
  options.pixels = [](const svg::Image&) -> std::optional<svgpdf::Pixels> {
    return svgpdf::Pixels{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  };
  for (const auto& c : cases) {
    auto drawn = draw_svg(svg_of(40, 40, c.body), options);
    // A failed ASSERT ends the whole test, so later cases are not run; the EXPECTs below let the
    // loop go on.
    ASSERT_TRUE(drawn) << c.name;
    const auto path = write_temp(std::string("filter_bounds_") + c.name + ".pdf", drawn->pdf);
    EXPECT_EQ(run("qpdf --check '" + path.string() + "' >/dev/null").status, 0) << c.name;
    // A case that draws no image gives an empty list and passes. Soft masks have rows too, so they
    // meet the same limit.
    for (const auto& [w, h] : image_sides(path)) {
      EXPECT_LE(w, 4096) << c.name;
      EXPECT_LE(h, 4096) << c.name;
    }
  }
}

}  // namespace
}  // namespace svgpdf_test
