/*
 * Checks how a heading outline becomes a section path and how that path is shortened for display.
 * The outline and the current heading's id give a list of headings from the outermost inwards;
 * that list is then joined, cut to a character limit or fitted to a pill by a caller's measure.
 * Lengths are counted in user-perceived characters, so cuts fall between whole characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarnel/app/section_path.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
namespace sp = quarnel::app::model::section_path;

namespace {

// Ids follow position, h1 for the first entry, h2 for the second and so on, whatever the heading
// level. A test can therefore name a heading by its place in the list.
std::vector<core_api::OutlineEntry> outline(
    std::initializer_list<std::pair<int, const char*>> levels) {
  std::vector<core_api::OutlineEntry> out;
  int n = 0;
  for (auto [level, text] : levels) {
    out.push_back({static_cast<std::uint8_t>(level), text, "h" + std::to_string(++n), 0});
  }
  return out;
}

// The visible text: isolates removed, so expectations read as the reader sees them.
std::string visible(std::string s) {
  for (std::string_view mark : {"\u2068", "\u2069"}) {
    for (auto at = s.find(mark); at != std::string::npos; at = s.find(mark))
      s.erase(at, mark.size());
  }
  return s;
}

// From the current heading the path goes backwards and takes a heading only when its level is
// lower than the last one taken. For h5 that is Five (3), then Four (2); Three and Two are passed
// over, and One (1) ends it.
TEST(SectionPath, MakeWalksOutToTheTop) {
  const auto o = outline({{1, "One"}, {2, "Two"}, {3, "Three"}, {2, "Four"}, {3, "Five"}});
  struct Case {
    std::optional<std::string> current;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"h5", {"One", "Four", "Five"}}, {"h1", {"One"}},        {"h3", {"One", "Two", "Three"}},
      {std::nullopt, {"Title"}},       {"nowhere", {"Title"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sp::make(o, c.current, "Title"), c.expected) << c.current.value_or("-");
  // An empty outline gives an empty path, without the title that an unknown or absent id falls
  // back to.
  EXPECT_TRUE(sp::make({}, "h1", "Title").empty());
  EXPECT_EQ(sp::make(outline({{3, "Deep"}, {1, "Top"}}), "h1", "T"),
            std::vector<std::string>{"Deep"});
  // A jump from level 1 to 3 leaves no gap or placeholder in the path.
  EXPECT_EQ(sp::make(outline({{1, "Top"}, {3, "Skip"}}), "h2", "T"),
            (std::vector<std::string>{"Top", "Skip"}));
}

// A level 1 heading wins even after a level 2 one. Without it a given file name is used, even an
// empty one; a heading of another level serves only when there is no name at all.
TEST(SectionPath, TitlePrefersLevelOneThenFileName) {
  EXPECT_EQ(sp::title(outline({{2, "Intro"}, {1, "Main"}}), "file.md"), "Main");
  EXPECT_EQ(sp::title(outline({{2, "Intro"}}), "file.md"), "file.md");
  EXPECT_EQ(sp::title(outline({{2, "Intro"}}), ""), "");
  EXPECT_EQ(sp::title(outline({{2, "Intro"}}), std::nullopt), "Intro");
  EXPECT_EQ(sp::title({}, std::nullopt), "");
}

// Outer headings go first, then the start of the last heading. With limit 10, "… › abcdefgh" would
// take 12, so the separator goes too and 9 remain. One character is kept after the ellipsis even
// for limits of 1, 0 or less.
TEST(SectionPath, DisplayFitsTheLimit) {
  struct Case {
    std::vector<std::string> parts;
    long limit;
    const char* expected;
  };
  const Case cases[] = {
      {{"A", "B", "C"}, 9, "A › B › C"},    {{"A", "B", "C"}, 7, "… › C"},
      {{"A", "abcdefgh"}, 10, "…abcdefgh"}, {{"abcdefghijkl"}, 5, "…ijkl"},
      {{"abcdefghijkl"}, 1, "…l"},          {{"abcdefghijkl"}, 0, "…l"},
      {{"abcdefghijkl"}, -4, "…l"},         {{}, 3, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(visible(sp::display(c.parts, c.limit)), c.expected) << c.limit;
  // Each heading gets its own pair of isolates, with the separator outside them, so a
  // right-to-left heading can't reorder its neighbours.
  EXPECT_EQ(sp::display({"A", "B"}, 9), "\u2068A\u2069 › \u2068B\u2069");
}

TEST(SectionPath, ClustersAreNeverSplit) {
  const std::string family =
      "\U0001F469\u200D\U0001F469\u200D\U0001F467";   // one emoji of three people
  const std::string accented = "e\u0301";             // e with a combining acute
  const std::string waving = "\U0001F44B\U0001F3FD";  // hand with a skin tone
  EXPECT_EQ(sp::character_count(family + accented + waving), 3u);
  // Four characters against a limit of 3: the ellipsis takes one place and the last two characters
  // stay whole.
  EXPECT_EQ(visible(sp::display({"x" + family + accented + waving}, 3)), "…" + accented + waving);
  EXPECT_EQ(visible(sp::display({family + accented}, 1)), "…" + accented);
  EXPECT_EQ(sp::character_count("\xff\xfe"), 2u);  // broken UTF-8 still counts, never fails
}

TEST(SectionPath, PillTriesThreeWidthsThenTheIcon) {
  // A path of 30 characters: whole at 40, outer headings dropped at 24, the tail at 12.
  const std::vector<std::string> path{"Installing", "On Linux", "Debian"};
  ASSERT_EQ(sp::character_count(sp::joined(path)), 30u);
  // Builds the measure a pill label is tested with. It counts visible characters, since the
  // isolates take no room on screen.
  const auto room = [](std::size_t chars) {
    return [chars](const std::string& text) { return sp::character_count(visible(text)) <= chars; };
  };
  EXPECT_EQ(visible(sp::pill_label(path, room(100)).value()), "Installing › On Linux › Debian");
  // The whole path needs 30 and fails at 29; the next form is 1 + 3 + 8 + 3 + 6 = 21 characters
  // and fits. With room for 11, only the last form, 10 long, is left.
  EXPECT_EQ(visible(sp::pill_label(path, room(29)).value()), "… › On Linux › Debian");
  EXPECT_EQ(visible(sp::pill_label(path, room(11)).value()), "… › Debian");
  EXPECT_EQ(sp::pill_label(path, room(5)), std::nullopt);
  EXPECT_EQ(sp::accessible_label(path), "Section: Installing › On Linux › Debian");
}

}  // namespace
