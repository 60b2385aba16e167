/*
 * Checks small decisions that need no files: what to do after a crash, which access to ask for,
 * whether the program is sandboxed, and which deep links are accepted. Inputs such as times,
 * environment values and the core's answers are handed in, so no test has to wait or change its
 * surroundings. A FakeCore lets the deep link test set what the parser returns.
 */
#include <gtest/gtest.h>

#include "quarnel/app/crash_guard.hpp"
#include "quarnel/app/document_access_prompt.hpp"
#include "quarnel/app/document_place.hpp"
#include "quarnel/app/sandbox_probe.hpp"
#include "quarnel/app/stub_core.hpp"

using namespace quarnel::app;
using namespace quarnel::app::files;
using namespace std::chrono_literals;
using Action = CrashGuard::Action;

TEST(CrashGuard, CountsTheCrashesOfTheLastMinute) {
  struct Case {
    std::vector<int> at;
    std::vector<Action> actions;
  };
  // The first crash in the window reloads, the second reloads without diagrams, and the third or
  // later stops. A crash exactly 60 seconds old still counts, one 61 seconds old does not. At 100
  // in the last case the crash at 0 has dropped out and the one at 50 remains, so the count is two
  // again.
  const Case cases[] = {
      {{0, 30, 59}, {Action::reload, Action::reload_without_diagrams, Action::stop}},
      {{0, 61, 122}, {Action::reload, Action::reload, Action::reload}},
      {{0, 60}, {Action::reload, Action::reload_without_diagrams}},
      {{0, 10, 20, 30},
       {Action::reload, Action::reload_without_diagrams, Action::stop, Action::stop}},
      {{0, 50, 100},
       {Action::reload, Action::reload_without_diagrams, Action::reload_without_diagrams}},
  };
  const CrashGuard::Time origin{std::chrono::seconds(1'800'000'000)};
  for (const Case& c : cases) {
    CrashGuard g;
    for (std::size_t i = 0; i < c.at.size(); ++i)
      EXPECT_EQ(g.record(origin + std::chrono::seconds(c.at[i])), c.actions[i])
          << "crash " << i << " at " << c.at[i];
    EXPECT_LE(g.recent().size(), 4u);
  }
  CrashGuard fresh;  // a new document starts over
  EXPECT_EQ(fresh.record(origin), Action::reload);
  EXPECT_EQ(name(Action::reload_without_diagrams), "reloadWithoutDiagrams");
}

TEST(DocumentAccessPrompt, NotesWinThenLinksThenSteppingThenImages) {
  struct Case {
    bool notes, link, step, images;
    std::optional<FolderAccessReason> reason;
  };
  // The first true flag wins in the order notes, link, step, images; the answer for step is
  // documents. With none set there is nothing to ask for.
  for (const Case& c : {Case{true, true, true, true, FolderAccessReason::notes},
                        Case{false, false, true, true, FolderAccessReason::documents},
                        Case{false, true, true, true, FolderAccessReason::links},
                        Case{false, false, false, true, FolderAccessReason::images},
                        Case{false, false, false, false, std::nullopt}})
    EXPECT_EQ(DocumentAccessPrompt::reason(c.notes, c.link, c.step, c.images), c.reason);
}

TEST(DocumentAccessPrompt, ImagesAskTheCoverOnlyWhenNothingElseDecides) {
  int asked = 0;
  // Builds a callback that gives a fixed answer and counts its calls, so the test can tell a
  // skipped question from one answered no.
  auto covered = [&](bool answer) {
    return [&asked, answer] {
      ++asked;
      return answer;
    };
  };
  // A false first flag, or a true second or third, settles the answer without the callback. With
  // (true, false, false) it is asked, and access is needed when it returns false.
  EXPECT_FALSE(DocumentAccessPrompt::images_need_access(false, false, false, covered(false)));
  EXPECT_FALSE(DocumentAccessPrompt::images_need_access(true, true, false, covered(false)));
  EXPECT_FALSE(DocumentAccessPrompt::images_need_access(true, false, true, covered(false)));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(DocumentAccessPrompt::images_need_access(true, false, false, covered(false)));
  EXPECT_FALSE(DocumentAccessPrompt::images_need_access(true, false, false, covered(true)));
  EXPECT_EQ(asked, 2);
}

TEST(SandboxProbe, AFlatpakNeedsItsIdAndItsInfoFileAndATestMayForceEither) {
  struct Case {
    std::optional<std::string_view> forced, flatpak_id;
    bool info;
    bool sandboxed;
  };
  for (const Case& c : std::vector<Case>{
           {std::nullopt, std::nullopt, false, false},
           {std::nullopt, "studio.quarnel.Studio", true, true},
           // Root running WebKit's sandbox leaves the info file behind in the real root.
           {std::nullopt, std::nullopt, true, false},
           {std::nullopt, "", true, false},
           {std::nullopt, "studio.quarnel.Studio", false, false},
           {"1", std::nullopt, false, true},
           {"0", "studio.quarnel.Studio", true, false},
           {"yes", std::nullopt, false, false},  // not a forcing value: the probe decides
       })
    EXPECT_EQ(runs_in_sandbox(c.forced, c.flatpak_id, c.info), c.sandboxed)
        << c.forced.value_or("-") << " " << c.flatpak_id.value_or("-") << " " << c.info;
}

TEST(DocumentPlace, EqualOnlyWhenUrlAnchorAndReplacingAgree) {
  const DocumentPlace a{Url::file("/d/a.md"), std::nullopt, false};
  EXPECT_EQ(a, (DocumentPlace{Url::file("/d/a.md"), std::nullopt, false}));
  EXPECT_NE(a, (DocumentPlace{Url::file("/d/a.md"), std::nullopt, true}));
  // No anchor and an empty anchor are different places.
  EXPECT_NE(a, (DocumentPlace{Url::file("/d/a.md"), std::string(), false}));
  EXPECT_NE(a, (DocumentPlace{Url::file("/d/b.md"), std::nullopt, false}));
}

TEST(DeepLink, CarriesWhatTheCoreParsedAndNeverARemoteUrl) {
  core_api::FakeCore core;
  std::optional<core_api::ParsedDeepLink> answer;
  // Captured by reference, so setting answer before a call decides what the next parse returns.
  core.on_parse_deep_link = [&](const std::string&) { return answer; };

  EXPECT_EQ(DeepLink::from("https://example.com/x", core), std::nullopt);  // not ours

  // The core does parse this link, but it is still refused: an open_url result does not become a
  // DeepLink.
  answer = core_api::ParsedDeepLink{core_api::ParsedDeepLinkKind::open_url, "", std::nullopt, false,
                                    "https://example.com/a.md"};
  EXPECT_EQ(DeepLink::from("quarnel://open?url=https%3A%2F%2Fexample.com%2Fa.md", core),
            std::nullopt);

  answer = core_api::ParsedDeepLink{core_api::ParsedDeepLinkKind::show, "/d/a.md", std::nullopt,
                                    false, ""};
  auto shown = DeepLink::from("quarnel://show?path=/d/a.md", core);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(*shown, (DeepLink{DeepLink::Action::show, "/d/a.md", std::nullopt, false}));

  answer = core_api::ParsedDeepLink{core_api::ParsedDeepLinkKind::open, "/d", std::string("intro"),
                                    true, ""};
  EXPECT_EQ(DeepLink::from("quarnel://open?path=/d", core),
            (DeepLink{DeepLink::Action::open, "/d", "intro", true}));
  // All four texts reached the core, the https one included, so the core alone judges the form of
  // a link.
  EXPECT_EQ(core.count("parseDeepLink"), 4u);

  // StubCore leads to no link even for a text that was accepted above.
  core_api::StubCore stub;
  EXPECT_EQ(DeepLink::from("quarnel://show?path=/d/a.md", stub), std::nullopt);
}

TEST(DeepLink, ActionsComeFromTheirExactTexts) {
  EXPECT_EQ(deep_link_action("show"), DeepLink::Action::show);
  EXPECT_EQ(deep_link_action("open"), DeepLink::Action::open);
  // Upper case, a trailing space and openUrl are refused: the match is exact, with no trimming or
  // folding.
  for (std::string_view other : {"SHOW", "Open", "", "show ", "openUrl"})
    EXPECT_EQ(deep_link_action(other), std::nullopt) << other;
  EXPECT_EQ(raw_value(DeepLink::Action::open), "open");
}
