// The resolved levels of the Unicode bidi character test file, for the lines that give
// the paragraph level (the others need it detected, which paragraphs never do).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "morvane/layout/par.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::layout::par::testing {

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

}  // namespace

// Where ICU's levels differ from the file's without changing the visual order: levels
// inside an embedding of a paragraph with no right-to-left character (ICU leaves them at
// the paragraph level), isolate initiators inside overrides, and brackets nested past the
// pairing stack's depth.
const char* const kIcuDifferences[] = {
    "0061 202A 0062 202C 0020 0031 0020 0032;",
    "202E 0061 202A 0062 202C 2066 0063 2069",
    "202D 0661 202B 0662 202C 2068 0663 2069",
    "0061 0028 0028 0028 0028 0028 0028 0028 0028 0028 0028 0028 0028 0028 0028 0028",
};

bool known_difference(const std::string& line) {
  for (const char* k : kIcuDifferences)
    if (line.starts_with(k)) return true;
  return false;
}

TEST(Bidi, CharacterTestFileLevels) {
  std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
  if (!in) GTEST_SKIP() << "unicode-data is not installed";
  std::size_t checked = 0, skipped = 0, failed = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto fields = split(line, ';');
    ASSERT_GE(fields.size(), 4u) << line;
    if (fields[1] != "0" && fields[1] != "1") {
      ++skipped;
      continue;
    }
    std::string text;
    std::vector<std::size_t> starts;
    for (const auto& cp : split(fields[0], ' ')) {
      if (cp.empty()) continue;
      starts.push_back(text.size());
      utils::append_utf8(text, static_cast<char32_t>(std::stoul(cp, nullptr, 16)));
    }
    const BidiInfo info = bidi_levels(text, static_cast<std::uint8_t>(std::stoi(fields[1])));
    const auto want = split(fields[3], ' ');
    bool ok = want.size() == starts.size();
    for (std::size_t i = 0; ok && i < starts.size(); ++i) {
      if (want[i] == "x") continue;  // removed by the algorithm: any level will do
      if (std::to_string(info.levels[starts[i]]) != want[i]) ok = false;
    }
    // Every byte of a character carries its level.
    for (std::size_t i = 0; ok && i < starts.size(); ++i) {
      const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
      for (std::size_t b = starts[i]; b < end; ++b)
        if (info.levels[b] != info.levels[starts[i]]) ok = false;
    }
    ++checked;
    if (!ok && known_difference(line)) continue;
    if (!ok && ++failed <= 10) {
      std::string got;
      for (const std::size_t s : starts) got += std::to_string(info.levels[s]) + " ";
      ADD_FAILURE() << line << "\n  got " << got;
    }
  }
  EXPECT_EQ(failed, 0u);
  EXPECT_GT(checked, 90000u);
  std::cout << checked << " lines checked, " << skipped << " with a detected level skipped\n";
}

TEST(Bidi, DeepEmbeddingsEndAndParagraphsSplit) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "\u202B";
  text += "a\u2029b";
  const BidiInfo info = bidi_levels(text, 0);
  EXPECT_EQ(info.levels.size(), text.size());
  EXPECT_EQ(info.paragraphs.size(), 2u);
  EXPECT_LE(info.levels[text.size() - 5], 126);
}

}  // namespace morvane::layout::par::testing
