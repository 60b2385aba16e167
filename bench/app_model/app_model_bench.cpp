// One render cycle of a 100 KB document with a recorded reading, through the document
// model and the preview controller over the real core, against the same core calls made
// directly, in one process. The cycle's calls are recorded once (with their arguments) and
// replayed for the floor, so both sides ask the core exactly the same questions.
// The `on_main` counter is the number of core calls the cycle made on the main thread.

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "quarnel/app/accent_color.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/real_core.hpp"

namespace quarnel::app {
namespace {

namespace fs = std::filesystem;

// The real core, noting each call the cycle makes and on which thread.
class RecordingCore final : public core_bindings::RealCore {
 public:
  // Set when the object is built, so the thread that constructs the core is the one whose calls
  // on_main counts.
  std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<int> on_main{0};
  std::atomic<bool> recording{false};  // set on the main thread, read on the pool
  // Guards calls while recording, since the pool's two workers and the main thread may note a call
  // at the same moment.
  std::mutex m;
  std::vector<std::function<void()>> calls;

  core_api::CoreResult<core_api::RenderResult> render(
      const std::string& md, const std::optional<std::string>& doc) override {
    // The replay keeps its own copies of the arguments, because the caller's references may be
    // gone by the time it runs. The qualified RealCore call bypasses this override, so a replay is
    // neither counted nor recorded again. The other overrides follow the same pattern.
    note([this, md, doc] { benchmark::DoNotOptimize(core_bindings::RealCore::render(md, doc)); });
    return core_bindings::RealCore::render(md, doc);
  }
  core_api::CoreResult<std::vector<core_api::BlockChange>> diff_blocks(
      const std::vector<core_api::Block>& a, const std::vector<core_api::Block>& b) override {
    note([this, a, b] { benchmark::DoNotOptimize(core_bindings::RealCore::diff_blocks(a, b)); });
    return core_bindings::RealCore::diff_blocks(a, b);
  }
  std::vector<core_api::ChangeDescription> describe_changes(
      const std::string& md, const std::vector<core_api::BlockChange>& c,
      const std::optional<std::string>& doc) override {
    note([this, md, c, doc] {
      benchmark::DoNotOptimize(core_bindings::RealCore::describe_changes(md, c, doc));
    });
    return core_bindings::RealCore::describe_changes(md, c, doc);
  }
  core_api::CoreResult<core_api::ReviewNotes> review_notes(const std::string& doc,
                                                           const std::string& md) override {
    note([this, doc, md] {
      benchmark::DoNotOptimize(core_bindings::RealCore::review_notes(doc, md));
    });
    return core_bindings::RealCore::review_notes(doc, md);
  }
  std::vector<core_api::CheckIssue> check_document(const std::string& md,
                                                   const std::optional<std::string>& doc) override {
    note([this, md, doc] {
      benchmark::DoNotOptimize(core_bindings::RealCore::check_document(md, doc));
    });
    return core_bindings::RealCore::check_document(md, doc);
  }
  std::optional<core_api::FileCommit> git_last_change(const std::string& doc) override {
    note([this, doc] { benchmark::DoNotOptimize(core_bindings::RealCore::git_last_change(doc)); });
    return core_bindings::RealCore::git_last_change(doc);
  }
  std::optional<std::string> git_head_commit(const std::string& path) override {
    note(
        [this, path] { benchmark::DoNotOptimize(core_bindings::RealCore::git_head_commit(path)); });
    return core_bindings::RealCore::git_head_commit(path);
  }
  std::optional<core_api::CommitsSince> git_commits_since(const std::string& doc,
                                                          const std::string& since,
                                                          std::uint32_t limit) override {
    note([this, doc, since, limit] {
      benchmark::DoNotOptimize(core_bindings::RealCore::git_commits_since(doc, since, limit));
    });
    return core_bindings::RealCore::git_commits_since(doc, since, limit);
  }

