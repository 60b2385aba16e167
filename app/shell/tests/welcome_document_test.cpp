/*
 * Checks the built-in welcome text and change log, the rewrite of the passage between the two
 * live-demo markers, the path test for the welcome document, and the version record behind the
 * what's-new notice. The demo and path tests work on literal strings and paths. The last test
 * keeps a defaults store in a temporary folder named after the process id, and its calls build on
 * each other, so their order matters.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/welcome_document.hpp"

using namespace quarnel::app;
namespace welcome = quarnel::app::shell::welcome;

TEST(WelcomeDocument, ShipsBothMarkersInOrder) {
  const std::string_view text = welcome::welcome_text();
  const auto start = text.find(welcome::kDemoStart), end = text.find(welcome::kDemoEnd);
  // npos is the largest value of its type, so a missing end marker would pass the order check
  // below; these asserts rule that out first.
  ASSERT_NE(start, std::string_view::npos);
  ASSERT_NE(end, std::string_view::npos);
  EXPECT_LT(start, end);
  EXPECT_TRUE(welcome::changelog_text().find(welcome::version()) != std::string_view::npos)
      << "the change log has no entry for this version";
}

TEST(WelcomeDocument, LiveDemoRewritesOnlyTheMarkedPassageOfAnUntouchedCopy) {
  const std::string shipped =
      "# W\n\n<!-- qnv-live-demo:start -->\n- [ ] waiting\n<!-- qnv-live-demo:end -->\nafter\n";
  const auto out = welcome::live_demo(shipped, shipped, "10:04");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "# W\n\n<!-- qnv-live-demo:start -->\n- [x] Live update received at 10:04. The "
            "changed block is highlighted, and the pill at the bottom counts changes you have "
            "not scrolled to yet.\n- [x] Your reading position stayed where it was.\n"
            "<!-- qnv-live-demo:end -->\nafter\n");
  struct Case {
    const char* name;
    std::string shipped, copy;
  };
  // Each case must give no text at all, not a text equal to the copy. One added line is enough for
  // a copy to count as edited.
  const Case untouched[] = {
      {"edited copy", shipped, shipped + "my note\n"},
      {"no markers", "# W\n", "# W\n"},
      {"end before start", "<!-- qnv-live-demo:end --><!-- qnv-live-demo:start -->",
       "<!-- qnv-live-demo:end --><!-- qnv-live-demo:start -->"},
  };
  for (const Case& c : untouched)
    EXPECT_EQ(welcome::live_demo(c.shipped, c.copy, "10:04"), std::nullopt) << c.name;
}

TEST(WelcomeDocument, IsWelcomeComparesNormalPaths) {
  const std::filesystem::path folder = "/data/quarnel-studio/Welcome";
  EXPECT_TRUE(
      welcome::is_welcome("/data/quarnel-studio/Welcome/./Welcome to Quarnel Studio.md", folder));
  // The right file name in another folder is not enough.
  EXPECT_FALSE(welcome::is_welcome("/tmp/Welcome to Quarnel Studio.md", folder));
  EXPECT_FALSE(welcome::is_welcome(std::nullopt, folder));
}

TEST(WhatsNew, DueOnceAfterAVersionChangeNotOnTheFirstLaunch) {
  const auto root =
      std::filesystem::temp_directory_path() / ("whats-new-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  runtime::ManualExecutor main;
  settings::DefaultsStore defaults(root / "defaults.json", main);
  EXPECT_FALSE(welcome::whats_new_due(defaults, "0.1.0"));  // first launch records only
  EXPECT_EQ(defaults.string(welcome::kWhatsNewSeenKey), "0.1.0");
  EXPECT_FALSE(welcome::whats_new_due(defaults, "0.1.0"));
  // The call that answers true also records 0.2.0, which is why the same question on the next line
  // is answered with false.
  EXPECT_TRUE(welcome::whats_new_due(defaults, "0.2.0"));
  EXPECT_FALSE(welcome::whats_new_due(defaults, "0.2.0"));
  EXPECT_TRUE(welcome::whats_new_due(defaults, "0.1.0"));  // going back shows it too
  std::filesystem::remove_all(root);
}
