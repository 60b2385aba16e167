/*
 * Drives QuickOpenModel with a search that answers by hand: each query is stored with its
 * completion callback, so a test decides when answers arrive and in which order. Opening a
 * document, opening a tab and dismissing append lines to one log, which makes their relative order
 * checkable. Settings such as with_tabs must be chosen before start builds the model, and a
 * request can be answered only after that.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarnel/app/quick_open.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;

namespace {

core_api::QuickOpenHit page(const std::string& name) {
  return {"/d/" + name + ".md", std::nullopt, name, std::nullopt};
}
core_api::QuickOpenHit heading(const std::string& name, const std::string& text) {
  return {"/d/" + name + ".md", "#" + text, name, text};
}

// The callbacks given to the model capture this object's address, so a Rig must not be copied or
// moved once started.
struct Rig {
  std::vector<std::pair<std::string, std::function<void(std::vector<core_api::QuickOpenHit>)>>>
      asked;
  std::vector<std::string> log;
  bool with_tabs = true;
  // Declared last, so it is destroyed before the vectors its callbacks write to.
  std::optional<QuickOpenModel> model;

  void start() {
    model.emplace(
        [this](const std::string& q, auto done) { asked.emplace_back(q, std::move(done)); },
        [this](const files::Url& u, const std::optional<std::string>& a) {
          log.push_back("open " + u.path() + (a ? " " + *a : ""));
        },
        with_tabs ? QuickOpenModel::OpenInNewTab(
                        [this](const files::Url& u) { log.push_back("tab " + u.path()); })
                  : QuickOpenModel::OpenInNewTab{},
        [this] { log.push_back("dismiss"); });
  }
  // Index 0 is the empty query asked on construction; after two edits the newest request is 2.
  void answer(std::size_t i, std::vector<core_api::QuickOpenHit> hits) {
    asked.at(i).second(std::move(hits));
  }
};

TEST(QuickOpen, AsksOnEveryEditAndSelectsTheFirst) {
  Rig r;
  r.start();
  ASSERT_EQ(r.asked.size(), 1u);
  EXPECT_EQ(r.asked[0].first, "");
  EXPECT_EQ(r.model->answered().get(), std::nullopt);
  r.answer(0, {page("a"), page("b")});
  EXPECT_EQ(r.model->selection().get(), 0u);
  EXPECT_EQ(r.model->answered().get(), "");
  r.model->set_query("x");
  r.model->set_query("xy");
  ASSERT_EQ(r.asked.size(), 3u);
  r.answer(2, {});
  r.answer(1, {page("stale")});  // for the older text, answered late
  EXPECT_TRUE(r.model->hits().get().empty());
  EXPECT_EQ(r.model->answered().get(), "xy");
  EXPECT_EQ(r.model->selection().get(), std::nullopt);
  // Without hits there is nothing selected, so neither call may log, not even a dismissal.
  r.model->move(1);
  r.model->go_selected(false);
  EXPECT_TRUE(r.log.empty());
}

TEST(QuickOpen, DownThenReturnOpensTheSecondInPlace) {
  Rig r;
  r.start();
  r.answer(0, {page("a"), heading("b", "intro"), page("c")});
  // Moving up from row 0 stays there instead of wrapping round to the last row.
  r.model->move(-1);
  EXPECT_EQ(r.model->selection().get(), 0u);
  r.model->move(1);
  r.model->go_selected(false);
  EXPECT_EQ(r.log, (std::vector<std::string>{"dismiss", "open /d/b.md #intro"}));
  r.model->go(2, false);  // a second click after the first opened
  EXPECT_EQ(r.log.size(), 2u);
}

TEST(QuickOpen, ControlReturnOpensATabWithoutTheAnchor) {
  for (bool with_tabs : {true, false}) {
    Rig r;
    r.with_tabs = with_tabs;
    r.start();
    r.answer(0, {heading("b", "intro")});
    r.model->go_selected(true);
    // Without a tab callback the model falls back to opening in place, and the anchor is then
    // kept.
    EXPECT_EQ(r.log.back(), with_tabs ? "tab /d/b.md" : "open /d/b.md #intro");
  }
}

TEST(QuickOpen, MovesStopAtTheEndsAndRowsOutsideAreIgnored) {
  Rig r;
  r.start();
  r.answer(0, {page("a"), page("b")});
  r.model->move(1);
  r.model->move(1);
  EXPECT_EQ(r.model->selection().get(), 1u);
  r.model->go(7, false);
  EXPECT_TRUE(r.log.empty());
  r.model->close();
  EXPECT_EQ(r.log, std::vector<std::string>{"dismiss"});
  EXPECT_EQ(QuickOpenModel::primary(heading("b", "intro")), "intro");
  EXPECT_EQ(QuickOpenModel::secondary(heading("b", "intro")), "b");
  EXPECT_EQ(QuickOpenModel::secondary(page("b")), std::nullopt);
}

TEST(QuickOpen, AnswersAfterTheSheetWentAreDropped) {
  Rig r;
  r.start();
  auto done = r.asked[0].second;
  r.model.reset();
  done({page("a")});  // must not touch the destroyed model
  SUCCEED();
}

}  // namespace