 private:
  // Runs before the real call, so calls holds the order in which the calls began. Counting comes
  // before the recording check, so on_main also grows in cycles that are not recorded.
  void note(std::function<void()> replay) {
    if (std::this_thread::get_id() == main_thread) ++on_main;
    if (!recording) return;
    std::lock_guard l(m);
    calls.push_back(std::move(replay));
  }
};

// Every lookup reports that the theme does not exist.
class NoThemes final : public model::ThemeCatalog {
 public:
  std::optional<core_api::ThemeSummary> summary(const std::string&) const override {
    return std::nullopt;
  }
  bool contains(const std::string&) const override { return false; }
  std::optional<std::string> css(const std::string&) const override { return std::nullopt; }
};

class Desktop final : public model::PreviewDesktop {
 public:
  settings::NoSystemAccent accent;
  const settings::SystemAppearance& appearance() const override { return accent; }
};

// A reading taken of an earlier text: every cycle marks what changed since.
class OneReading final : public model::ReadingHistoryAccess {
 public:
  // Handed out for any URL. Since record() drops what it is given, a cycle cannot replace this
  // reading with the current text, and each later cycle compares against the same earlier one.
  model::LastReading reading;
  bool is_enabled() const override { return true; }
  std::optional<model::LastReading> last(const files::Url&) const override { return reading; }
  void record(const files::Url&, std::string, std::vector<core_api::Block>,
              std::optional<std::string>) override {}
  void rename(const files::Url&, const files::Url&) override {}
};

// About 100 KB of ordinary prose, lists, code and tables.
std::string document_text(int variant) {
  std::string out;
  // The size is tested before a section is added, so the text ends with a whole section, a little
  // past 102,400 bytes.
  for (int section = 0; out.size() < 100 * 1024; ++section) {
    out += "## Section " + std::to_string(section) + "\n\n";
    out +=
        "The reader opens a folder and reads the *guide* with `code` and a [link](other.md#part). ";
    out += "Each paragraph is long enough to wrap over a few lines of the preview window.\n\n";
    // Variant 0 puts this paragraph in sections 0, 7, 14 and so on, variant 3 in sections 3, 10,
    // 17. Between the two texts, two sections in every seven therefore differ: one gains the
    // paragraph and one loses it.
    if (section % 7 == variant % 7) out += "This paragraph changed since the last reading.\n\n";
    out += "- first item\n- second item with **strong** text\n- third item\n\n";
    out += "```cpp\nint main() { return " + std::to_string(section) + "; }\n```\n\n";
    out += "| a | b |\n|---|---|\n| 1 | 2 |\n\n";
  }
  return out;
}

// Member order matters: services is built from main, pool and core, so these come first. Preview
// and model come last and are released first, while the history, core and executors they were
// given still exist.
struct Rig {
  fs::path dir;
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{2};
  RecordingCore core;
  std::unique_ptr<settings::DefaultsStore> defaults;
  NoThemes themes;
  Desktop desktop;
  OneReading history;
  model::DocumentServices services{main, pool, core};
  std::shared_ptr<model::PreviewController> preview;
  std::shared_ptr<model::DocumentModel> model;

  Rig() {
    // The process id keeps two runs at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("quarnel-app-model-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    defaults = std::make_unique<settings::DefaultsStore>(dir / "defaults.json", main);
    const std::string path = (dir / "guide.md").string();
    const std::string text = document_text(0);
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the model is created.
    std::ofstream(path, std::ios::binary) << text;
    const std::string earlier = document_text(3);
    // The qualified call skips the recording override, so preparing the earlier reading is not
    // noted as part of a cycle. A failed render leaves the reading with no blocks.
    auto rendered = core.RealCore::render(earlier, path);
    history.reading = model::LastReading{
        1'700'000'000, rendered ? rendered->blocks : std::vector<core_api::Block>{}, earlier,
        std::nullopt};
    preview = std::make_shared<model::PreviewController>(
        model::PreviewController::Services{main, *defaults, core, themes, desktop});
    model = model::DocumentModel::create(services, text, files::Url::file(path), preview, &history,
                                         *defaults);
    cycle();  // the first render sets the baseline; later ones are the steady state
  }
  // The model is closed and the main queue drained before the directory goes, so tasks still
  // queued run while the files exist. The error_code overload reports a failed removal without
  // throwing from the destructor.
  ~Rig() {
    model->close();
    main.run_until_idle();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Starts a render and runs the main executor from this thread until the completion callback sets
  // done. The second drain charges main-thread tasks still queued after that to this cycle, not to
  // the next.
  void cycle() {
    bool done = false;
    model->render([&] { done = true; });
    main.run_until([&] { return done; }, std::chrono::seconds(60));
    main.run_until_idle();
  }
};

// Built on the first call and shared by both benchmarks, so setup and the first render fall
// outside the timed loops.
Rig& rig() {
  static Rig r;
  return r;
}

void BM_RenderCycle(benchmark::State& state) {
  Rig& r = rig();
  // Clears the calls counted during setup and earlier runs, as the library may call this function
  // several times while it settles on an iteration count.
  r.core.on_main = 0;
  for (auto _ : state) r.cycle();
  // A sum over all iterations of the run: one main-thread call per cycle over 50 iterations would
  // show 50.
  state.counters["on_main"] = r.core.on_main.load();
}
// Wall-clock time is used because pool threads do part of the work, which this thread's CPU time
// would leave out.
BENCHMARK(BM_RenderCycle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameCoreCallsDirect(benchmark::State& state) {
  Rig& r = rig();
  // Recordings from an earlier run of this function would otherwise be replayed as well. Recording
  // is then on for exactly one cycle, before the clock starts.
  r.core.calls.clear();
  r.core.recording = true;
  r.cycle();
  r.core.recording = false;
  // One iteration replays the whole recorded cycle, one call after another on this thread,
  // including calls the cycle made on the pool.
  for (auto _ : state)
    for (const auto& call : r.core.calls) call();
  state.counters["calls"] = static_cast<double>(r.core.calls.size());
}
BENCHMARK(BM_SameCoreCallsDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quarnel::app
