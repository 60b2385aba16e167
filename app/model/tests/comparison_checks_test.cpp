/*
 * Exercises the model's comparison with an older version and its document checks, through a
 * fixture whose core and preview are fakes that count calls and keep what they were given. Calls
 * on the model finish through callbacks, so the tests wait for those before they look at results.
 * Where order matters, a latch holds one render on its worker while a newer call overtakes it, and
 * the late result must then change nothing. The later tests follow the issues from sorting,
 * through the check after a render, to writing them as notes, including a write refused for lack
 * of folder access.
 */
#include <atomic>

#include "model_fixture.hpp"
#include "quarnel/app/document_checks.hpp"

namespace quarnel::app::model {
namespace {

using testing::Latch;
using testing::ModelFixture;

// The label is needed twice. Members of a braced list are initialised from left to right, so the
// target copies it before the later member moves it away; swapping those two would leave the
// target with a moved-from string.
OlderVersion version(std::string label, std::string text) {
  return OlderVersion{{CompareTarget::Kind::branch, label, 0},
                      std::move(text),
                      std::move(label),
                      std::nullopt,
                      std::nullopt};
}

struct Comparison : ModelFixture {};

using model_Comparison = Comparison;

TEST_F(model_Comparison, OfTwoQuickCallsTheLaterVersionWinsWhenTheEarlierRendersLate) {
  open("now");
  Latch a_may_render;
  std::atomic<bool> a_rendering = false;
  auto plain = core.on_render;
  // The replacement calls the handler it displaced through its own copy, plain. Calling
  // core.on_render from inside would call the replacement again.
  core.on_render = [&, plain](const std::string& md, const std::optional<std::string>& doc) {
    if (md == "text of A") {
      a_rendering = true;
      a_may_render.wait();
    }
    return plain(md, doc);
  };
  bool a_done = false, b_done = false;
  model->set_compared(version("A", "text of A"), [&] { a_done = true; });
  model->set_compared(version("B", "text of B"), [&] { b_done = true; });
  // A's render is counted once its worker reaches it, which on a loaded machine can be after
  // B is done.
  wait_for([&] { return b_done && a_rendering.load(); });
  // Counted while A is still held, when the renders of both texts have been recorded. A further
  // render after the latch opens could then come only from A's late result.
  const auto renders = core.count("render");
  a_may_render.open();
  // An overtaken call still reports that it is done, so a caller waiting on it isn't left hanging.
  wait_for([&] { return a_done; });
  main.run_until_idle();
  EXPECT_EQ(core.count("render"), renders);  // A's late result started no render of the document
  ASSERT_TRUE(model->compared_render());
  EXPECT_EQ(model->compared_render()->html, "<p>text of B</p>");
  EXPECT_EQ(model->compared_version().peek()->label, "B");
}

TEST_F(model_Comparison, ACallWithNoneDropsAnEarlierVersion) {
  open("now");
  Latch a_may_render;
  auto plain = core.on_render;
  core.on_render = [&, plain](const std::string& md, const std::optional<std::string>& doc) {
    if (md == "text of A") a_may_render.wait();
    return plain(md, doc);
  };
  bool a_done = false;
  model->set_compared(version("A", "text of A"), [&] { a_done = true; });
  // Completes while A's latch is still closed, so dropping the comparison doesn't wait for the
  // render it overtakes.
  await([&](Done d) { model->set_compared(std::nullopt, d); });
  a_may_render.open();
  wait_for([&] { return a_done; });
  EXPECT_FALSE(model->compared_version().peek());
  EXPECT_FALSE(model->compared_render());
  EXPECT_TRUE(preview->comparisons.empty());
  EXPECT_EQ(model->html().peek(), "<p>now</p>");
}

TEST_F(model_Comparison, AnOlderTextThatCannotBeRenderedLeavesNoComparedRender) {
  open("now");
  // The render of this text fails. The chosen version stays set, but with no rendering of it there
  // is nothing to compare, so the core is never asked for compareBlocks.
  await([&](Done d) { model->set_compared(version("bad", "!fail old"), d); });
  EXPECT_TRUE(model->compared_version().peek());
  EXPECT_FALSE(model->compared_render());
  EXPECT_EQ(core.count("compareBlocks"), 0u);
  EXPECT_TRUE(preview->comparisons.empty());
  EXPECT_FALSE(model->failure().peek());  // the document itself rendered
}

TEST(model_DocumentChecks, IssuesAreListedErrorsFirstThenByLineAndColumn) {
  auto issue = [](core_api::CheckIssueSeverity s, std::uint64_t line, std::uint64_t column,
                  std::string code) {
    return core_api::CheckIssue{s, std::move(code), "", line, column, 0};
  };
  using S = core_api::CheckIssueSeverity;
  const auto sorted = sorted_issues({issue(S::warning, 3, 1, "w3"), issue(S::warning, 1, 5, "w1b"),
                                     issue(S::error, 9, 1, "e9"), issue(S::warning, 1, 2, "w1a"),
                                     issue(S::warning, 1, 2, "w1a-second")});
  std::vector<std::string> codes;
  for (const auto& i : sorted) codes.push_back(i.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"e9", "w1a", "w1a-second", "w1b", "w3"}));
}

