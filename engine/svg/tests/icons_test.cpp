// The scalable icons of the Adwaita theme (the list beside this file, from the Debian
// package) all build; skipped where the theme is not installed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "morvane/svg/svg.hpp"

namespace morvane::svg {
namespace {

TEST(SvgIcons, AdwaitaBuildsWithoutError) {
  const std::filesystem::path root = "/usr/share/icons";
  if (!std::filesystem::exists(root / "Adwaita/scalable")) GTEST_SKIP() << "no Adwaita icons";
  std::ifstream list(std::filesystem::path(MORVANE_SVG_TESTS) / "adwaita_icons.txt");
  std::string name;
  std::size_t listed = 0, present = 0;
  for (; std::getline(list, name); ++listed) {
    std::ifstream in(root / name, std::ios::binary);
    if (!in) continue;
    ++present;
    std::stringstream s;
    s << in.rdbuf();
    auto tree = Tree::from_data(s.str(), Options{});
    EXPECT_TRUE(tree) << name << ": kind " << static_cast<int>(tree.error().kind) << " "
                      << tree.error().xml.message;
  }
  EXPECT_GT(listed, 600u);
  EXPECT_EQ(present, listed) << "another version of the theme: refresh the list";
}

}  // namespace
}  // namespace morvane::svg
