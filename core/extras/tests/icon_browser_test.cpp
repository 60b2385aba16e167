// A few icons of each set, cleaned as the preview cleans them, drawn by a real browser: each
// must lay out at its box size and draw something. The screenshot is kept for people to see.
#include <gtest/gtest.h>

#include "quarnel/testing/browser.hpp"
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "quarnel/extras/icons.hpp"
#include "quarnel/html/sanitize.hpp"

namespace quarnel::extras {
namespace {

namespace fs = std::filesystem;

// Names from all the sets, since their drawings differ in view box and structure; the page and the
// final check both walk this list.
constexpr std::string_view kIcons[] = {
    "material-account",
    "material-home",
    "fontawesome-solid-house",
    "fontawesome-regular-bell",
    "fontawesome-brands-github",
    "octicons-alert-16",
    "octicons-rocket-24",
    "simple-github",
    "simple-python",
};

TEST(IconBrowser, IconsDrawInABrowser) {
  if (!quarnel::testing::have_chromium()) GTEST_SKIP() << "chromium is not installed";
  // The 64px size set here is the width the script below compares with, so the two must change
  // together.
  std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>body{background:#fff;color:#123;"
      "margin:16px} .i{display:inline-block;margin:8px} .i svg{width:64px;height:64px;"
      "fill:currentColor}</style></head><body>";
  for (std::string_view name : kIcons) {
    std::optional<std::string> svg = icon_svg(name);
    ASSERT_TRUE(svg) << name;
    page +=
        "<span class=\"i\" id=\"" + std::string(name) + "\">" + html::clean_svg(*svg) + "</span>";
  }
  // The script leaves its verdict in an attribute, where the dumped DOM can show it. The layout
  // box alone proves little, as an empty svg is also 64 wide; getBBox measures the drawn shapes.
  page += R"(<script>
    for (const span of document.querySelectorAll('.i')) {
      const svg = span.querySelector('svg');
      const box = svg ? svg.getBoundingClientRect() : {width: 0};
      const drawn = svg ? svg.getBBox() : {width: 0, height: 0};
      span.dataset.result = (box.width === 64 && drawn.width > 0 && drawn.height > 0) ? 'drawn' : 'blank';
    }
  </script></body></html>)";

  const fs::path dir = fs::path(QUARNEL_BINARY_DIR) / "icon-screenshots";
  fs::create_directories(dir);
  const fs::path html = dir / "icons.html";
  const fs::path png = dir / "icons.png";
  std::ofstream(html, std::ios::binary) << page;
  // A screenshot from an earlier run would satisfy the existence check below.
  fs::remove(png);

  // mkdtemp overwrites the X characters in place, hence the mutable string.
  std::string profile = (fs::temp_directory_path() / "qn-icons-XXXXXX").string();
  ASSERT_NE(::mkdtemp(profile.data()), nullptr);
  const std::string browser = quarnel::testing::chromium_command(profile);
  quarnel::testing::run_command(browser + "--window-size=760,200 --screenshot='" + png.string() +
                                "' 'file://" + html.string() + "' 2>/dev/null");
  // A second launch loads the same page again, this time to print the DOM after the script has
  // run.
  const std::string dom = quarnel::testing::run_command(browser + "--dump-dom 'file://" +
                                                        html.string() + "' 2>/dev/null");
  // With an error code, a failed clean-up does not throw and so cannot fail the test.
  std::error_code ec;
  fs::remove_all(profile, ec);

  EXPECT_TRUE(fs::exists(png));
  // The search relies on attribute order: id is the last one in the markup, and the script's
  // data-result is added right after it.
  for (std::string_view name : kIcons)
    EXPECT_NE(dom.find("id=\"" + std::string(name) + "\" data-result=\"drawn\""), std::string::npos)
        << name << "\n"
        << dom.substr(0, 400);
}

}  // namespace
}  // namespace quarnel::extras
