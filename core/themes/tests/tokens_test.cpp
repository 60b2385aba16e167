#include "quarnel/themes/tokens.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tk = quarnel::themes;

namespace {
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}
std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
    ++n;
  return n;
}
}  // namespace

TEST(TokensCss, HasItsShape) {
  const std::string css = tk::css();
  const auto lines = lines_of(css);
  ASSERT_EQ(lines.size(), 151u);
  EXPECT_TRUE(css.starts_with("/* tokens.css \u2014 GENERATED from "));
  EXPECT_TRUE(lines[0].ends_with("; do not edit."));
  EXPECT_TRUE(lines[1].starts_with(" * Regenerate: "));
  EXPECT_EQ(lines[6], " */");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], ":root {");
  EXPECT_TRUE(css.ends_with("  }\n}\n"));
  EXPECT_EQ(count(css, "var(--qnv-system-accent"), 3u);
  EXPECT_EQ(count(css, "  --qnv-accent: var(--qnv-system-accent-light, #0a66d8);\n"), 1u);
  EXPECT_EQ(count(css, "--qnv-accent: var(--qnv-system-accent-dark, #5aa2ff);\n"), 2u);
  // Fonts and sizes only in the light block.
  EXPECT_EQ(count(css, "--qnv-font-body"), 1u);
  EXPECT_EQ(count(css, "  --qnv-radius: 6px;\n"), 1u);
  EXPECT_LT(css.find("--qnv-radius"), css.find("@media (prefers-color-scheme: dark)"));
  // The high-contrast dark table twice: six spaces under the media query, four under the attribute.
  EXPECT_EQ(count(css, "\n      --qnv-table-yes: #aff5b4;\n"), 1u);
  EXPECT_EQ(count(css, "\n    --qnv-table-yes: #aff5b4;\n"), 1u);
  EXPECT_EQ(css, tk::css());
}

TEST(TokensCss, PaletteLinesWithAndWithoutSystemAccent) {
  const auto plain = tk::kLight.css_vars(std::nullopt, "  ");
  EXPECT_TRUE(plain.starts_with("  --qnv-bg: #ffffff;\n  --qnv-fg: #1d1d1f;\n"));
  EXPECT_NE(plain.find("  --qnv-accent: #0a66d8;\n"), std::string::npos);
  EXPECT_NE(plain.find("  --qnv-surface-2: #e8e8ed;\n"), std::string::npos);
  EXPECT_EQ(lines_of(plain).size(), 21u);
  EXPECT_EQ(
      tk::kTableLight.css_vars(""),
      "--qnv-table-stripe: #f6f6f8;\n--qnv-table-header: #ebebf0;\n"
      "--qnv-table-yes: #116329;\n--qnv-table-yes-bg: #dafbe1;\n--qnv-table-no: #a40e26;\n"
      "--qnv-table-no-bg: #ffebe9;\n--qnv-table-unknown: #57606a;\n--qnv-table-unknown-bg: #eaeef2;\n");
}

TEST(TokensMorvane, LightPaletteLine) {
  const auto line = tk::morvane(tk::kLight);
  EXPECT_TRUE(line.starts_with(
      "#let qnv = (bg: rgb(\"#ffffff\"), fg: rgb(\"#1d1d1f\"), muted: rgb(\"#6e6e73\"),"));
  EXPECT_TRUE(line.ends_with(
      "important: rgb(\"#8250df\"), warning: rgb(\"#9a6700\"), caution: rgb(\"#cf222e\"))\n"));
  EXPECT_NE(line.find("surface_2: rgb(\"#e8e8ed\")"), std::string::npos);
  EXPECT_NE(line.find("code_added_bg: rgb("), std::string::npos);
  EXPECT_EQ(line.find('-'), std::string::npos);
  // Values are written as stored.
  auto odd = tk::to_owned(tk::kLight);
  odd.bg = "not-a-colour";
  EXPECT_NE(tk::morvane(odd).find("bg: rgb(\"not-a-colour\")"), std::string::npos);
}

TEST(TokensTablePalette, ByFileKey) {
  auto t = tk::to_owned(tk::kTableLight);
  EXPECT_EQ(t.by_file_key("yes-bg"), nullptr);
  EXPECT_EQ(t.by_file_key("Yes_bg"), nullptr);
  ASSERT_NE(t.by_file_key("yes_bg"), nullptr);
  EXPECT_EQ(t.by_file_key("yes_bg"), &t.yes_bg);
  EXPECT_EQ(t.by_file_key("unknown_bg"), &t.unknown_bg);
}
