// Choosing a commit to compare a 100 KB document with, in a repository of 10,000 commits,
// until the comparison's counts are there for the bar: through the window's behaviour,
// the Git version source and the document model over the real core, against the same core
// calls made directly (the file at the commit, both renders, the block comparison) in the
// same run. The commit is picked from the history sheet's list after one "Load More", and
// that list goes along with the choice as the sheet sends it. Each choice starts from a
// window at rest. The page is not loaded, so neither side includes applying the old HTML.
// Both sides count the core calls they make per iteration.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>

#include "quarnel/app/accent_color.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/local_history.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/real_core.hpp"

namespace quarnel::app {
namespace {

namespace fs = std::filesystem;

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

// About 100 KB; `version` changes one paragraph in seven.
std::string document_text(int version) {
  std::string out;
  for (int section = 0; out.size() < 100 * 1024; ++section) {
    out += "## Section " + std::to_string(section) + "\n\n";
    out +=
        "The reader opens a folder and reads the *guide* with `code` and a [link](other.md#part). ";
    out += "Each paragraph is long enough to wrap over a few lines of the preview window.\n\n";
    if (section % 7 == version % 7)
      out += "This paragraph belongs to version " + std::to_string(version) + ".\n\n";
    out += "- first item\n- second item with **strong** text\n- third item\n\n";
    out += "```cpp\nint main() { return " + std::to_string(section) + "; }\n```\n\n";
  }
  return out;
}

// The real core, with each call the comparison can make counted and its time summed, so
// each side reports how much work it asked for, not only how long it took.
class CountingCore final : public core_bindings::RealCore {
 public:
  enum Call : std::size_t {
    render_call,
    diff,
    compare,
    describe,
    notes,
    check,
    file_at,
    history,
    other_git,
    kCalls
  };
  static constexpr std::array<const char*, kCalls> kNames{
      "render", "diff", "compare", "describe", "notes", "check", "file_at", "history", "git"};

  struct Tally {
    std::array<std::uint64_t, kCalls> calls{};
    std::array<std::uint64_t, kCalls> nanoseconds{};
  };
  Tally tally() const {
    Tally t;
    for (std::size_t i = 0; i < kCalls; ++i) {
      t.calls[i] = calls_[i].load();
      t.nanoseconds[i] = nanoseconds_[i].load();
    }
    return t;
  }

 private:
  std::array<std::atomic<std::uint64_t>, kCalls> calls_{};
  std::array<std::atomic<std::uint64_t>, kCalls> nanoseconds_{};

  template <class F>
  auto timed(Call call, F f) {
    const auto start = std::chrono::steady_clock::now();
    auto result = f();
    nanoseconds_[call] +=
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
    ++calls_[call];
    return result;
  }

