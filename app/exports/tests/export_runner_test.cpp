// The export runner over a scripted core: the call leaves the main executor, keeps ahead of
// background work and hands back exactly what the core answered.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/export_runner.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/stub_core.hpp"

using namespace quarnel::app;
using namespace quarnel::app::core_api;
using namespace std::chrono_literals;

namespace {

// Runs PDF exports through a scripted core and checks the thread used, the result or error handed
// back and the order of queued work. Each test builds a core, a pool and a manually driven main
// executor, starts run_pdf, then drives main until the callback made by into() has filled a
// Finished. The result starts out as an error, so an answer that never came cannot pass for a
// successful export.
struct Finished {
  bool called = false;
  CoreResult<std::string> result = std::unexpected(CoreError{});
};

// The callback keeps only a reference, so the Finished must outlive the delivery of the answer.
std::function<void(CoreResult<std::string>)> into(Finished& f) {
  return [&f](CoreResult<std::string> r) {
    f.called = true;
    f.result = std::move(r);
  };
}

}  // namespace

TEST(ExportRunner, PdfRunsOffTheMainThreadAndAnswersOnMain) {
  FakeCore core;
  runtime::BackgroundPool pool(2);
  runtime::ManualExecutor main;
  std::thread::id core_thread;
  std::optional<std::string> seen_preset;
  std::vector<SettingOverride> seen_overrides;
  std::optional<PdfNotes> seen_notes;
  core.on_export_pdf = [&](const std::string& document, const std::string& markdown,
                           const std::optional<std::string>& preset,
                           const std::vector<SettingOverride>& overrides,
                           const std::vector<RenderedDiagram>&,
                           const std::optional<PdfNotes>& notes) -> CoreResult<std::string> {
    // Written on the pool's thread without a lock; the test reads these captures only after the
    // answer has arrived on main.
    core_thread = std::this_thread::get_id();
    seen_preset = preset;
    seen_overrides = overrides;
    seen_notes = notes;
    return "%PDF " + document + " " + markdown;
  };
  Finished f;
  exports::run_pdf({core, pool, main},
                   {"/docs/guide.md", "# Guide", "Report", {{"paper", "a5"}}, {}, PdfNotes{}},
                   into(f));
  // Holds however fast the pool is, because main has not been driven yet.
  EXPECT_FALSE(f.called);  // only ever on the main executor
  ASSERT_TRUE(main.run_until([&] { return f.called; }, 10s));
  ASSERT_TRUE(f.result);
  EXPECT_EQ(*f.result, "%PDF /docs/guide.md # Guide");
  // A default thread id would differ too; the text checked above is what shows that the scripted
  // core ran and set this one.
  EXPECT_NE(core_thread, std::this_thread::get_id());
  EXPECT_EQ(seen_preset, "Report");
  EXPECT_EQ(seen_overrides, (std::vector<SettingOverride>{{"paper", "a5"}}));
  EXPECT_EQ(seen_notes, PdfNotes{});
}

TEST(ExportRunner, ErrorsReachTheCallerUnchanged) {
  runtime::BackgroundPool pool(1);
  runtime::ManualExecutor main;
  struct Case {
    const char* name;
    std::optional<CoreError> scripted;  // none: the stub core's own answer
    CoreError expected;
  };
  const Case cases[] = {
      {"refused",
       CoreError{CoreErrorKind::export_refused, "Commit first."},
       {CoreErrorKind::export_refused, "Commit first."}},
      {"typesetting failed",
       CoreError{CoreErrorKind::export_error, "The page broke."},
       {CoreErrorKind::export_error, "The page broke."}},
      {"no PDF export in the core",
       std::nullopt,
       {CoreErrorKind::export_refused, std::string(kNoPdfExport)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh core for each case keeps an earlier script from leaking into the last one, which
    // needs on_export_pdf left unset.
    FakeCore core;
    if (c.scripted)
      core.on_export_pdf = [err = *c.scripted](auto&&...) -> CoreResult<std::string> {
        return std::unexpected(err);
      };
    Finished f;
    exports::run_pdf({core, pool, main}, {"/d.md", "x", {}, {}, {}, {}}, into(f));
    ASSERT_TRUE(main.run_until([&] { return f.called; }, 10s));
    // Must stop the test here, since error() may not be read from a result that holds a value.
    ASSERT_FALSE(f.result);
    EXPECT_EQ(f.result.error(), c.expected);
  }
}

TEST(ExportRunner, RunsAheadOfWaitingBackgroundWork) {
  FakeCore core;
  runtime::BackgroundPool pool(1);
  runtime::ManualExecutor main;
  std::mutex m;
  std::condition_variable cv;
  bool started = false, release = false;
  std::vector<std::string> order;
  // The pool's one thread is held busy, so the next two jobs both wait.
  pool.post(runtime::Priority::background, [&] {
    std::unique_lock lock(m);
    started = true;
    cv.notify_all();
    // Waiting gives up the mutex, so the test can take it while this job still occupies the
    // thread.
    cv.wait(lock, [&] { return release; });
  });
  {
    // Without this wait the blocker might still be queued, and the export could run before the
    // utility job was even posted.
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return started; });
  }
  // Posted before the export, so arrival order alone would give utility, export; the reverse shows
  // that priority decided.
  pool.post(runtime::Priority::utility, [&] {
    std::lock_guard lock(m);
    order.push_back("utility");
  });
  core.on_export_pdf = [&](auto&&...) -> CoreResult<std::string> {
    std::lock_guard lock(m);
    order.push_back("export");
    return std::string("%PDF");
  };
  Finished f;
  exports::run_pdf({core, pool, main}, {"/d.md", "x", {}, {}, {}, {}}, into(f));
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(main.run_until([&] { return f.called; }, 10s));
  // The export answers first, so the utility job may still be pending when f.called turns true.
  ASSERT_TRUE(main.run_until(
      [&] {
        std::lock_guard lock(m);
        return order.size() == 2;
      },
      10s));
  EXPECT_EQ(order, (std::vector<std::string>{"export", "utility"}));
}
