// Every icon of the archive survives the SVG sanitiser with its drawing intact.
#include <gtest/gtest.h>

#include "icon_data.hpp"
#include "quarnel/extras/icons.hpp"
#include "quarnel/html/sanitize.hpp"
#include "zip_index.hpp"

namespace quarnel::extras {
namespace {

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST(IconSvg, EveryIconPassesTheSvgSanitiser) {
  std::optional<detail::ZipIndex> index = detail::ZipIndex::open(detail::stored_archive());
  ASSERT_TRUE(index);
  std::size_t icons = 0;
  for (std::string_view path : index->names()) {
    if (path == "emoji.json") continue;
    SCOPED_TRACE(path);
    ++icons;
    std::optional<std::string> svg = entry(path);
    ASSERT_TRUE(svg);
    ASSERT_TRUE(svg->starts_with("<svg ") && svg->ends_with("</svg>"));
    std::string clean = html::clean_svg(*svg);
    ASSERT_TRUE(clean.starts_with("<svg ")) << clean.substr(0, 200);
    EXPECT_NE(clean.find("viewBox=\""), std::string::npos);
    EXPECT_NE(clean.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    // Nothing drawn is lost: every shape and every path's data are still there.
    for (std::string_view shape : {"<path", "<circle", "<rect", "<polygon", "<g", " d=\""})
      ASSERT_EQ(count(clean, shape), count(*svg, shape)) << shape << "\n" << *svg << "\n" << clean;
  }
  EXPECT_GT(icons, 0u);
}

}  // namespace
}  // namespace quarnel::extras
