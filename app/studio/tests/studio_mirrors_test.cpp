/*
 * Tests StudioMirrors over a real mirror store whose forge is a stub that holds the resolving of a
 * link until the test opens a gate. Requests run on a two-thread pool, and their answers are
 * checked after the test has turned the ManualExecutor, so pool work can be caught halfway. The
 * prune test moves that executor's clock instead of sleeping, which lets a minute pass at once.
 */
#include "studio_mirrors.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "quarnel/app/manual_executor.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::app::studio {
namespace {

using forge::ForgeError;
using forge::ForgeResult;
using K = ForgeError::Kind;

// Resolving a link waits until the test lets it go, then fails as the forge chose.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  int entered = 0;
  bool open = false;
  ForgeError answer = ForgeError::of(K::unreachable);
};

// Holds a reference, so the gate must outlive the forges the store makes. Only `resolve` blocks;
// the other calls answer at once, with a server error or, for `web_url`, an empty string.
class GatedForge final : public forge::Forge {
 public:
  explicit GatedForge(Gate& g) : g_(g) {}
  ForgeResult<forge::ResolvedLink> resolve(const core_api::RemoteLinkRecord&) override {
    std::unique_lock lock(g_.m);
    // Counted and announced before the wait, so the test can know that a call is inside; the wait
    // gives up the mutex, which let_go needs.
    ++g_.entered;
    g_.cv.notify_all();
    g_.cv.wait(lock, [&] { return g_.open; });
    return std::unexpected(g_.answer);
  }
  ForgeResult<forge::ForgeListing> tree(const std::string&, const std::string&) override {
    return no();
  }
  ForgeResult<std::vector<forge::TreeEntry>> files(const std::string&,
                                                   const std::string&) override {
    return no();
  }
  ForgeResult<std::string> file(const std::string&, const std::string&) override { return no(); }
  ForgeResult<std::string> who_am_i() override { return no(); }
  std::string web_url(const std::string&, const std::string&) override { return {}; }
  ForgeResult<std::vector<forge::ForgeHistoryEntry>> history(const std::string&, const std::string&,
                                                             std::optional<forge::Instant>,
                                                             std::int64_t) override {
    return no();
  }
  ForgeResult<std::vector<forge::ForgeHistoryEntry>> history_page(const std::string&,
                                                                  const std::string&,
                                                                  std::optional<forge::Instant>,
                                                                  std::int64_t) override {
    return no();
  }
  ForgeResult<std::optional<std::vector<std::string>>> app_installations() override { return no(); }
  ForgeResult<forge::ForgeBranchList> branches() override { return no(); }
  ForgeResult<std::string> merge_base(const std::string&, const std::string&) override {
    return no();
  }
  ForgeResult<forge::ForgeRequest> request(std::int64_t) override { return no(); }
  ForgeResult<forge::ReviewProgress> progress(const std::string&, const std::string&) override {
    return no();
  }
  ForgeResult<std::optional<forge::ForgeComparison>> compare_files(const std::string&,
                                                                   const std::string&) override {
    return no();
  }

 private:
  static std::unexpected<ForgeError> no() { return std::unexpected(ForgeError::of(K::server)); }
  Gate& g_;
};

// Members are built from top to bottom and destroyed in reverse: `base` needs `scratch`, the
// finder and the store need `base`, and the gate outlives the pool and the store whose calls wait
// on it.
struct Copies : ::testing::Test {
  quarnel::testing::Scratch scratch;
  files::Url base = files::Url::directory((scratch / "Remote").string());
  Gate gate;
  // Two threads, so that when a second open doesn't start, the cause isn't a lack of threads.
  runtime::BackgroundPool pool{2};
  runtime::ManualExecutor main;
  mirrors::MirrorFinder finder{base};
  mirrors::RemoteMirrors store{
      base, mirrors::MirrorLimits{},
      [this](const core_api::RemoteLinkRecord&) { return std::make_shared<GatedForge>(gate); },
      mirrors::MirrorFileRules{}, [] { return std::chrono::system_clock::now(); }};
  core_api::RemoteLinkRecord link{core_api::RemoteForge::gitlab,  "git.example", "g/p", {},
                                  core_api::RemoteLinkKind::repo, std::nullopt};

  // Looks at the count first, so an entry before this call isn't missed. There is no time-out: if
  // the call never comes, the test hangs.
  void wait_entered(int n) {
    std::unique_lock lock(gate.m);
    gate.cv.wait(lock, [&] { return gate.entered >= n; });
  }
  void let_go() {
    std::lock_guard lock(gate.m);
    gate.open = true;
    gate.cv.notify_all();
  }
};