struct Checks : ModelFixture {};

using model_Checks = Checks;

TEST_F(model_Checks, EachPublishedRenderIsCheckedAndASupersededOneIsNot) {
  open("text");
  // The issue's code records whether the check was handed a document path, so the assertions below
  // can tell the two kinds of call apart.
  core.on_check_document = [](const std::string&, const std::optional<std::string>& doc) {
    return std::vector<core_api::CheckIssue>{
        {core_api::CheckIssueSeverity::warning, doc ? "with-path" : "without", "", 1, 1, 1}};
  };
  render();
  ASSERT_EQ(preview->issues.size(), 1u);
  EXPECT_EQ(preview->issues[0].code, "with-path");
  EXPECT_TRUE(preview->issues_check_links);
  const auto checks = core.count("checkDocument");
  const auto stale = model->current_render();
  // Holds the newer render back. Otherwise its own check could be counted before the assertion
  // that the stale one started none.
  Latch newer_may_render;
  auto plain = core.on_render;
  core.on_render = [&, plain](const std::string& md, const std::optional<std::string>& doc) {
    newer_may_render.wait();
    return plain(md, doc);
  };
  bool newer = false;
  model->render([&] { newer = true; });
  // The token was taken before the newer render was requested, so it is already out of date and
  // the call finishes without asking the core.
  await([&](Done d) { model->check_issues("text", stale, d); });
  EXPECT_EQ(core.count("checkDocument"), checks);
  newer_may_render.open();
  wait_for([&] { return newer; });
  // The one extra check belongs to the newer render, which starts it by itself once published.
  EXPECT_EQ(core.count("checkDocument"), checks + 1);
}

TEST_F(model_Checks, AMirroredDocumentIsCheckedWithoutItsPath) {
  // Treats each document as mirrored. Links are then not checked, in contrast to the plain
  // document in the test above.
  preview->in_mirror = [](const files::Url&) { return true; };
  open("text");
  render();
  EXPECT_FALSE(preview->issues_check_links);
}

TEST_F(model_Checks, AddingNoIssuesWritesNothingAndAddedNotesOfferTheIgnoreRule) {
  open("text");
  // The outer optional tells whether the callback ran, the inner one whether it was given a count.
  // Assigning an empty n still fills the outer one, which is how "called without a count" differs
  // from "not called".
  std::optional<std::optional<std::uint32_t>> added;
  await([&](Done d) {
    model->add_issue_notes({}, [&, d](std::optional<std::uint32_t> n) {
      added = n;
      d();
    });
  });
  ASSERT_TRUE(added.has_value());
  EXPECT_FALSE(added->has_value());
  EXPECT_EQ(core.count("annotateIssues"), 0u);

  // The handler reads this by reference at each call, so the same stub first reports 0 notes added
  // and later 2.
  std::uint32_t answer = 0;
  core.on_annotate_issues = [&](auto&&...) -> core_api::CoreResult<std::uint32_t> {
    return answer;
  };
  core.on_gitignore_suggestion = [](const std::string&) -> std::optional<std::string> {
    return std::string("/repo");
  };
  const std::vector<core_api::CheckIssue> one{
      {core_api::CheckIssueSeverity::error, "c", "m", 1, 1, 1}};
  await([&](Done d) { model->add_issue_notes(one, [d](auto) { d(); }); });
  EXPECT_EQ(core.count("gitignoreSuggestion"), 0u);  // none added: no offer
  // The notes are shown even though the core added none; only the offer of an ignore rule depends
  // on the count.
  EXPECT_EQ(preview->count("showNotes"), 1u);
  answer = 2;
  await([&](Done d) {
    model->add_issue_notes(one, [&, d](std::optional<std::uint32_t> n) {
      added = n;
      d();
    });
  });
  ASSERT_TRUE(added && *added);
  EXPECT_EQ(**added, 2u);
  EXPECT_EQ(model->gitignore_root().peek(), "/repo");
}

TEST_F(model_Checks, ARefusedIssueWriteAsksForAccessUntilAWriteSucceeds) {
  bool granted = false;
  // Stands for the user's folder grants: no folder means no access, and once granted the target
  // covers itself.
  services.folder_covering = [&](const files::Url& t,
                                 const files::Url&) -> std::optional<files::Url> {
    return granted ? std::optional<files::Url>(t) : std::nullopt;
  };
  // The core would accept the write, so the refusal below can come only from the missing folder
  // access.
  core.on_annotate_issues = [](auto&&...) -> core_api::CoreResult<std::uint32_t> { return 1u; };
  open("text");
  const std::vector<core_api::CheckIssue> one{
      {core_api::CheckIssueSeverity::error, "c", "m", 1, 1, 1}};
  await([&](Done d) { model->add_issue_notes(one, [d](auto) { d(); }); });
  EXPECT_TRUE(model->needs_write_access().peek());
  granted = true;
  // The request for access is cleared by a write that succeeds, not by the grant itself, so the
  // notes have to be added again.
  await([&](Done d) { model->add_issue_notes(one, [d](auto) { d(); }); });
  EXPECT_FALSE(model->needs_write_access().peek());
}

}  // namespace
}  // namespace quarnel::app::model
