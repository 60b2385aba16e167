// Cluster boundaries against the Unicode character database's own break tests.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "morvane/library/foundations/str.hpp"

namespace morvane::library {
namespace {

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(StrUnicode, ClustersBreakWhereTheBreakTestSays) {
  std::ifstream in("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  if (!in) GTEST_SKIP() << "unicode-data is not installed";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string word;
    std::string text;
    std::vector<std::size_t> breaks;
    while (words >> word) {
      if (word == "\xC3\xB7") {  // ÷
        if (!text.empty()) breaks.push_back(text.size());
      } else if (word != "\xC3\x97") {  // ×
        text += utf8(static_cast<char32_t>(std::stoul(word, nullptr, 16)));
      }
    }
    if (text.empty()) continue;
    // Lone surrogates cannot be written as UTF-8; those lines test UTF-16 only.
    if (line.find("D800") != std::string::npos) continue;
    auto ends = cluster_ends(text);
    ASSERT_TRUE(ends);
    EXPECT_EQ(*ends, breaks) << line;
    const Str s{SharedString(text)};
    EXPECT_EQ(str_first(s, std::nullopt)->text.view(), text.substr(0, breaks.front())) << line;
    const std::size_t last_start = breaks.size() > 1 ? breaks[breaks.size() - 2] : 0;
    EXPECT_EQ(str_last(s, std::nullopt)->text.view(), text.substr(last_start)) << line;
    std::string reversed;
    for (std::size_t k = breaks.size(); k-- > 0;) {
      const std::size_t from = k == 0 ? 0 : breaks[k - 1];
      reversed += text.substr(from, breaks[k] - from);
    }
    EXPECT_EQ(str_rev(s)->text.view(), reversed) << line;
    ++checked;
  }
  EXPECT_GT(checked, 500);
}

}  // namespace
}  // namespace morvane::library
