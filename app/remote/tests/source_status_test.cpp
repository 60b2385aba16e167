#include "quarnel/app/source_status.hpp"

#include <gtest/gtest.h>

namespace quarnel::app::remote {
namespace {

using namespace std::chrono_literals;

mirrors::RemoteMirror copy(const std::string& ref, const std::string& commit) {
  mirrors::RemoteMirror m;
  m.link.host = "github.com";
  m.link.project = "o/repo";
  m.ref = ref;
  m.commit = commit;
  return m;
}

TEST(SourceStatus, the_source_line_leaves_out_a_ref_naming_the_commit) {
  struct Case {
    std::string ref, commit, line;
  };
  const Case cases[] = {
      {"ABCDEF1", "abcdef1234567890", "github.com \u00b7 o/repo @ abcdef1234"},
      {"abcdef", "abcdef1234567890", "github.com \u00b7 o/repo \u00b7 abcdef @ abcdef1234"},
      {"abcdef12", "0bcdef1234567890", "github.com \u00b7 o/repo \u00b7 abcdef12 @ 0bcdef1234"},
      {"", "abcdef1234567890", "github.com \u00b7 o/repo @ abcdef1234"},
      {"main", "abc12", "github.com \u00b7 o/repo \u00b7 main @ abc12"},
  };
  for (const auto& c : cases) EXPECT_EQ(SourceText::source(copy(c.ref, c.commit)), c.line) << c.ref;
}

TEST(SourceStatus, request_lines_name_the_request_and_its_state) {
  auto merged = copy("main", "c");
  merged.request = forge::RequestInfo::from(
      forge::ForgeRequest::make(12, "Fix links", forge::ForgeRequest::State::merged, "ann", "main",
                                "fix", "ann:fix", "h", "b", {}, false),
      core_api::RemoteForge::gitlab);
  const auto line = SourceText::source(merged);
  EXPECT_TRUE(line.starts_with("MR !12 \u00b7 Fix links \u00b7 main \u2190 ")) << line;
  EXPECT_TRUE(line.ends_with(" \u00b7 Merged")) << line;
  auto open = merged;
  open.request = forge::RequestInfo::from(
      forge::ForgeRequest::make(7, "Docs", forge::ForgeRequest::State::open, "ann", "main", "d",
                                "ann:d", "h", "b", {}, false),
      core_api::RemoteForge::github);
  EXPECT_EQ(SourceText::source(open), "PR #7 \u00b7 Docs \u00b7 main \u2190 ann:d");
}

TEST(SourceStatus, status_lines) {
  const auto now = std::chrono::system_clock::now();
  EXPECT_EQ(SourceText::status(SourceStatus::updated(0), now),
            "Updated to the latest commit; no files changed");
  EXPECT_EQ(SourceText::status(SourceStatus::updated(1), now), "Updated: 1 file changed");
  EXPECT_EQ(SourceText::status(SourceStatus::updated(5), now), "Updated: 5 files changed");
  EXPECT_EQ(SourceText::status(SourceStatus::fresh(), now), std::nullopt);
  EXPECT_EQ(SourceText::status(SourceStatus::refreshing(), now), "Refreshing\u2026");
  EXPECT_EQ(SourceText::status(SourceStatus::up_to_date(), now), "Up to date");
  EXPECT_EQ(SourceText::status(SourceStatus::error("No."), now), "No.");
  EXPECT_EQ(SourceText::status(SourceStatus::offline(now - 3h), now),
            "Offline copy, fetched 3 hours ago");
  EXPECT_EQ(SourceText::icon(SourceStatus::fresh()), SourceText::icon(SourceStatus::up_to_date()));
  EXPECT_NE(SourceText::icon(SourceStatus::error("x")), SourceText::icon(SourceStatus::fresh()));

  mirrors::RemoteMirrors::Refreshed refreshed{true, 2, 1};
  EXPECT_EQ(SourceStatus::of(refreshed), SourceStatus::updated(3));
  EXPECT_EQ(SourceStatus::of(mirrors::RemoteMirrors::Refreshed{}), SourceStatus::up_to_date());
  auto offline = copy("main", "c");
  offline.offline = true;
  offline.fetched = now - 1h;
  EXPECT_EQ(SourceStatus::of(offline), SourceStatus::offline(now - 1h));
  EXPECT_NE(SourceStatus::of(offline), SourceStatus::offline(now));
  EXPECT_EQ(SourceStatus::of(copy("main", "c")), SourceStatus::fresh());
}

TEST(SourceStatus, labels_and_the_capped_notice) {
  auto capped = copy("main", "c");
  EXPECT_EQ(SourceText::capped(capped), std::nullopt);
  capped.capped = true;
  capped.file_count = 2000;
  EXPECT_EQ(SourceText::capped(capped),
            "This folder has more files than Quarnel Studio downloads; showing the first 2,000.");
  EXPECT_EQ(SourceText::grouped(1234567), "1,234,567");
  EXPECT_EQ(SourceText::grouped(999), "999");
  forge::ForgeAccount bare{"git.example", core_api::RemoteForge::gitlab, std::nullopt,
                           std::nullopt};
  EXPECT_EQ(SourceText::read_as_label(bare), "Reading as git.example");
  EXPECT_EQ(SourceText::read_as_label(std::nullopt), "Read as");
  bare.login = "ann";
  EXPECT_EQ(SourceText::account_name(bare), "ann");
  bare.label = "Work";
  EXPECT_EQ(SourceText::account_name(bare), "Work");
  EXPECT_EQ(SourceText::refresh_label("github.com"), "Refresh from github.com");
  EXPECT_EQ(SourceText::favorite_label(true), "Remove from Favorites");
  EXPECT_EQ(SourceText::favorite_label(false), "Add to Favorites");
}

}  // namespace
}  // namespace quarnel::app::remote
