/*
 * Lets tests drive a document model step by step, with its main-thread work run by hand and its
 * background work on real threads. Texts are cut into one block per line and compared by position,
 * so expected blocks and changes can be worked out by eye. A test opens a model through the
 * fixture, starts an action, and runs the main executor until the action's callback arrives. The
 * core, preview and history are fakes whose behavior or records the test can reach directly.
 */
#pragma once
// A document model on a manual main executor and a real pool, over FakeCore with a tiny
// line-per-block renderer, a recording preview and a fake reading history.

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "model_test_support.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/stub_core.hpp"
#include "recording_preview.hpp"

namespace quarnel::app::model::testing {

// An upper limit for a hanging test, not a delay: waiting stops as soon as the condition holds.
inline constexpr auto kWait = std::chrono::seconds(20);

// A gate a core call waits at, on its pool thread, until the test opens it.
class Latch {
 public:
  // There is no way to close it again, so later waits pass at once.
  void open() {
    std::lock_guard l(m_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock l(m_);
    // The condition covers an open() that came before the wait, and wake-ups without a cause.
    cv_.wait(l, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

class FakeHistory final : public ReadingHistoryAccess {
 public:
  bool enabled = true;
  std::map<std::string, LastReading> readings;  // by path
  struct Recorded {
    std::string path, text;
    std::optional<std::string> commit;
  };
  std::vector<Recorded> recorded;
  std::vector<std::pair<std::string, std::string>> renamed;
  // Counts lookups, including those that find nothing; mutable because last() is const.
  mutable int lasts = 0;

  bool is_enabled() const override { return enabled; }
  std::optional<LastReading> last(const files::Url& d) const override {
    ++lasts;
    auto it = readings.find(d.path());
    if (it == readings.end()) return std::nullopt;
    return it->second;
  }
  void record(const files::Url& d, std::string text, std::vector<core_api::Block>,
              std::optional<std::string> commit) override {
    // The blocks are dropped; path, text and commit are what a test can check.
    recorded.push_back({d.path(), std::move(text), std::move(commit)});
  }
  void rename(const files::Url& from, const files::Url& to) override {
    renamed.emplace_back(from.path(), to.path());
  }
};

// One block per line; the hash is the line itself.
inline std::vector<core_api::Block> blocks_of(const std::string& text) {
  std::vector<core_api::Block> out;
  std::size_t start = 0;
  std::uint64_t line = 1;
  while (start <= text.size() && !text.empty()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back({text.substr(start, end - start), line, line});
    ++line;
    if (end == text.size()) break;
    start = end + 1;
  }
  return out;
}

// By position: a differing hash is modified, extra blocks added or removed.
inline std::vector<core_api::BlockChange> diff_of(const std::vector<core_api::Block>& a,
                                                  const std::vector<core_api::Block>& b) {
  std::vector<core_api::BlockChange> out;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= a.size())
      out.push_back({core_api::BlockChangeKind::added, b[i].start_line, b[i].end_line});
    else if (i >= b.size())
      out.push_back({core_api::BlockChangeKind::removed, a[i].start_line, a[i].start_line});
    else if (a[i].hash != b[i].hash)
      out.push_back({core_api::BlockChangeKind::modified, b[i].start_line, b[i].end_line});
  }
  return out;
}

// Members are built in order: dir has to exist before the paths made from it, and main, pool and
// core before services. The model comes after them and so is released first.
struct ModelFixture : ::testing::Test {
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{3};
  core_api::FakeCore core;
  std::string dir = fresh_folder("model");
  std::unique_ptr<settings::DefaultsStore> defaults =
      std::make_unique<settings::DefaultsStore>(dir + "/defaults.json", main);
  DocumentServices services{main, pool, core};
  std::shared_ptr<RecordingPreview> preview = std::make_shared<RecordingPreview>();
  FakeHistory history;
  std::string path = dir + "/guide.md";
  std::shared_ptr<DocumentModel> model;
  LogCapture log;
  static inline const WallTime kNow = WallTime(std::chrono::seconds(1'700'000'000));

  ModelFixture() {
    services.now = [] { return kNow; };
    core.on_render =
        [](const std::string& md,
           const std::optional<std::string>&) -> core_api::CoreResult<core_api::RenderResult> {
      // A text starting with "!fail" is the way for a test to make rendering fail.
      if (md.starts_with("!fail"))
        return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::format,
                                                   "The document could not be rendered."});
      core_api::RenderResult r;
      r.html = "<p>" + md + "</p>";
      r.blocks = blocks_of(md);
      // This counts lines that are not empty, not words: "a b\nc" gives 2.
      r.words = r.blocks.size();
      return r;
    };
    core.on_diff_blocks = [](const std::vector<core_api::Block>& a,
                             const std::vector<core_api::Block>& b)
        -> core_api::CoreResult<std::vector<core_api::BlockChange>> { return diff_of(a, b); };
    core.on_describe_changes = [](const std::string&,
                                  const std::vector<core_api::BlockChange>& changes) {
      std::vector<core_api::ChangeDescription> out;
      for (const auto& c : changes) out.push_back({c.kind, c.start_line, c.end_line, "", ""});
      return out;
    };
  }

  // Returns the model without keeping it, so a test can hold a second one beside the fixture's.
  std::shared_ptr<DocumentModel> make(std::string text, std::optional<files::Url> url,
                                      ReadingHistoryAccess* h) {
    return DocumentModel::create(services, std::move(text), std::move(url), preview, h, *defaults);
  }
  // The path is only attached here; nothing is written to disk. Without history the model gets a
  // null pointer, which differs from a history that is switched off.
  void open(std::string text, bool with_file = true, bool with_history = true) {
    model = make(std::move(text),
                 with_file ? std::optional<files::Url>(files::Url::file(path)) : std::nullopt,
                 with_history ? &history : nullptr);
  }

  // Runs `start(done)` and the executor until done was called.
  void await(const std::function<void(Done)>& start) {
    // The callback writes to this local variable, so the executor is run until it has been called.
    bool finished = false;
    start([&] { finished = true; });
    ASSERT_TRUE(main.run_until([&] { return finished; }, kWait));
    // Also runs what the action queued on the main executor after its callback, so tests see the
    // settled state.
    main.run_until_idle();
  }
  void render() {
    await([&](Done d) { model->render(d); });
  }
  void wait_for(const std::function<bool()>& condition) {
    // For states that no callback announces. A failed ASSERT leaves this helper only; the test
    // itself goes on.
    ASSERT_TRUE(main.run_until(condition, kWait));
  }

  // Opens a model over a real file and follows it.
  void open_followed(const std::string& text, bool with_history = true) {
    // The file is written first so that following finds it with the same text the model was opened
    // with.
    write_file(path, text);
    open(text, true, with_history);
    await([&](Done d) { model->follow(files::Url::file(path), d); });
  }
  // Rewrites the file and has the live file read it at once.
  void change_text(const std::string& text) {
    write_file(path, text);
    // Reading at once avoids waiting for a file notice. The model has to be following the file
    // already, as after open_followed().
    await([&](Done d) { model->live().peek()->read_now(d); });
    ASSERT_EQ(model->text(), text);
  }
};

}  // namespace quarnel::app::model::testing
