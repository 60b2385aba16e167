// Where paragraphs break and how their lines come out: break opportunities (with the
// Unicode line-break test file as the segmenter's oracle), hyphenation, line
// construction, both breakers and finalisation into frames.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <fstream>
#include <sstream>

#include "morvane/layout/lines.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/utils/utf8.hpp"
#include "paragraph_probe.hpp"

namespace morvane::layout::par::testing {

namespace {

using library::Abs;
using shaping::ShapedText;

// ICU 72 keeps a hyphen-minus with what follows in 8 rows, a comma in 4 and a full stop
// with a digit in 10, where Unicode 15's file breaks.
constexpr std::size_t kIcuLineBreakDifferences = 22;

const std::vector<std::filesystem::path> kFonts = {"/usr/share/fonts/truetype/dejavu"};

std::string listed(const std::vector<Breakpoint>& bs) {
  std::string out;
  for (const Breakpoint& b : bs) {
    if (!out.empty()) out += ' ';
    out += std::to_string(b.end);
    switch (b.kind) {
      case BreakKind::Normal:
        out += 'N';
        break;
      case BreakKind::Mandatory:
        out += 'M';
        break;
      case BreakKind::Hyphen:
        out += "H" + std::to_string(b.before) + "/" + std::to_string(b.after);
        break;
    }
  }
  return out;
}

// The first paragraph of `source` (in DejaVu Sans), its opportunities listed.
std::string opportunities(const std::string& source) {
  std::string out;
  with_paragraph(
      "#set text(font: \"DejaVu Sans\")\n" + source, kFonts,
      [&](library::Engine&, const PreparedPar& p, auto&) { out = listed(breakpoints(p.prep)); });
  return out;
}

}  // namespace

TEST(BreakOpportunities, FollowTheSegmenterAddressesAndHyphenation) {
  struct Row {
    const char* name;
    const char* source;
    const char* expected;
  };
  const Row rows[] = {
      {"after a space, mandatory at the end", "a b", "2N 3M"},
      {"a newline is mandatory", "#\"a\\nb\"", "2M 3M"},
      {"slashes, full stop, letters and digits in an address", "#\"http://ab.cd/e/f9\"",
       "7N 10N 13N 15N 16N 17M"},
      {"never after an open bracket", "#\"http://a(bc)d\"", "7N 8N 12N 13M"},
      {"a long piece breaks after each character", "#\"http://abcdefghijklmnopqrst/x\"",
       "7N 8N 9N 10N 11N 12N 13N 14N 15N 16N 17N 18N 19N 20N 21N 22N 23N 24N 25N 26N 27N 28N 29M"},
      {"www. starts an address", "#\"www.ab.cd\"", "4N 7N 9M"},
      {"WWW. does not", "#\"WWW.AB.CD\"", "9M"},
      {"hyphenation points with letter counts", "#set text(hyphenate: true)\nhyphenation",
       "2H2/9 6H6/5 11M"},
      {"a word with an apostrophe stays whole", "#set text(hyphenate: true)\ndon't", "7M"},
      {"no hyphenation when off", "#set text(hyphenate: false)\nhyphenation", "11M"},
      {"a three-letter code never hyphenates",
       "#set text(hyphenate: true, lang: \"eng\")\nhyphenation", "11M"},
      {"undecided: an auto text hyphenates only when justified",
       "#set text(hyphenate: true)\nhyphenation #text(hyphenate: auto)[hyphenation]",
       "2H2/9 6H6/5 12N 23M"},
      {"undecided and justified: both hyphenate",
       "#set text(hyphenate: true)\n#set par(justify: true)\nhyphenation #text(hyphenate: auto)[hyphenation]",
       "2H2/9 6H6/5 12N 14H2/9 18H6/5 23M"},
      {"two slashes in an address", "#\"http://a//b\"", "7N 9N 10N 11M"},
  };
  for (const Row& r : rows) EXPECT_EQ(opportunities(r.source), r.expected) << r.name;
}

// Every line of the Unicode line-break test file through the enumeration (hyphenation
// off, no addresses): the opportunities are the file's breaks after the first character.
TEST(BreakOpportunities, MatchTheUnicodeLineBreakTests) {
  std::ifstream file("/usr/share/unicode/auxiliary/LineBreakTest.txt");
  ASSERT_TRUE(file.good()) << "LineBreakTest.txt (unicode-data) is missing";
  InlineConfig config;
  config.hyphenate = false;
  std::size_t checked = 0, differ = 0, skipped = 0;
  std::string first_difference;
  for (std::string row; std::getline(file, row);) {
    row = row.substr(0, row.find('#'));
    if (row.empty()) continue;
    std::istringstream in(row);
    std::string text;
    std::vector<std::size_t> expected;
    for (std::string token; in >> token;) {
      if (token == "\u00F7") {
        if (!text.empty()) expected.push_back(text.size());
      } else if (token != "\u00D7") {
        utils::append_utf8(text, static_cast<char32_t>(std::stoul(token, nullptr, 16)));
      }
    }
    // Our one rule on top of the segmenter's: a lone combining mark (an isolate mark)
    // stays with the object after it.
    std::size_t last = 0;
    std::erase_if(expected, [&](std::size_t b) {
      const auto before = utils::decode_utf8_before(text, b);
      const bool keep_together = b < text.size() &&
                                 u_getIntPropertyValue(static_cast<UChar32>(before.scalar),
                                                       UCHAR_LINE_BREAK) == U_LB_COMBINING_MARK &&
                                 std::string_view(text).substr(b).starts_with("\uFFFC") &&
                                 b - before.length == last;
      if (!keep_together) last = b;
      return keep_together;
    });
    if (text.find("://") != std::string::npos || text.find("www.") != std::string::npos) {
      ++skipped;
      continue;
    }
    Preparation p;
    p.text = text;
    p.config = &config;
    std::vector<std::size_t> got;
    for (const Breakpoint& b : breakpoints(p)) got.push_back(b.end);
    ++checked;
    if (got != expected) {
      ++differ;
      if (first_difference.empty()) first_difference = row;
    }
  }
  EXPECT_GT(checked, 7000u);
  // The rows ICU's rules decide otherwise than the file, which the segmenter keeps.
  EXPECT_LE(differ, kIcuLineBreakDifferences) << "first: " << first_difference;
  std::cout << checked << " rows checked, " << differ << " differ, " << skipped << " skipped\n";
}

}  // namespace morvane::layout::par::testing