 public:
  core_api::CoreResult<core_api::RenderResult> render(
      const std::string& markdown, const std::optional<std::string>& document) override {
    return timed(render_call, [&] { return core_bindings::RealCore::render(markdown, document); });
  }
  core_api::CoreResult<std::vector<core_api::BlockChange>> diff_blocks(
      const std::vector<core_api::Block>& a, const std::vector<core_api::Block>& b) override {
    return timed(diff, [&] { return core_bindings::RealCore::diff_blocks(a, b); });
  }
  core_api::CoreResult<std::vector<core_api::ComparedChange>> compare_blocks(
      const std::vector<core_api::Block>& a, const std::vector<core_api::Block>& b) override {
    return timed(compare, [&] { return core_bindings::RealCore::compare_blocks(a, b); });
  }
  std::vector<core_api::ChangeDescription> describe_changes(
      const std::string& markdown, const std::vector<core_api::BlockChange>& changes,
      const std::optional<std::string>& document) override {
    return timed(describe, [&] {
      return core_bindings::RealCore::describe_changes(markdown, changes, document);
    });
  }
  core_api::CoreResult<core_api::ReviewNotes> review_notes(const std::string& document,
                                                           const std::string& markdown) override {
    return timed(notes, [&] { return core_bindings::RealCore::review_notes(document, markdown); });
  }
  std::vector<core_api::CheckIssue> check_document(
      const std::string& markdown, const std::optional<std::string>& document) override {
    return timed(check,
                 [&] { return core_bindings::RealCore::check_document(markdown, document); });
  }
  std::expected<std::string, core_api::VersionError> git_file_at(const std::string& document,
                                                                 const std::string& rev) override {
    return timed(file_at, [&] { return core_bindings::RealCore::git_file_at(document, rev); });
  }
  std::vector<core_api::FileCommit> git_file_history(const std::string& document,
                                                     std::uint32_t limit) override {
    return timed(history,
                 [&] { return core_bindings::RealCore::git_file_history(document, limit); });
  }
  std::optional<std::string> git_head_commit(const std::string& path) override {
    return timed(other_git, [&] { return core_bindings::RealCore::git_head_commit(path); });
  }
  std::optional<core_api::FileCommit> git_last_change(const std::string& document) override {
    return timed(other_git, [&] { return core_bindings::RealCore::git_last_change(document); });
  }
  std::optional<core_api::CommitsSince> git_commits_since(const std::string& document,
                                                          const std::string& since,
                                                          std::uint32_t limit) override {
    return timed(other_git, [&] {
      return core_bindings::RealCore::git_commits_since(document, since, limit);
    });
  }
  std::optional<core_api::DocumentStatus> document_status(const std::string& document,
                                                          const std::string& markdown) override {
    return timed(other_git,
                 [&] { return core_bindings::RealCore::document_status(document, markdown); });
  }
};

// The calls finished between two tallies, per iteration, as counters: "<call>" how many,
// "<call>_ms" their summed time on whichever thread ran them.
void report(benchmark::State& state, const CountingCore::Tally& sum) {
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  for (std::size_t i = 0; i < CountingCore::kCalls; ++i) {
    if (sum.calls[i] == 0) continue;
    const std::string name = CountingCore::kNames[i];
    state.counters[name] = static_cast<double>(sum.calls[i]) / n;
    state.counters[name + "_ms"] = static_cast<double>(sum.nanoseconds[i]) / 1e6 / n;
  }
}

void add(CountingCore::Tally& sum, const CountingCore::Tally& from, const CountingCore::Tally& to) {
  for (std::size_t i = 0; i < CountingCore::kCalls; ++i) {
    sum.calls[i] += to.calls[i] - from.calls[i];
    sum.nanoseconds[i] += to.nanoseconds[i] - from.nanoseconds[i];
  }
}

std::string data(const std::string& bytes) {
  return "data " + std::to_string(bytes.size()) + "\n" + bytes + "\n";
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  return out;
}

struct Rig {
  static constexpr int kCommits = 10'000;
  fs::path dir;
  fs::path doc;
  std::string chosen;                      // a commit a hundred versions of the document back
  model::VersionSource::PickedFrom shown;  // what the history sheet lists, two pages
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{2};
  CountingCore core;
  std::unique_ptr<settings::DefaultsStore> defaults;
  NoThemes themes;
  Desktop desktop;
  model::DocumentServices services{main, pool, core};
  std::shared_ptr<model::PreviewController> preview;
  std::shared_ptr<model::DocumentSession> session;
  std::unique_ptr<model::PreviewBehaviour> behaviour;

