// The sync folder's Sent folder, the copies it lists and the documents they open.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "quarnel/app/real_sent_core.hpp"
#include "quarnel/app/sent_container.hpp"
#include "quarnel/app/sent_copies.hpp"
#include "quarnel/testing/scratch.hpp"
#include "sent_test_support.hpp"

namespace quarnel::app::sent {
namespace {

namespace fs = std::filesystem;
using testing::LogLines;
using testing::write_file;

// Checks how a chosen sync folder becomes the Sent folder, and how the copies in it are found,
// listed and described. SentContainer turns the choice into a state, making Documents/Sent on the
// way, and list_copies reads such a folder through the core while ManifestDownloads asks for
// manifests that haven't arrived. Each copy is then described by a SentCopyInfo, which finds the
// document to open. Most cases use a scratch folder with real files, and log lines are collected
// where a failure is reported only there.
TEST(SentContainer, OnlyAWritableFolderIsASyncFolder) {
  quarnel::testing::Scratch dir;
  write_file(dir / "file", "x");
  fs::create_directories(dir / "read-only");
  ::chmod((dir / "read-only").c_str(), 0555);
  // Permission bits don't stop the superuser from writing, so the read-only folder is expected to
  // be usable when the tests run as root.
  const bool root = ::geteuid() == 0;
  // The row with a NUL gives its length, 4 for /tmp plus the NUL and the x, making 6. Without the
  // length the string would end at /tmp, a different path from the one being tested.
  struct Case {
    std::optional<std::string> chosen;
    bool usable;
  } cases[] = {
      {std::nullopt, false},
      {"", false},
      {"relative/folder", false},
      {(dir / "missing").string(), false},
      {(dir / "file").string(), false},
      {(dir / "read-only").string(), root},
      {std::string("/tmp\0x", 6), false},
      {dir.root().string(), true},
  };
  for (const auto& c : cases) {
    const auto label = c.chosen.value_or("(unset)");
    EXPECT_EQ(usable_sync_folder(c.chosen).has_value(), c.usable) << label;
    // Reading the state has a side effect: for a usable folder it also makes Documents/Sent, which
    // is checked after the loop.
    const ContainerState state = SentContainer::of_sync_folder([&] { return c.chosen; }).state();
    if (c.usable) {
      EXPECT_EQ(state, ContainerState::available_at(fs::path(*c.chosen) / "Documents" / "Sent"));
    } else {
      EXPECT_EQ(state, ContainerState::unavailable(
                           "No sync folder is chosen, so documents can't be sent."))
          << label;
    }
  }
  EXPECT_TRUE(fs::is_directory(dir / "Documents" / "Sent"));
  // A chosen folder that doesn't exist is refused and not created.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(SentContainer, AFolderThatCannotBeMadeIsUnavailableAndLoggedOnce) {
  quarnel::testing::Scratch dir;
  // The sync folder itself is usable, so the failure comes only when Documents/Sent has to be made
  // below a plain file.
  write_file(dir / "Documents", "a file where the folder goes");
  LogLines log;
  const ContainerState state =
      SentContainer::of_sync_folder([&] { return std::optional(dir.root().string()); }).state();
  EXPECT_EQ(state.reason, kUnavailableReason);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.lines[0].starts_with("sent: Sent folder could not be created: "));
  // The line gives the reason but must not show where the user's folder is.
  EXPECT_EQ(log.lines[0].find(dir.root().string()), std::string::npos);
}

TEST(SentContainer, LogTagsNamePathsWithoutShowingThem) {
  EXPECT_EQ(log_tag("/home/me/Secret.md"), log_tag("/home/me/Secret.md"));
  // The two paths differ only in the case of one letter, and that is enough for another tag.
  EXPECT_NE(log_tag("/home/me/Secret.md"), log_tag("/home/me/secret.md"));
  EXPECT_EQ(log_tag("/home/me/Secret.md").find("Secret"), std::string::npos);
}

TEST(SentCopyInfo, TheDocumentIsFoundByItsNameOrItsNameInAnotherCase) {
  quarnel::testing::Scratch dir;
  auto info = [&](const std::string& folder, bool is_folder) {
    SentCopyInfo i;
    i.copy.path = (dir / folder).string();
    i.copy.folder = is_folder;
    // A folder copy has no single document, so the name stays empty.
    i.copy.document = is_folder ? "" : "Guide.md";
    return i;
  };
  // With both spellings present, the exact one has to win over the match in another case.
  write_file(dir / "exact" / "Guide.md", "#");
  write_file(dir / "exact" / "guide.md", "#");
  write_file(dir / "other-case" / "guide.md", "#");
  write_file(dir / "none" / "Other.md", "#");
  EXPECT_EQ(info("exact", false).document_path(), dir / "exact" / "Guide.md");
  // The path returned carries the name found on disk, not the one recorded in the copy.
  EXPECT_EQ(info("other-case", false).document_path(), dir / "other-case" / "guide.md");
  EXPECT_EQ(info("none", false).document_path(), std::nullopt);
  EXPECT_EQ(info("gone", false).document_path(), std::nullopt);
  EXPECT_EQ(info("exact", true).document_path(), dir / "exact");

  SentCopyInfo a = info("exact", false), b = a;
  // A missing origin makes the two values unequal but leaves the id alone, so the id still finds
  // the same copy after its state changes.
  b.origin_missing = true;
  EXPECT_EQ(a.id(), b.id());
  EXPECT_NE(a, b);
}

TEST(ManifestDownloads, OnlyCopyFoldersAreAskedAndFailuresAreNotCounted) {
  quarnel::testing::Scratch dir;
  // Made out of order on purpose: the order in which they are asked below then shows that the
  // folders are sorted.
  for (const char* name : {"b-copy", "a-copy", "c-copy", ".hidden"})
    fs::create_directories(dir / name);
  write_file(dir / "plain", "x");
  EXPECT_TRUE(ManifestDownloads::system().request_missing(dir.root()).empty());

  std::vector<std::string> asked;
  // The first function tells a manifest's state and the second starts its download. Of the three
  // copies, c-copy has already failed and is not started, a-copy is refused when started, and only
  // b-copy gets going.
  ManifestDownloads scripted{[&](const fs::path& manifest) {
                               asked.push_back(manifest.parent_path().filename().string());
                               return manifest.parent_path().filename() == "c-copy"
                                          ? ManifestDownloads::State::failed
                                          : ManifestDownloads::State::not_downloaded;
                             },
                             [](const fs::path& manifest) -> std::expected<void, std::string> {
                               if (manifest.parent_path().filename() == "a-copy")
                                 return std::unexpected("offline");
                               return {};
                             }};
  LogLines log;
  const auto requested = scripted.request_missing(dir.root());
  EXPECT_EQ(asked, (std::vector<std::string>{"a-copy", "b-copy", "c-copy"}));
  EXPECT_EQ(requested, (std::vector<fs::path>{dir / "b-copy" / ".qnv-sent.json"}));
  // Only the refused start is logged; the state failed adds no line.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"sent: Manifest download not started: offline"}));

  core_bindings::RealSentCore core;
  const auto listing = list_copies(core, dir.root(), scripted);
  // Listing asks the script again and counts the one download that started, so the other two don't
  // appear as on their way.
  EXPECT_EQ(listing.downloading, 1u);
  EXPECT_TRUE(listing.copies.empty());
  EXPECT_EQ(listing.needs_update, 0u);
}

TEST(SentCopies, TheCoresCopiesAreListedWithTheirOriginsPresent) {
  quarnel::testing::Scratch dir;
  write_file(dir / "docs" / "Plan.md", "# Plan\n");
  core_bindings::RealSentCore core;
  const fs::path sent = dir / "Documents" / "Sent";
  fs::create_directories(sent);
  auto copy = core.send_to_devices((dir / "docs" / "Plan.md").string(), sent.string(), "b1");
  ASSERT_TRUE(copy) << copy.error().message;
  // A copy folder with a hand-edited manifest is left out, not an error.
  write_file(sent / "broken" / ".qnv-sent.json", "{\"version\": 1, \"files\": [");
  const auto copies = list_copies(core, sent);
  ASSERT_EQ(copies.size(), 1u);
  // The entry read back from the folder equals the one that sending returned.
  EXPECT_EQ(copies[0].copy, *copy);
  EXPECT_FALSE(copies[0].origin_missing);
  EXPECT_EQ(copies[0].copy.origin_path, (dir / "docs" / "Plan.md").string());
  EXPECT_EQ(copies[0].document_path(), fs::path(copy->path) / "Plan.md");
}

TEST(SentCopyRow, LastRefreshedInWords) {
  // A fixed time keeps the words independent of the clock. Units are cut, not rounded: 310 seconds
  // give 5 minutes, 15 days give 2 weeks and 400 days give 1 year. A time of 0 lies 1,800,000,000
  // seconds back, about 20,833 days or 57 years. The last row lies in the future, where
  // subtracting it from now would wrap round, as both are unsigned.
  const std::uint64_t now = 1'800'000'000;
  const std::pair<std::uint64_t, const char*> cases[] = {
      {now, "Last refreshed just now"},
      {now - 59, "Last refreshed just now"},
      {now - 60, "Last refreshed 1 minute ago"},
      {now - 5 * 60 - 10, "Last refreshed 5 minutes ago"},
      {now - 2 * 3600, "Last refreshed 2 hours ago"},
      {now - 86400 - 5, "Last refreshed yesterday"},
      {now - 3 * 86400, "Last refreshed 3 days ago"},
      {now - 15 * 86400, "Last refreshed 2 weeks ago"},
      {now - 400 * 86400, "Last refreshed 1 year ago"},
      {0, "Last refreshed 57 years ago"},
      {now + 2 * 3600, "Last refreshed in 2 hours"},
  };
  for (const auto& [at, text] : cases) EXPECT_EQ(last_refreshed_text(at, now), text) << at;
}

}  // namespace
}  // namespace quarnel::app::sent
