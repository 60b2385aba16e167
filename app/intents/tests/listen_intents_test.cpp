// The reading and listening actions over the read-aloud controller on the scripted engine.

#include "quarnel/app/listen_intents.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "../../model/tests/preview_behaviour_rig.hpp"
#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/fake_speech_engine.hpp"

namespace quarnel::app::intents {
namespace {

using model::testing_rig::FakeDesktop;
using model::testing_rig::FakeThemes;

// Members are declared in dependency order: the reader and the services are built on the executor,
// core, engine and defaults above them, and members are destroyed in reverse.
struct Listening {
  // The process id keeps test programs running at the same time out of each other's folder.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qnv-listen-intents-" + std::to_string(getpid()));
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
  std::unique_ptr<settings::DefaultsStore> defaults =
      std::make_unique<settings::DefaultsStore>(dir / "defaults.json", main);
  core_api::FakeCore core;
  FakeThemes themes;
  FakeDesktop desktop;
  std::unique_ptr<model::DocumentServices> services =
      std::make_unique<model::DocumentServices>(main, pool, core);
  readaloud::FakeSpeechEngine engine;
  std::unique_ptr<readaloud::ReadAloud> reader = std::make_unique<readaloud::ReadAloud>(
      readaloud::ReadAloud::Services{engine, *defaults, core, main.clock(), {}, {}, {}});
  std::shared_ptr<model::DocumentSession> session;
  std::vector<std::string> copied;

  Listening() {
    // Two headings with a paragraph each, the least that lets next-section move from Intro to
    // Setup.
    core.on_speech_script = [](const std::string&, bool, bool, const std::optional<std::string>&) {
      return core_api::CoreResult<readaloud::Script>(
          readaloud::Script{{"heading", "Intro", 0, 1, 1},
                            {"paragraph", "one two", 0, 3, 3},
                            {"heading", "Setup", 0, 5, 5},
                            {"paragraph", "three four", 0, 7, 7}});
    };
    core.on_spoken_note = [](const std::string& dictation) {
      return core_api::CoreResult<core_api::SpokenNote>(
          core_api::SpokenNote{core_api::NoteAction::note, dictation});
    };
  }
  // The reader goes first because it was built on the defaults and may have been started on the
  // session. The folder goes last, once the store opened on its defaults.json is gone. In a test
  // that never started reading, the session is null and its reset does nothing.
  ~Listening() {
    reader.reset();
    session.reset();
    defaults.reset();
    std::filesystem::remove_all(dir);
  }
  void start_reading() {
    // The preview factory captures the fixture, so the session must not outlive it. The file name
    // "My Notes.md" is what later replies give as "My Notes".
    session = model::DocumentSession::create(
        *services,
        [this]() -> std::shared_ptr<model::DocumentPreview> {
          return std::make_shared<model::PreviewController>(
              model::PreviewController::Services{main, *defaults, core, themes, desktop});
        },
        "text", files::Url::file("/notes/My Notes.md"), nullptr, *defaults);
    reader->start(*session, 1, std::nullopt);
    // Work queued on the manual executor runs only when it is drained, so this lets the start
    // settle before the test looks at the reader.
    main.run_until_idle();
  }
  std::string run(std::string_view name, std::optional<std::string_view> argument = {}) {
    auto invocation = check_invocation(name, argument, false);
    EXPECT_TRUE(invocation) << name;
    std::optional<std::string> got;
    ListenHost host;
    // Opening yields no session for any URL, so no action run here can get a document from the
    // host.
    host.open = [](const files::Url&) { return std::shared_ptr<model::DocumentSession>(); };
    host.copy = [this](const std::string& text) { copied.push_back(text); };
    perform_listen_action(*invocation, *reader, core, nullptr, host,
                          ReplyOnce([&](std::string r) { got = std::move(r); }));
    // Drained while got and host are still in scope, because the reply callback writes to got by
    // reference.
    main.run_until_idle();
    EXPECT_TRUE(got) << name << " gave no reply";
    return got.value_or("<none>");
  }
};

TEST(ListenIntents, WithNothingReadEachActionSaysSoAndChangesNothing) {
  Listening l;
  const struct {
    std::string_view name;
    std::optional<std::string_view> argument;
    std::string_view reply;
  } cases[] = {
      {"listen", {}, kOpenDocumentFirst},
      {"resume-listening", {}, kOpenDocumentFirst},
      {"pause-listening", {}, kNothingPlaying},
      {"next-section", {}, kNothingPlaying},
      {"previous-section", {}, kNothingPlaying},
      {"next-paragraph", {}, kNothingPlaying},
      {"previous-paragraph", {}, kNothingPlaying},
      {"what-am-i-listening-to", {}, kNothingPlaying},
      {"add-note", "check this", kNothingBeingRead},
      {"mark", {}, kNothingBeingRead},
      {"read-newest", {}, kNothingNewInFolders},
      {"read-document", "/notes/gone.md", "That document isn't there any more."},
  };
  // One idle fixture serves all rows, so an action that started something would also show in the
  // rows after it.
  for (const auto& c : cases) EXPECT_EQ(l.run(c.name, c.argument), c.reply) << c.name;
  EXPECT_FALSE(l.reader->is_active());
  EXPECT_TRUE(l.copied.empty());
}

TEST(ListenIntents, TheSpeedStepsByATenthWithinItsRangeEvenWhenIdle) {
  Listening l;
  const struct {
    double from;
    std::optional<std::string_view> step;
    std::string reply;
  } cases[] = {
      {1.0, {}, "1.1×"},       {1.0, "faster", "1.1×"}, {2.0, "faster", "2×"},
      {0.5, "slower", "0.5×"}, {1.5, "slower", "1.4×"},
  };
  for (const auto& c : cases) {
    // Each row sets its own starting rate, so no result carries over. A missing step counts as
    // faster: 1.0 gives 1.1. At the ends the rate stays put: 2.0 faster is still 2 and 0.5 slower
    // still 0.5.
    l.reader->set_rate(c.from);
    EXPECT_EQ(l.run("change-reading-speed", c.step), c.reply) << c.from;
  }
}

TEST(ListenIntents, WhileReadingTheyNameThePlaceAndNoteThePassage) {
  Listening l;
  l.start_reading();
  ASSERT_TRUE(l.reader->is_active());
  EXPECT_EQ(l.run("what-am-i-listening-to"), "My Notes, at Intro.");
  EXPECT_EQ(l.run("next-section"), "");
  EXPECT_EQ(l.run("what-am-i-listening-to"), "My Notes, at Setup.");
  EXPECT_EQ(l.run("pause-listening"), "");
  EXPECT_TRUE(l.reader->is_paused());
  // With a paused reading, listen resumes it instead of asking for a document, and the reply is
  // empty.
  EXPECT_EQ(l.run("listen"), "");
  EXPECT_FALSE(l.reader->is_paused());
}

}  // namespace
}  // namespace quarnel::app::intents