  Rig() {
    dir =
        fs::temp_directory_path() / ("quarnel-compare-window-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "repo");
    doc = dir / "repo" / "guide.md";
    // The document changes every 25th commit; the others touch a small log beside it.
    {
      std::ofstream stream(dir / "stream", std::ios::binary);
      for (int i = 1; i <= kCommits; ++i) {
        stream << "commit refs/heads/main\ncommitter B <b@example.com> " << 1'600'000'000 + i * 60
               << " +0000\n"
               << data("commit " + std::to_string(i) + "\n");
        if (i == 1 || i % 25 == 0) stream << "M 100644 inline guide.md\n" << data(document_text(i));
        stream << "M 100644 inline log.txt\n" << data(std::to_string(i) + "\n");
      }
    }
    const std::string repo = "'" + (dir / "repo").string() + "'";
    run("git -C " + repo + " init -q -b main && git -C " + repo + " fast-import --quiet < '" +
        (dir / "stream").string() + "' && git -C " + repo + " checkout -q -f main");
    chosen = run("git -C " + repo + " rev-list -1 --skip=100 HEAD -- guide.md");
    while (!chosen.empty() && chosen.back() == '\n') chosen.pop_back();

    defaults = std::make_unique<settings::DefaultsStore>(dir / "defaults.json", main);
    std::ifstream in(doc, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    session = model::DocumentSession::create(
        services,
        [this]() -> std::shared_ptr<model::DocumentPreview> {
          preview = std::make_shared<model::PreviewController>(
              model::PreviewController::Services{main, *defaults, core, themes, desktop});
          preview->set_document_path(doc.string());
          preview->page_call_override = [](const page_bridge::PageCall&) {
            return page_bridge::PageReply{};
          };
          return preview;
        },
        text, files::Url::file(doc.string()), nullptr, *defaults);
    behaviour = std::make_unique<model::PreviewBehaviour>(
        model::PreviewBehaviour::Services{*preview, main, *defaults, core});
    behaviour->session = session;
    behaviour->announce = [](const std::string&) {};
    behaviour->version_sources = [this](const files::Url&) {
      return std::vector<std::shared_ptr<model::VersionSource>>{
          std::make_shared<model::GitVersions>(model::GitVersions::Services{
              core, pool, main, [] { return std::chrono::system_clock::now(); },
              model::DateSettings{"en_US", "UTC"}})};
    };
    bool done = false;
    session->model()->render([&] { done = true; });
    main.run_until([&] { return done; }, std::chrono::seconds(60));
    behaviour->version_sources(files::Url::file(doc.string()))
        .front()
        ->history(files::Url::file(doc.string()), 200,
                  [this](model::VersionSource::History history) {
                    shown = std::make_shared<const std::vector<core_api::FileCommit>>(
                        history && *history ? **history : std::vector<core_api::FileCommit>{});
                  });
    main.run_until([&] { return shown != nullptr; }, std::chrono::seconds(60));
    settle();
  }
  ~Rig() {
    behaviour.reset();
    if (session->model()) session->model()->close();
    main.run_until_idle();
    // The store writes what is pending when it goes, so it goes before its folder does.
    session.reset();
    preview.reset();
    defaults.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Until nothing is left to run: every pool thread has reached a job posted after all
  // earlier ones, and the main executor then found nothing more to do. A render or check
  // still running from the step before would otherwise be timed with the next choice.
  void settle() {
    do {
      const std::size_t n = pool.thread_count();
      // Shared: a thread may still be leaving the wait when this loop makes the next one.
      auto all = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(n) + 1);
      for (std::size_t i = 0; i < n; ++i)
        pool.post(runtime::Priority::background, [all] { all->arrive_and_wait(); });
      all->arrive_and_wait();
    } while (main.run_until_idle() > 0);
  }
  bool counted() const {
    const auto& c = behaviour->comparison.peek();
    return c && (c->changed + c->removed > 0 || c->unavailable);
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_ChooseCommitToCounts(benchmark::State& state) {
  Rig& r = rig();
  CountingCore::Tally sum;
  for (auto _ : state) {
    const auto before = r.core.tally();
    r.behaviour->compare(model::CompareTarget{model::CompareTarget::Kind::commit, r.chosen, 0},
                         r.shown);
    if (!r.main.run_until([&] { return r.counted(); }, std::chrono::seconds(60)))
      state.SkipWithError("no counts");
    state.PauseTiming();
    add(sum, before, r.core.tally());
    if (r.behaviour->comparison.peek()->unavailable) state.SkipWithError("no older version");
    if (r.behaviour->comparison.peek()->label.find("\u201C") == std::string::npos)
      state.SkipWithError("no commit words");
    r.behaviour->end_compare();
    r.main.run_until([&] { return !r.session->model()->compared_version().peek(); },
                     std::chrono::seconds(60));
    // The reader chooses from a window at rest: the re-render that ending starts, and the
    // document check after the compared render, are not part of the next choice.
    r.settle();
    state.ResumeTiming();
  }
  report(state, sum);
}
BENCHMARK(BM_ChooseCommitToCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameCoreCallsDirect(benchmark::State& state) {
  Rig& r = rig();
  const std::string path = r.doc.string();
  const std::string text = r.session->model()->text();
  const auto before = r.core.tally();
  for (auto _ : state) {
    auto old_text = r.core.git_file_at(path, r.chosen);
    if (!old_text) state.SkipWithError("no older text");
    auto old_render = r.core.render(old_text.value_or(std::string()), path);
    auto new_render = r.core.render(text, path);
    if (!old_render || !new_render) state.SkipWithError("no render");
    auto changes = r.core.compare_blocks(old_render->blocks, new_render->blocks);
    benchmark::DoNotOptimize(changes);
  }
  CountingCore::Tally sum;
  add(sum, before, r.core.tally());
  report(state, sum);
}
BENCHMARK(BM_SameCoreCallsDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

// The search for the commit's words in the file's newest commits, one of the source's steps.
void BM_CommitWordsLookup(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        r.core.git_file_history(r.doc.string(), model::GitVersions::kMatchLimit));
}
BENCHMARK(BM_CommitWordsLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quarnel::app
