// The synchroniser on virtual time over the real core: the start pass, debounced refreshes
// after origin changes, the copy's own writes, notes coming back, the stop list, activation
// passes and a missing origin.

#include <gtest/gtest.h>

#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/real_sent_core.hpp"
#include "quarnel/app/sent_sync.hpp"
#include "quarnel/testing/scratch.hpp"
#include "sent_test_support.hpp"

namespace quarnel::app::sent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;

// Drives a SentSync by hand: tests write files, report the changes as folder watchers would,
// advance virtual time and count the refreshes. The fixture sends one document through the core
// before a synchroniser exists, so the start pass finds a copy to refresh. Delays pass only when
// the executor is advanced, while work on the pool takes real time and is awaited with settle.
// Tests therefore check counts right after advancing, but wait before looking at files, reports or
// listings.
class SentSyncTest : public ::testing::Test {
 protected:
  SentSyncTest() {
    write_file(origin(), "# Plan\n\nFirst.\n");
    fs::create_directories(sent_folder());
    auto sent = sent_core.send_to_devices(origin().string(), sent_folder().string(), "");
    EXPECT_TRUE(sent) << sent.error().message;
    copy = sent.value_or(core_api::SentCopy{});
  }
  fs::path origin() const { return dir / "docs" / "plan.md"; }
  fs::path sent_folder() const { return dir / "sync" / "Documents" / "Sent"; }
  fs::path copied() const { return fs::path(copy.path) / "plan.md"; }

  // Not started yet, so a test can still set its callbacks. The container's callback holds its own
  // copies of the folder and the flag, since it lives on in the synchroniser after this returns.
  std::unique_ptr<SentSync> make(bool available = true) {
    SentSync::Options o;
    const fs::path folder = sent_folder();
    o.container = SentContainer([folder, available]() -> std::optional<fs::path> {
      if (!available) return std::nullopt;
      return folder;
    });
    o.resolve_origin = [](const SentCopyInfo& c) -> std::optional<SentOrigin> {
      std::error_code e;
      if (!fs::exists(c.copy.origin_path, e)) return std::nullopt;
      return SentOrigin{c.copy.origin_path, false};
    };
    return std::make_unique<SentSync>(main, pool, core, sent_core, std::move(o));
  }
  // Runs until the synchroniser's background work is in.
  bool settle(const std::function<bool()>& done) { return main.run_until(done, 30s); }
  // The callback alone isn't enough to begin a test: the first report must be in, the work
  // finished and the origin watched. Otherwise the start pass could still be running while the
  // test counts refreshes.
  void start(SentSync& sync) {
    bool started = false;
    sync.start([&] { started = true; });
    ASSERT_TRUE(settle([&] { return started; }));
    ASSERT_TRUE(settle([&] {
      return sync.last_reports().peek().contains(copy.path) && !sync.busy() &&
             sync.watched_origin(copy.path).has_value();
    }));
  }

  // A test's synchroniser is a local of the test, so it is gone before these members are
  // destroyed.
  quarnel::testing::Scratch dir;
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
  core_bindings::RealCore core;
  core_bindings::RealSentCore sent_core;
  core_api::SentCopy copy;
};

TEST_F(SentSyncTest, WithoutASyncFolderNothingIsListed) {
  auto sync = make(false);
  bool done = false;
  sync->start([&] { done = true; });
  ASSERT_TRUE(settle([&] { return done; }));
  EXPECT_EQ(sync->state().peek(),
            ContainerState::unavailable("No sync folder is chosen, so documents can't be sent."));
  EXPECT_TRUE(sync->copies().peek().empty());
  EXPECT_EQ(sync->refresh_count(), 0u);
}

TEST_F(SentSyncTest, TwoEditsASecondApartGiveOneRefreshAfterTheLast) {
  auto sync = make();
  start(*sync);
  ASSERT_EQ(sync->copies().peek().size(), 1u);
  EXPECT_EQ(sync->refresh_count(), 1u);  // the start pass
  const std::string root = origin().parent_path().string();

  write_file(origin(), "# Plan\n\nSecond.\n");
  sync->origin_folder_changed(root, {origin().string()});
  main.advance(1s);
  write_file(origin(), "# Plan\n\nThird.\n");
  sync->origin_folder_changed(root, {origin().string()});
  // The second edit came at 1 s, so this is 2.4 s after the first edit and 1.4 s after the second.
  // The delay must have begun again, or the first edit would have set off a refresh by now.
  main.advance(1400ms);
  EXPECT_EQ(sync->refresh_count(), 1u);
  // Now 1.6 s after the last edit, and the two edits together have given one refresh.
  main.advance(200ms);
  EXPECT_EQ(sync->refresh_count(), 2u);
  // The count has already risen, but the file is written in the background.
  ASSERT_TRUE(settle([&] { return read_file(copied()) == read_file(origin()); }));

  // The copy's own write wakes nothing; a hidden file beside the origin neither.
  ASSERT_TRUE(settle([&] { return sync->is_own_write(copied().string(), copy.path); }));
  // Reported only once the stamp is known to the synchroniser; the file can be on disk before
  // that, and the event would then look like somebody else's change.
  sync->sent_folder_changed({copied().string()});
  sync->origin_folder_changed(root, {root + "/.plan.md.swp"});
  // Well past the delay, so a refresh wrongly scheduled by either event would have run.
  main.advance(5s);
  EXPECT_EQ(sync->refresh_count(), 2u);
}