TEST_F(Copies, closing_waits_for_the_running_call_and_drops_the_waiting_ones) {
  auto copies = std::make_unique<StudioMirrors>(main, pool, finder, [this] { return &store; });
  std::vector<std::string> answers;
  copies->open_described(link, [&](std::string json) { answers.push_back(std::move(json)); });
  copies->open_described(link, [&](std::string json) { answers.push_back(std::move(json)); });
  // Without this the close could come before the first open starts, and there would be no running
  // call to wait for.
  wait_entered(1);

  std::atomic<bool> closed{false};
  // The destructor blocks until the gate opens, and opening it is this thread's job, so closing
  // here would never return.
  std::thread closer([&] {
    copies.reset();
    closed = true;
  });
  // Closing cannot end while the store is still inside the first open.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(closed.load());
  let_go();
  closer.join();
  EXPECT_TRUE(closed.load());
  EXPECT_EQ(gate.entered, 1);  // the second open never started
  main.run_until_idle();
  // The running open still delivers its answer after the close; the dropped one gives none.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].find("error"), std::string::npos);
}

TEST_F(Copies, a_refresh_refused_for_access_marks_the_copy_read_only) {
  struct Case {
    K kind;
    bool read_only;
  };
  const Case cases[] = {{K::unauthorized, true},
                        {K::forbidden, true},
                        {K::rate_limited, true},
                        {K::unreachable, false},
                        {K::server, false}};
  // A stored copy to refresh.
  mirrors::MirrorMetadata meta;
  meta.forge = "gitlab";
  meta.host = "git.example";
  meta.project = "g/p";
  meta.ref = "main";
  meta.commit = std::string(40, 'a');
  meta.kind = "repo";
  const std::string id = mirrors::MirrorRules::id(link);
  scratch.write("Remote/" + id + "/qnstudio-remote.json", *mirrors::MirrorJson::encode(meta));
  scratch.write("Remote/" + id + "/qnstudio-blobs.json",
                *mirrors::MirrorJson::encode(mirrors::MirrorBlobs{}));
  scratch.write("Remote/" + id + "/tree/a.md", "# A\n");
  // Opened once and not closed again, so each refresh below passes straight through and fails with
  // its row's kind.
  let_go();
  StudioMirrors copies(main, pool, finder, [this] { return &store; });
  for (const auto& c : cases) {
    // The rows share one store and one copy; without the reset the mark left by rate_limited would
    // make the unreachable row fail.
    store.set_read_only(id, false);
    gate.answer = ForgeError::of(c.kind);
    bool done = false;
    copies.refresh_described(id, [&](std::string) { done = true; });
    ASSERT_TRUE(main.run_until([&] { return done; }, std::chrono::seconds(30)));
    EXPECT_EQ(store.is_read_only(id), c.read_only) << static_cast<int>(c.kind);
  }
}

TEST_F(Copies, the_prune_runs_once_after_restoration_or_after_a_minute) {
  struct Case {
    const char* name;
    std::optional<double> restored_at;  // when the last run's windows were back
    // A restoration at 0.5 leads to a prune one second later, at 1.5; one at 70 changes nothing,
    // as the minute has already run it at 60.
    double pruned_by;
  };
  const Case cases[] = {
      {"no restoration", std::nullopt, 60.0},
      {"restored early", 0.5, 1.5},
      {"restored after the minute", 70.0, 60.0},
  };
  for (const Case& c : cases) {
    StudioMirrors copies(main, pool, finder, [this] { return &store; });
    // The executor is shared by the rows and its clock runs on, so times are taken from here.
    const runtime::Duration start = main.now();
    auto elapsed = [&] { return std::chrono::duration<double>(main.now() - start).count(); };
    int asked = 0;
    double asked_at = -1;
    copies.schedule_prune([&] {
      ++asked;
      asked_at = elapsed();
      return std::vector<files::Url>{};
    });
    if (c.restored_at) {
      main.advance_seconds(*c.restored_at);
      copies.restoration_finished();
    }
    // Brings each row to 80 seconds, by 80, 79.5 or 10 more. That also passes 71, one second after
    // the late restoration, so a second prune there would raise `asked` to 2.
    main.advance_seconds(80.0 - elapsed());
    main.run_until_idle();
    EXPECT_EQ(asked, 1) << c.name;
    EXPECT_NEAR(asked_at, c.pruned_by, 0.001) << c.name;
  }
}

}  // namespace
}  // namespace quarnel::app::studio
