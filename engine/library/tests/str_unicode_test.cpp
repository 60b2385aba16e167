// Clusters and normal forms against the Unicode character database's own test files.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "morvane/library/foundations/str.hpp"

namespace morvane::library {
namespace {

// Encodes one code point by range: one byte below 0x80, two below 0x800, three below 0x10000,
// otherwise four. Trailing bytes carry six bits each under the 0x80 marker. For example, 0x301
// gives 0xC0 | 0xC = 0xCC, then 0x80 | 0x01 = 0x81. The range is not checked, so callers must keep
// surrogates out.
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

// A line mixes break marks with hex code points. With a break before 0061, none before 0301, and
// breaks around 0062, the text is four bytes long and breaks becomes {3, 4}. The string functions
// below are then all held to those same offsets.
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
        // The opening mark comes before any text and is dropped, so breaks holds cluster ends
        // only. The closing mark adds the full length as the last entry.
        if (!text.empty()) breaks.push_back(text.size());
      } else if (word != "\xC3\x97") {  // ×
        text += utf8(static_cast<char32_t>(std::stoul(word, nullptr, 16)));
      }
    }
    // A line with only blanks before its comment gets past the empty check above but yields no
    // text, and breaks.front() below needs at least one entry.
    if (text.empty()) continue;
    // Lone surrogates cannot be written as UTF-8; those lines test UTF-16 only.
    if (line.find("D800") != std::string::npos) continue;
    auto ends = cluster_ends(text);
    ASSERT_TRUE(ends);
    EXPECT_EQ(*ends, breaks) << line;
    const Str s{SharedString(text)};
    EXPECT_EQ(str_first(s, std::nullopt)->text.view(), text.substr(0, breaks.front())) << line;
    // The last cluster starts where the one before it ends, or at 0 if there is just one. For {3,
    // 4} that is byte 3.
    const std::size_t last_start = breaks.size() > 1 ? breaks[breaks.size() - 2] : 0;
    EXPECT_EQ(str_last(s, std::nullopt)->text.view(), text.substr(last_start)) << line;
    std::string reversed;
    // The condition tests k before decrementing it, so the unsigned index runs from size - 1 down
    // to 0 without wrapping.
    for (std::size_t k = breaks.size(); k-- > 0;) {
      const std::size_t from = k == 0 ? 0 : breaks[k - 1];
      reversed += text.substr(from, breaks[k] - from);
    }
    EXPECT_EQ(str_rev(s)->text.view(), reversed) << line;
    auto clusters = str_clusters(s);
    ASSERT_TRUE(clusters);
    ASSERT_EQ(clusters->size(), breaks.size()) << line;
    for (std::size_t k = 0; k < breaks.size(); ++k) {
      const std::size_t from = k == 0 ? 0 : breaks[k - 1];
      EXPECT_EQ((*clusters)[k].text.view(), text.substr(from, breaks[k] - from)) << line;
      // The index is a byte offset to the start of a cluster, and the whole cluster must come
      // back.
      auto at = str_at(s, static_cast<std::int64_t>(from), std::nullopt);
      ASSERT_TRUE(at) << line;
      EXPECT_EQ(at->get_if<Str>()->text.view(), (*clusters)[k].text.view()) << line;
    }
    ++checked;
  }
  // Without a minimum, a file in which no line parsed would pass unnoticed.
  EXPECT_GT(checked, 500);
}

std::string from_hex_list(const std::string& field) {
  std::istringstream words(field);
  std::string word;
  std::string out;
  while (words >> word) out += utf8(static_cast<char32_t>(std::stoul(word, nullptr, 16)));
  return out;
}

// An error becomes a marker text, so it shows up as an ordinary mismatch in check().
std::string normalized(const std::string& text, NormalForm form) {
  auto r = str_normalize(Str{SharedString(text)}, form);
  return r ? std::string(r->text.view()) : "<error>";
}

// The compressed file is read through bzcat so the test needs no compression library.
TEST(StrUnicode, NormalFormsKeepTheTestFileInvariants) {
  const char* path = "/usr/share/unicode/NormalizationTest.txt.bz2";
  if (!std::ifstream(path)) GTEST_SKIP() << "unicode-data is not installed";
  FILE* pipe = popen((std::string("bzcat ") + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string content;
  char buf[65536];
  for (std::size_t got; (got = fread(buf, 1, sizeof buf, pipe)) > 0;) content.append(buf, got);
  ASSERT_EQ(pclose(pipe), 0);
  std::istringstream lines(content);
  std::string line;
  int checked = 0;
  int failures = 0;
  // One row makes 20 checks, so the limit ends the run after at most a few broken rows.
  while (std::getline(lines, line) && failures < 20) {
    if (line.empty() || line[0] == '#' || line[0] == '@') continue;
    std::vector<std::string> c;
    std::size_t from = 0;
    // Only the first five fields are read; whatever follows the fifth semicolon is ignored.
    for (int k = 0; k < 5; ++k) {
      const std::size_t semi = line.find(';', from);
      if (semi == std::string::npos) break;
      c.push_back(from_hex_list(line.substr(from, semi - from)));
      from = semi + 1;
    }
    ASSERT_EQ(c.size(), 5u) << line;
    const auto check = [&](const std::string& expected, const std::string& source,
                           NormalForm form) {
      if (normalized(source, form) != expected) {
        ADD_FAILURE() << line;
        ++failures;
      }
    };
    // The columns are source, NFC, NFD, NFKC and NFKD. Canonical forms keep compatibility
    // differences, so columns 0 to 2 lead to c[1] or c[2] and columns 3 and 4 to c[3] or c[4]. The
    // compatibility forms bring all five together.
    for (int k = 0; k < 3; ++k) check(c[1], c[k], NormalForm::Nfc);
    for (int k = 3; k < 5; ++k) check(c[3], c[k], NormalForm::Nfc);
    for (int k = 0; k < 3; ++k) check(c[2], c[k], NormalForm::Nfd);
    for (int k = 3; k < 5; ++k) check(c[4], c[k], NormalForm::Nfd);
    for (int k = 0; k < 5; ++k) check(c[3], c[k], NormalForm::Nfkc);
    for (int k = 0; k < 5; ++k) check(c[4], c[k], NormalForm::Nfkd);
    ++checked;
  }
  EXPECT_GT(checked, 15000);
}

}  // namespace
}  // namespace morvane::library