TEST_F(SentSyncTest, ANoteOnTheOtherDeviceComesBackAndItsEchoIsIgnored) {
  auto sync = make();
  start(*sync);
  auto note = core.annotate(copied().string(), read_file(copied()), core_api::NoteKind::block,
                            core_api::NoteAction::fix, "from the phone", "", 3, 3, std::nullopt);
  ASSERT_TRUE(note) << note.error().message;
  const fs::path sidecar = fs::path(copy.path) / "plan.review.md";
  sync->sent_folder_changed({sidecar.string(), (fs::path(copy.path) / ".qnv-sent.json").string()});
  main.advance(1500ms);
  ASSERT_TRUE(settle([&] { return fs::exists(dir / "docs" / "plan.review.md"); }));
  // The sidecar can appear before the report does, so both are awaited before the count is taken.
  ASSERT_TRUE(settle([&] {
    const auto& r = sync->last_reports().peek();
    return r.contains(copy.path) && !r.at(copy.path).notes_merged.empty();
  }));
  EXPECT_NE(read_file(dir / "docs" / "plan.review.md").find("from the phone"), std::string::npos);
  const std::size_t count = sync->refresh_count();
  // The watchers then report the sidecars the refresh wrote itself.
  sync->origin_folder_changed(origin().parent_path().string(),
                              {(dir / "docs" / "plan.review.md").string()});
  sync->sent_folder_changed({sidecar.string()});
  main.advance(5s);
  EXPECT_EQ(sync->refresh_count(), count);
}

TEST_F(SentSyncTest, AStoppedCopyIsNotRefreshedAndTheListIsHandedOn) {
  auto sync = make();
  std::vector<std::set<std::string>> saved;
  sync->on_stopped_change = [&](const std::set<std::string>& s) { saved.push_back(s); };
  start(*sync);
  sync->set_stopped({copy.path});
  sync->set_stopped({copy.path});
  // Setting the same list twice hands it on once.
  EXPECT_EQ(saved, (std::vector<std::set<std::string>>{{copy.path}}));
  write_file(origin(), "# Plan\n\nChanged.\n");
  sync->origin_folder_changed(origin().parent_path().string(), {origin().string()});
  main.advance(5s);
  // Asking directly doesn't get round the stop list either: the count stays at the one refresh of
  // the start pass.
  sync->refresh(sync->copies().peek().at(0));
  EXPECT_EQ(sync->refresh_count(), 1u);
  EXPECT_NE(read_file(copied()), read_file(origin()));

  // A stopped id whose copy folder went is dropped at the next listing.
  sync->set_stopped({copy.path, (dir / "gone").string()});
  bool listed = false;
  sync->reload([&] { listed = true; });
  ASSERT_TRUE(settle([&] { return listed; }));
  // The copy that still exists stays stopped; just the id without a folder goes.
  EXPECT_EQ(sync->stopped().peek(), (std::set<std::string>{copy.path}));
}

TEST_F(SentSyncTest, ActivationPassesComeAtMostOnceAMinute) {
  auto sync = make();
  start(*sync);
  const auto passes = [&] { return sync->refresh_count(); };
  // The start pass doesn't use up the minute, so the first activation refreshes at once.
  sync->became_active();
  EXPECT_EQ(passes(), 2u);
  ASSERT_TRUE(settle([&] { return !sync->busy(); }));
  // At 59 s an activation is ignored, and one more second makes the full minute.
  main.advance(59s);
  sync->became_active();
  EXPECT_EQ(passes(), 2u);
  main.advance(1s);
  sync->became_active();
  EXPECT_EQ(passes(), 3u);
  ASSERT_TRUE(settle([&] { return !sync->busy(); }));
  // The safety net: 300 s after the start.
  main.advance(241s);
  // The advances add up to 59 + 1 + 241 = 301 s, just past the 300.
  EXPECT_EQ(passes(), 4u);
  ASSERT_TRUE(settle([&] { return !sync->busy(); }));
  sync->stop();
  // Long enough for two more periods of 300 s, so a timer that outlived stop would show in the
  // count.
  main.advance(600s);
  sync->became_active();
  EXPECT_EQ(passes(), 4u);
}

TEST_F(SentSyncTest, ADeletedOriginShowsAsMissing) {
  auto sync = make();
  start(*sync);
  fs::remove(origin());
  sync->refresh(sync->copies().peek().at(0));
  // The flag arrives with background work, so it is awaited rather than read at once.
  ASSERT_TRUE(settle([&] { return sync->copies().peek().at(0).origin_missing; }));
  // The copy keeps its text when the origin goes.
  EXPECT_EQ(read_file(copied()), "# Plan\n\nFirst.\n");
}

// A piece hides the path when it begins with a dot, wherever it stands. A dot inside a name, as in
// a.b, doesn't count, nor does the empty piece between two slashes.
TEST(SentSyncHidden, AnyDotPieceHides) {
  struct Case {
    const char* path;
    bool hidden;
  } cases[] = {
      {"a.md", false}, {".qnv-sent.json", true}, {"sub/.x/y.md", true},     {"sub//a.md", false},
      {"", false},     {"a/b/.c", true},         {"a.b/c.review.md", false}};
  for (const auto& c : cases) EXPECT_EQ(SentSync::is_hidden(c.path), c.hidden) << c.path;
}

}  // namespace
}  // namespace quarnel::app::sent
