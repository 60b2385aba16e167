/*
 * Drives OutlinePopoverModel without a widget and checks which heading is selected, which ones
 * match a query and what choosing does. Rig hands the model a simple ranking and two callbacks
 * that write to one log, so the order of closing and jumping can be compared as a list of strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarnel/app/outline_popover.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;

namespace {

// Each heading gets level 2 and its title with a leading "#" as id, so "a" is selected and jumped
// to as "#a".
std::vector<core_api::OutlineEntry> headings(std::initializer_list<const char*> titles) {
  std::vector<core_api::OutlineEntry> out;
  for (const char* t : titles) out.push_back({2, t, std::string("#") + t, 0});
  return out;
}

// A stand-in for the core's ranking: titles holding the query, later ones first, plus an
// index past the end that the model must skip.
std::vector<std::uint32_t> rank(const std::vector<std::string>& titles, const std::string& query) {
  std::vector<std::uint32_t> out{999};
  // Testing before the decrement keeps the unsigned index from wrapping, and an empty list skips
  // the loop. Counting down makes the ranking differ from document order, so a test can tell which
  // of the two the model uses.
  for (std::size_t i = titles.size(); i-- > 0;) {
    if (titles[i].find(query) != std::string::npos) out.push_back(static_cast<std::uint32_t>(i));
  }
  return out;
}

// The callbacks capture this, so a Rig has to stay where it was built; a copy would go on writing
// to the log of the first one.
struct Rig {
  std::vector<std::string> log;
  OutlinePopoverModel model;
  explicit Rig(std::vector<core_api::OutlineEntry> outline,
               std::optional<std::string> current = std::nullopt)
      : model(
            std::move(outline), std::move(current), rank,
            [this](const std::string& id) { log.push_back("jump " + id); },
            [this] { log.push_back("dismiss"); }) {}
};

TEST(OutlinePopover, EmptyOutlineSelectsNothingAndKeysDoNothing) {
  Rig r({});
  EXPECT_EQ(r.model.selection().get(), std::nullopt);
  r.model.move(1);
  r.model.move(-1);
  r.model.choose();
  EXPECT_EQ(r.model.selection().get(), std::nullopt);
  EXPECT_TRUE(r.log.empty());
  // Closing does not depend on a selection, unlike choose, which did nothing above.
  r.model.close();
  EXPECT_EQ(r.log, std::vector<std::string>{"dismiss"});
}

TEST(OutlinePopover, SelectionStartsOnTheCurrentHeadingIfListed) {
  EXPECT_EQ(Rig(headings({"a", "b"}), "#b").model.selection().get(), "#b");
  // An id that is not in the outline falls back to the first heading instead of leaving nothing
  // selected.
  EXPECT_EQ(Rig(headings({"a", "b"}), "#zz").model.selection().get(), "#a");
}

TEST(OutlinePopover, MovesStopAtTheEnds) {
  Rig r(headings({"a", "b", "c"}), "#c");
  r.model.move(1);
  EXPECT_EQ(r.model.selection().get(), "#c");
  // From c the three steps up give b, a and a again: the selection stops at the end and does not
  // wrap round.
  r.model.move(-1);
  r.model.move(-1);
  r.model.move(-1);
  EXPECT_EQ(r.model.selection().get(), "#a");
}

TEST(OutlinePopover, FilteringSelectsTheFirstMatch) {
  Rig r(headings({"alpha", "beta", "alphabet"}), "#beta");
  // For "alph" the ranking returns 999, 2, 0. The first is skipped, which leaves alphabet and then
  // alpha; beta is filtered away, so the selection moves to the first match.
  r.model.set_query("alph");
  ASSERT_EQ(r.model.matches().get().size(), 2u);
  EXPECT_EQ(r.model.matches().get()[0].id, "#alphabet");  // the ranking's order, not the document's
  EXPECT_EQ(r.model.selection().get(), "#alphabet");
  r.model.set_query("zzz");
  EXPECT_TRUE(r.model.matches().get().empty());
  EXPECT_EQ(r.model.selection().get(), std::nullopt);
  r.model.choose();
  EXPECT_TRUE(r.log.empty());  // Return on no match keeps the popover open
  // Blanks count as no query. The ranking would find no title holding them, yet all three headings
  // come back.
  r.model.set_query(" \t ");
  EXPECT_EQ(r.model.matches().get().size(), 3u);
  EXPECT_EQ(r.model.selection().get(), "#alpha");  // the first, not the current heading
}

TEST(OutlinePopover, ChoosingClosesThenJumps) {
  Rig r(headings({"a", "b"}));
  r.model.choose("#b");
  EXPECT_EQ(r.log, (std::vector<std::string>{"dismiss", "jump #b"}));
  // Choosing by id jumps there without moving the selection.
  EXPECT_EQ(r.model.selection().get(), "#a");
  r.log.clear();
  r.model.set_query("a");
  r.model.choose("#b");  // filtered away
  EXPECT_TRUE(r.log.empty());
}

TEST(OutlinePopover, RerenderKeepsAStillMatchingSelection) {
  Rig r(headings({"a", "b", "c"}));
  r.model.move(1);
  r.model.update(headings({"x", "b", "c"}), std::nullopt);
  EXPECT_EQ(r.model.selection().get(), "#b");
  // Now b is gone, and the selection falls to the first heading, x, although c is passed as the
  // current one.
  r.model.update(headings({"x", "c"}), "#c");
  EXPECT_EQ(r.model.selection().get(), "#x");
}

// The height stays between 80 and 360, with ten rows at 272 in between. Levels 0 and 1 are not
// indented, and level 6 gives 60.
TEST(OutlinePopover, Geometry) {
  EXPECT_EQ(OutlinePopoverModel::list_height(0), 80);
  EXPECT_EQ(OutlinePopoverModel::list_height(2), 80);
  EXPECT_EQ(OutlinePopoverModel::list_height(10), 272);
  EXPECT_EQ(OutlinePopoverModel::list_height(100), 360);
  EXPECT_EQ(OutlinePopoverModel::indent(0), 0);
  EXPECT_EQ(OutlinePopoverModel::indent(1), 0);
  EXPECT_EQ(OutlinePopoverModel::indent(6), 60);
}

}  // namespace
