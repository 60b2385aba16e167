// Hostile and broken states of the sync folder: odd names, many copies, a copy or the whole
// Sent folder gone while syncing, and a watcher that overflowed.

#include <gtest/gtest.h>

#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/real_sent_core.hpp"
#include "quarnel/app/received_folder.hpp"
#include "quarnel/app/sent_sync.hpp"
#include "quarnel/testing/scratch.hpp"
#include "sent_test_support.hpp"

namespace quarnel::app::sent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;

// No sync folder is offered here, so destination() falls back to the local Received folder. The
// names hold a newline and bytes that aren't valid UTF-8.
TEST(SentBadInput, OddNamesAreListedOrLeftOutWithoutHarm) {
  quarnel::testing::Scratch dir;
  ReceivedFolder received([] { return std::optional<fs::path>(); }, dir / "Received");
  const fs::path in = received.destination().folder;
  for (const char* name : {"line\nbreak.md", "bad\xff\xfe.md", "ok.md"}) write_file(in / name, "#");
  write_file(in / "Project" / "odd\nname.png", "png");
  write_file(in / "Project" / "bad\xff.pdf", "%PDF");
  EXPECT_EQ(received.documents({"md"}).size(), 3u);
  ReceivedListing listing(received, {"md"});
  auto files = listing.list(files::Url::directory((in / "Project").string()), 500);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->size(), 2u);
  // The number goes between stem and extension and starts at 2, with the newline kept as it is.
  EXPECT_EQ(ReceivedFolder::unique_path("line\nbreak.md", in), in / "line\nbreak 2.md");
}

class SyncBadInput : public ::testing::Test {
 protected:
  SyncBadInput() {
    write_file(origin(), "# Plan\n\nFirst.\n");
    fs::create_directories(sent_folder());
    auto made = sent_core.send_to_devices(origin().string(), sent_folder().string(), "");
    EXPECT_TRUE(made) << made.error().message;
    // gtest's ASSERT macros can't be used in a constructor, so a failed send is only recorded
    // above and an empty copy stands in.
    copy = made.value_or(core_api::SentCopy{});
    SentSync::Options o;
    // Captured by value, the path is still handed out after a test has deleted the folder, which
    // is how the container comes to point at nothing.
    const fs::path folder = sent_folder();
    o.container = SentContainer([folder] { return std::optional(folder); });
    o.resolve_origin = [](const SentCopyInfo& c) -> std::optional<SentOrigin> {
      return SentOrigin{c.copy.origin_path, false};
    };
    sync = std::make_unique<SentSync>(main, pool, core, sent_core, std::move(o));
  }
  fs::path origin() const { return dir / "docs" / "plan.md"; }
  fs::path sent_folder() const { return dir / "sync" / "Documents" / "Sent"; }
  void start() {
    bool started = false;
    sync->start([&] { started = true; });
    ASSERT_TRUE(main.run_until([&] { return started && !sync->busy(); }, 60s));
    ASSERT_TRUE(main.run_until([&] { return sync->watched_origin(copy.path).has_value(); }, 60s));
  }

  // Declared first because the constructor builds its paths from it; the directory also outlives
  // the members below.
  quarnel::testing::Scratch dir;
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
  core_bindings::RealCore core;
  core_bindings::RealSentCore sent_core;
  core_api::SentCopy copy;
  // Declared last so that it is destroyed first, while the executor, pool and cores given to it
  // still exist.
  std::unique_ptr<SentSync> sync;
};

TEST_F(SyncBadInput, AnOverflowedWatchOfTheOriginFolderRefreshes) {
  start();
  // Compared with a count taken after start(), so refreshes made while starting don't matter.
  const std::size_t before = sync->refresh_count();
  // An overflowing watcher reports its root: everything below may have changed.
  sync->origin_folder_changed(origin().parent_path().string(), {origin().parent_path().string()});
  main.advance(1500ms);
  EXPECT_EQ(sync->refresh_count(), before + 1);
}

TEST_F(SyncBadInput, ACopyDeletedByTheDeviceFailsItsRefreshAndGoesAtTheNextListing) {
  start();
  // Taken by value before the folder goes, because reload() later replaces the listing it came
  // from.
  const SentCopyInfo info = sync->copies().peek().at(0);
  fs::remove_all(info.folder());
  bool done = false;
  // The callback has to run for a failed refresh too; the failure itself shows up in last_errors()
  // under the copy's path.
  sync->refresh(info, [&] { done = true; });
  ASSERT_TRUE(main.run_until([&] { return done; }, 60s));
  EXPECT_TRUE(sync->last_errors().peek().contains(copy.path));
  bool listed = false;
  sync->reload([&] { listed = true; });
  ASSERT_TRUE(main.run_until([&] { return listed; }, 60s));
  EXPECT_TRUE(sync->copies().peek().empty());
}

TEST_F(SyncBadInput, TheSentFolderRemovedWhileSyncingListsNothing) {
  start();
  // Removes the parents as well, so neither Sent nor Documents is left to list.
  fs::remove_all(dir / "sync");
  sync->sent_folder_changed({sent_folder().string()});
  main.advance(1500ms);
  ASSERT_TRUE(main.run_until([&] { return sync->copies().peek().empty(); }, 60s));
  // Becoming active with the folder still missing must also finish and leave the sync idle.
  sync->became_active();
  ASSERT_TRUE(main.run_until([&] { return !sync->busy(); }, 60s));
}

TEST_F(SyncBadInput, FiveHundredCopiesAreListedAndAHandEditedManifestIsLeftOut) {
  // The 499 clones and the fixture's own copy make 500. The clones carry identical manifests, so
  // copies must not be merged by content.
  for (int i = 0; i < 499; ++i)
    fs::copy(copy.path, sent_folder() / ("copy " + std::to_string(i)), fs::copy_options::recursive);
  write_file(sent_folder() / "edited" / ".qnv-sent.json", "{\"version\": 1, \"files\": 7}");
  // A megabyte of spaces holds no JSON value. Were this folder or "edited" accepted, the count
  // would pass 500.
  write_file(sent_folder() / "huge" / ".qnv-sent.json", std::string(1 << 20, ' '));
  EXPECT_EQ(list_copies(sent_core, sent_folder()).size(), 500u);
}

}  // namespace
}  // namespace quarnel::app::sent
