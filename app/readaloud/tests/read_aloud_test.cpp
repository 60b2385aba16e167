// The read-aloud controller on the scripted engine and virtual time: reading in order, the
// end, stopping, remembered places, changes while speaking, navigation, interruptions.

#include <fstream>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/fake_page.hpp"
#include "quarnel/app/fake_speech_engine.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/position_store.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/read_aloud.hpp"
#include "quarnel/app/stub_core.hpp"

namespace quarnel::app::readaloud {
namespace {

namespace fs = std::filesystem;
namespace key = settings::defaults::key;
using Texts = std::vector<std::string>;

// Knows no theme at all; it is here because the preview controller needs a catalog.
class NoThemes final : public model::ThemeCatalog {
 public:
  std::optional<core_api::ThemeSummary> summary(const std::string&) const override { return {}; }
  bool contains(const std::string&) const override { return false; }
  std::optional<std::string> css(const std::string&) const override { return {}; }
};

class PlainDesktop final : public model::PreviewDesktop {
 public:
  // Kept as a member because appearance() hands out a reference to it.
  settings::NoSystemAccent accent;
  const settings::SystemAppearance& appearance() const override { return accent; }
};

// Both from and to belong to the segment, so a one-line segment has them equal.
SpeechSegment seg(std::string kind, std::string text, std::uint64_t from, std::uint64_t to) {
  return {std::move(kind), std::move(text), 0, from, to};
}

// A heading, two paragraphs, a heading, a paragraph: lines 1, 3, 5-7, 9, 11.
Script three_part() {
  return {seg("heading", "Setup", 1, 1), seg("paragraph", "one two", 3, 3),
          seg("paragraph", "three four five", 5, 7), seg("heading", "Use", 9, 9),
          seg("paragraph", "six", 11, 11)};
}

// A reader wired to a scripted engine, a fake page and a stub core. Tests drive it by finishing
// segments or moving the clock, then look at the recorded texts, the engine's log, the page's
// calls and the stored place.
struct Rig : testing::Test {
  fs::path dir;
  // Time stands still until a test advances it, so limits such as the two seconds of
  // previous_paragraph() can be hit exactly.
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
  std::unique_ptr<settings::DefaultsStore> defaults;
  core_api::FakeCore core;
  NoThemes themes;
  PlainDesktop desktop;
  std::unique_ptr<model::DocumentServices> services;
  std::shared_ptr<page_bridge::FakePage> page = std::make_shared<page_bridge::FakePage>();
  // Belongs to the session whose preview was made last, not necessarily to the session member.
  std::shared_ptr<model::PreviewController> preview;
  std::shared_ptr<model::DocumentSession> session;
  FakeSpeechEngine engine;
  // What the core returns as the document's segments. Assigning it stands for an edit, but the
  // reader sees it only when it asks the core again.
  Script script = three_part();
  std::unique_ptr<ReadAloud> reader;
  Texts segments_shown;
  Texts words_shown;
  // Counts the observer's calls; a test that needs an exact number from the middle of a run resets
  // it.
  int told = 0;
  files::Url file = files::Url::file("/notes/plan.md");

  Rig() {
    // Tells apart the directories of tests in one process, as the process id does between
    // processes.
    static int n = 0;
    dir = fs::temp_directory_path() /
          ("qnv-readaloud-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    defaults = std::make_unique<settings::DefaultsStore>(dir / "defaults.json", main);
    // Reads the script member at the time of the call, so later assignments take effect without a
    // new callback.
    core.on_speech_script = [this](const std::string&, bool, bool,
                                   const std::optional<std::string>&) {
      return core_api::CoreResult<Script>(script);
    };
    services = std::make_unique<model::DocumentServices>(main, pool, core);
    session = open(file);
    make_reader();
  }
  // The reader goes first because it works on the engine, store and core it was given. The store
  // goes before its directory is removed; left to member destruction, it would go after.
  ~Rig() override {
    reader.reset();
    session.reset();
    preview.reset();
    defaults.reset();
    fs::remove_all(dir);
  }
  // Every session made here attaches its preview to the same fake page, so the page's call counts
  // cover all open documents together.
  std::shared_ptr<model::DocumentSession> open(std::optional<files::Url> url) {
    auto s = model::DocumentSession::create(
        *services,
        [this]() -> std::shared_ptr<model::DocumentPreview> {
          preview = std::make_shared<model::PreviewController>(
              model::PreviewController::Services{main, *defaults, core, themes, desktop});
          preview->attach(page);
          return preview;
        },
        "text", std::move(url), nullptr, *defaults);
    return s;
  }
  // Gives no main executor, so a start shows its first segment at once instead of waiting for a
  // word.
  void make_reader() { make_reader({engine, *defaults, core, main.clock(), {}, {}, {}}); }
  void make_reader(ReadAloud::Services with) {
    // The old reader is gone before the new one is built, so two of them do not share the engine.
    reader.reset();
    reader = std::make_unique<ReadAloud>(std::move(with));
    reader->observe([this] { ++told; });
    reader->on_highlight_segment = [this](const SpeechSegment& s) {
      segments_shown.push_back(s.text);
    };
    reader->on_highlight_word = [this](const std::string& w) { words_shown.push_back(w); };
  }
  // Looks up the place of file alone; a test reading another document has to ask the position
  // store itself.
  std::optional<std::int64_t> remembered() const {
    return docfiles::PositionStore::listening().line(file, *defaults);
  }
  // Tells the reader's current segment, not whether sound is coming out: a paused reading still
  // gives its text.
  std::string speaking() const {
    auto c = reader->current_segment();
    return c ? c->text : "(idle)";
  }
};

// Follows a spoken note from dictation to the core's annotate call: which passage it gets, which
// section is reported, and what each failure answers.
TEST_F(Rig, NotesMadeByVoiceOnThePassageBeingSpoken) {
  fs::create_directories(dir);
  const fs::path doc = dir / "guide.md";
  {
    std::ofstream out(doc);
    out << "# Setup\n\none two\n";
  }
  auto spoken = open(files::Url::file(doc.string()));
  struct Saved {
    core_api::NoteKind kind;
    core_api::NoteAction action;
    std::string note, quote;
    std::uint64_t from, to;
  };
  std::vector<Saved> saved;
  bool refuse = false;
  // Stands in for the core's writing of notes. It records what arrives, or fails when refuse is
  // set, which the caller sees as cannot_save.
  core.on_annotate =
      [&](const std::string&, const std::string&, core_api::NoteKind kind,
          core_api::NoteAction action, const std::string& note, const std::string& quote,
          std::uint64_t from, std::uint64_t to,
          const std::optional<core_api::ReadAtRecord>&) -> core_api::CoreResult<std::string> {
    if (refuse) return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::review, "no"});
    saved.push_back({kind, action, note, quote, from, to});
    return std::string("<!-- notes -->\n");
  };
  core.on_speech_quote = [doc](const std::string&, const std::optional<std::string>& document,
                               std::uint64_t from,
                               std::uint64_t to) -> core_api::CoreResult<std::string> {
    // The session has a file, so the quote must be asked for with that file's path.
    EXPECT_EQ(document, std::optional<std::string>(doc.string()));
    return "lines " + std::to_string(from) + "-" + std::to_string(to);
  };
  core.on_spoken_note = [](const std::string& d) -> core_api::CoreResult<core_api::SpokenNote> {
    if (d == "???")
      return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::internal, "?"});
    return core_api::SpokenNote{core_api::NoteAction::fix, d};
  };
  // The answer may come later through the main loop, so this runs the loop until it arrives. If
  // none does within ten seconds, "(none)" is returned, which matches no expected outcome and so
  // fails the comparison.
  auto ask = [&](auto call) {
    std::optional<SpokenNoteOutcome> got;
    call([&](SpokenNoteOutcome o) { got = std::move(o); });
    main.run_until([&] { return got.has_value(); }, std::chrono::seconds(10));
    return got.value_or(SpokenNoteOutcome{SpokenNoteOutcome::Kind::nothing_being_read, "(none)"});
  };
  auto dictate = [&](std::string d) {
    return ask([&](auto done) { reader->add_spoken_note(d, done); });
  };
  auto mark = [&] { return ask([&](auto done) { reader->mark(done); }); };
  using K = SpokenNoteOutcome::Kind;

  // The dictation is read before the reading is looked at.
  EXPECT_EQ(dictate("the date"), (SpokenNoteOutcome{K::nothing_being_read, {}}));
  // Refused as unreadable although nothing is being read, which shows the order of the two checks.
  EXPECT_EQ(dictate("???"), (SpokenNoteOutcome{K::cannot_save, {}}));
  EXPECT_EQ(mark(), (SpokenNoteOutcome{K::nothing_being_read, {}}));

  reader->start(*spoken, 1, std::nullopt);
  engine.finish();  // on to "one two", under Setup
  // The section is found by walking back from "one two" to the nearest heading.
  EXPECT_EQ(dictate("the date"), (SpokenNoteOutcome{K::added, "Setup"}));
  EXPECT_EQ(mark(), (SpokenNoteOutcome{K::marked, {}}));
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].kind, core_api::NoteKind::block);
  EXPECT_EQ(saved[0].action, core_api::NoteAction::fix);
  EXPECT_EQ(saved[0].note, "the date");
  EXPECT_EQ(saved[0].quote, "lines 3-3");
  EXPECT_EQ(saved[1].action, core_api::NoteAction::note);
  // A mark is a plain note without words; its passage is all it carries.
  EXPECT_EQ(saved[1].note, "");
  EXPECT_EQ(std::tie(saved[1].quote, saved[1].from, saved[1].to),
            std::make_tuple(std::string("lines 3-3"), std::uint64_t{3}, std::uint64_t{3}));

  // A save that fails is not kept for a retry.
  refuse = true;
  EXPECT_EQ(dictate("the date"), (SpokenNoteOutcome{K::cannot_save, {}}));
  // The failed save's callback drops the note from the model, so it cannot turn up in a later
  // save.
  EXPECT_FALSE(spoken->model()->unsaved_note().peek().has_value());
  refuse = false;

  // Before any heading the section is the document's name.
  reader->stop();
  // "intro" has no heading before it, and the one after it does not count, so the file name
  // without its extension is used: "guide".
  script = {seg("paragraph", "intro", 1, 1), seg("heading", "Later", 3, 3)};
  reader->start(*spoken, 1, std::nullopt);
  EXPECT_EQ(dictate("the date"), (SpokenNoteOutcome{K::added, "guide"}));
  reader->stop();
}

// Covers both listen requests: going on with a paused reading, opening a document anew, and having
// nothing to read.
TEST_F(Rig, ListenRequestsAnswerWhatTheyCameTo) {
  EXPECT_EQ(reader->listen_again({}), ListenOutcome::nothing_to_read);
  reader->start(*session, 1, std::nullopt);
  reader->pause();
  // The empty opener is enough here, since a paused reading goes on without opening anything.
  EXPECT_EQ(reader->listen_again({}), ListenOutcome::playing);
  EXPECT_FALSE(reader->is_paused());
  reader->pause();
  EXPECT_EQ(reader->listen_to(file, {}), ListenOutcome::playing);
  EXPECT_FALSE(reader->is_paused());
  reader->stop();
  // The last document read is gone from the disk.
  EXPECT_EQ(reader->last_document(), std::nullopt);
  EXPECT_EQ(reader->listen_again({}), ListenOutcome::nothing_to_read);

  fs::create_directories(dir);
  // A file that exists on disk, which last_document() needs before it names a document.
  const fs::path doc = dir / "guide.md";
  std::ofstream(doc) << "# Setup\n";
  auto shown = open(files::Url::file(doc.string()));
  reader->start(*shown, 1, std::nullopt);
  reader->stop();
  EXPECT_EQ(reader->last_document(), files::Url::file(doc.string()));
  int opened = 0;
  auto open_it = [&](const files::Url& url) {
    ++opened;
    return open(url);
  };
  // The earlier session still lives, but the reader was not told that its page is on screen, so
  // the opener is called, exactly once.
  EXPECT_EQ(reader->listen_again(open_it), ListenOutcome::playing);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(reader->is_active());
  reader->stop();
  auto nothing = [](const files::Url&) { return std::shared_ptr<model::DocumentSession>(); };
  EXPECT_EQ(reader->listen_to(files::Url::file((dir / "missing.md").string()), nothing),
            ListenOutcome::nothing_to_read);
}

// With a main executor, a start speaks first and shows its first segment (the page's
// highlight, the controls) at its first word, or after a moment when no word comes.
TEST_F(Rig, AStartShowsItsFirstSegmentWhenTheVoiceBegins) {
  // Each case ends the wait for the first word in a different way; all must show "Setup" first,
  // and just the first case reports a word.
  struct Case {
    const char* name;
    std::function<void(Rig&)> then;
    Texts words;
  };
  const Case cases[] = {
      {"first word", [](Rig& r) { r.engine.next_word(); }, {"Setup"}},
      {"no word within the moment", [](Rig& r) { r.main.advance_seconds(0.2); }, {}},
      {"segment ends without a word", [](Rig& r) { r.engine.finish(); }, {}},
      {"paused before any word", [](Rig& r) { r.reader->pause(); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument, the main executor, is what makes the reader hold back the first segment.
    make_reader({engine, *defaults, core, main.clock(), {}, {}, {}, &main});
    // The records pile up across cases, so each one starts from empty lists; the page's count
    // cannot be cleared and is compared with its earlier value instead.
    segments_shown.clear();
    words_shown.clear();
    told = 0;
    const auto highlights = page->count(page_bridge::PageMethod::highlight_reading);
    reader->start(*session, 1, std::nullopt);
    EXPECT_TRUE(reader->is_active());
    // The engine already speaks while observers, callbacks and page have heard nothing: sound
    // comes before display.
    EXPECT_EQ(engine.spoken.back().text, "Setup");
    EXPECT_TRUE(segments_shown.empty());
    EXPECT_EQ(told, 0);
    EXPECT_EQ(page->count(page_bridge::PageMethod::highlight_reading), highlights);
    c.then(*this);
    ASSERT_FALSE(segments_shown.empty());
    EXPECT_EQ(segments_shown.front(), "Setup");
    // At least one and not exactly one, because a case may cause more notices, such as moving on
    // to the next segment.
    EXPECT_GE(told, 1);
    EXPECT_EQ(words_shown, c.words);
    EXPECT_GT(page->count(page_bridge::PageMethod::highlight_reading), highlights);
    // Later segments show as they start; the fallback, firing late, shows nothing twice.
    const auto shown = segments_shown.size();
    // Passes well beyond the 0.2 s that triggers the fallback, so a leftover timer would show
    // itself.
    main.advance_seconds(1);
    EXPECT_EQ(segments_shown.size(), shown);
    reader->stop();
  }
  // Stopped while held: nothing is shown afterwards.
  make_reader({engine, *defaults, core, main.clock(), {}, {}, {}, &main});
  segments_shown.clear();
  reader->start(*session, 1, std::nullopt);
  // Stopping has to cancel the held display as well, or the timer would highlight a passage nobody
  // is reading.
  reader->stop();
  main.advance_seconds(1);
  EXPECT_TRUE(segments_shown.empty());
}

TEST_F(Rig, ReadsEverySegmentInOrderAndForgetsThePlaceAtTheEnd) {
  reader->start(*session, 1, std::nullopt);
  EXPECT_TRUE(reader->is_active());
  EXPECT_TRUE(reader->is_reading(*preview));
  EXPECT_EQ(defaults->string(key::listen_last), "/notes/plan.md");
  // The inner loop speaks words until the segment has none left; finish() then moves the reader
  // on, and the outer loop ends when no further segment is spoken.
  while (engine.speaking()) {
    while (engine.next_word()) {
    }
    engine.finish();
  }
  EXPECT_EQ(segments_shown, (Texts{"Setup", "one two", "three four five", "Use", "six"}));
  EXPECT_EQ(words_shown, (Texts{"Setup", "one", "two", "three", "four", "five", "Use", "six"}));
  EXPECT_FALSE(reader->is_active());
  EXPECT_FALSE(reader->is_reading(*preview));
  // Reaching the end forgets the place, so the next listening does not begin at the last line.
  EXPECT_EQ(remembered(), std::nullopt);
  EXPECT_EQ(told, 6);  // each segment, then the end
  // The page was told to follow and to let go.
  EXPECT_EQ(page->count(page_bridge::PageMethod::highlight_reading), 6u);
  // One call for each word of the script: 1 + 2 + 3 + 1 + 1.
  EXPECT_EQ(page->count(page_bridge::PageMethod::highlight_reading_word), 8u);
}

// Stopping ends the reading but leaves index() where it was, while the current segment and section
// become empty.
TEST_F(Rig, StoppingMidwayKeepsThePlaceAndEndsWords) {
  reader->start(*session, 4, std::nullopt);  // line 4 lies before the segment at 5-7
  EXPECT_EQ(speaking(), "three four five");
  engine.next_word();
  reader->stop();
  EXPECT_FALSE(engine.next_word());  // the stopped segment reports nothing more
  engine.finish();
  EXPECT_FALSE(reader->is_active());
  EXPECT_EQ(reader->current_segment(), std::nullopt);
  EXPECT_EQ(reader->section_title(), std::nullopt);
  EXPECT_EQ(reader->index(), 2u);
  // The stored place is the first line of the segment, not the line asked for (4) or the word
  // reached.
  EXPECT_EQ(remembered(), 5);
  EXPECT_EQ(words_shown, (Texts{"three"}));
}

// A line inside a segment starts that segment, so 6 gives the one at 5-7. A line between segments
// starts the next, so 8 gives "Use" at 9. A line past the last one starts from the beginning.
TEST_F(Rig, WhereReadingStarts) {
  struct Case {
    std::uint64_t line;
    const char* first;
  };
  for (const auto& c :
       {Case{1, "Setup"}, Case{6, "three four five"}, Case{8, "Use"}, Case{99, "Setup"}}) {
    SCOPED_TRACE(c.line);
    reader->start(*session, c.line, std::nullopt);
    EXPECT_EQ(speaking(), c.first);
  }
  EXPECT_EQ(reader->section_title(), "Setup");
  // The last case left the reading at index 0, so three steps land on the second heading.
  reader->skip(3);
  EXPECT_EQ(reader->section_title(), "Use");  // a heading is its own section
}

TEST_F(Rig, ThroughALineReadsThatSegmentWholeAndStopsBeforeTheNext) {
  script = {seg("paragraph", "ten", 10, 12), seg("paragraph", "fourteen", 14, 14)};
  reader->start(*session, 10, 12);
  engine.finish();
  EXPECT_FALSE(reader->is_active());
  EXPECT_EQ(segments_shown, (Texts{"ten"}));
  EXPECT_EQ(remembered(), 10);
}

// An edit does not cut off the segment being spoken; the new script counts once that segment ends.
TEST_F(Rig, AChangedTextGoesOnAtTheFirstNewSegmentAfterTheSpokenOne) {
  reader->start(*session, 5, std::nullopt);
  EXPECT_EQ(speaking(), "three four five");
  script = {seg("paragraph", "new start", 1, 2), seg("paragraph", "new middle", 5, 8),
            seg("paragraph", "new after", 9, 9)};
  reader->document_changed(*session->model());
  engine.finish();
  EXPECT_EQ(speaking(), "new after");

  // The changed segment was the last: on at the line after it, ending when nothing starts.
  script = three_part();
  reader->start(*session, 11, std::nullopt);
  EXPECT_EQ(speaking(), "six");
  script = {seg("paragraph", "before", 1, 11)};
  reader->document_changed(*session->model());
  engine.finish();
  EXPECT_FALSE(reader->is_active());
  EXPECT_EQ(remembered(), std::nullopt);

  // Another document's change is not this reading's.
  script = three_part();
  reader->start(*session, 1, std::nullopt);
  auto other = open(files::Url::file("/notes/other.md"));
  reader->document_changed(*other->model());
  // Emptied to catch a wrong refresh: had the other document's change been taken for this one's,
  // the reading would end here instead of reaching "one two".
  script = {};
  engine.finish();
  EXPECT_EQ(speaking(), "one two");
}

// An empty script must leave no trace: no last document, no notice to observers and no call to the
// engine.
TEST_F(Rig, NothingToReadLeavesItIdleAndStoresNothing) {
  script = {};
  reader->start(*session, 1, std::nullopt);
  EXPECT_FALSE(reader->is_active());
  EXPECT_EQ(defaults->string(key::listen_last), std::nullopt);
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(engine.log.empty());
  // A core that fails to script the document reads as an empty one.
  core.on_speech_script = [](const std::string&, bool, bool, const std::optional<std::string>&) {
    return core_api::CoreResult<Script>(std::unexpected(core_api::CoreError{}));
  };
  reader->start(*session, 1, std::nullopt);
  EXPECT_FALSE(reader->is_active());
}

// The engine refuses to speak, so the start is undone and the page gets exactly one message.
TEST_F(Rig, WithoutASpeechServiceTheReaderIsToldAndNothingWaits) {
  engine.refuse = SpeechError{std::string(kNoSpeechService)};
  reader->start(*session, 1, std::nullopt);
  EXPECT_FALSE(reader->is_active());
  const auto messages = page->calls_of(page_bridge::PageMethod::key_message);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(page->methods().back().find("keyMessage"), std::string::npos);
}

// Without a file there is no path to store a place or a last document under, yet reading itself
// works.
TEST_F(Rig, ADocumentWithoutAFileIsReadAndRemembersNothing) {
  auto untitled = open(std::nullopt);
  reader->start(*untitled, 1, std::nullopt);
  EXPECT_TRUE(reader->is_active());
  EXPECT_EQ(defaults->string(key::listen_last), std::nullopt);
  reader->stop();
  EXPECT_EQ(docfiles::PositionStore::listening().line(file, *defaults), std::nullopt);
}

// Closing a model reaches the reader through two hooks in the services: one asks whether this
// preview is being read, the other stops the reading.
TEST_F(Rig, ClosingTheDocumentStopsReadingIt) {
  services->read_aloud_reads = [this](const model::DocumentPreview& p) {
    return reader->session() && reader->session()->controller().get() == &p;
  };
  services->stop_read_aloud = [this] { reader->stop(); };
  auto other = open(files::Url::file("/notes/other.md"));
  reader->start(*session, 1, std::nullopt);
  // The hook answers no for this preview, so the reading goes on.
  other->model()->close();
  EXPECT_TRUE(reader->is_active());
  reader->stop_if_reading(*other->controller());
  EXPECT_TRUE(reader->is_active());
  session->model()->close();
  EXPECT_FALSE(reader->is_active());
  EXPECT_FALSE(engine.speaking());
}

// The word that comes during the pause must not be shown, and neither must the one after resuming,
// because highlighting was switched off in between.
TEST_F(Rig, WordsAreNotShownWhilePausedNorWhenSwitchedOff) {
  reader->start(*session, 3, std::nullopt);
  reader->pause();
  EXPECT_TRUE(engine.paused());
  engine.next_word();
  defaults->set_bool(key::read_aloud_highlight_words, false);
  reader->resume();
  engine.next_word();
  EXPECT_TRUE(words_shown.empty());
  // Resuming is a stop and a fresh speak of the same segment, not a call to the engine's resume.
  EXPECT_EQ(engine.log, (Texts{"speak one two @1", "pause", "stop", "speak one two @1"}));
}

TEST_F(Rig, ABuildAwayFromTheMainLoopThatIsStoppedStartsNothing) {
  // Holds each build and its completion, so the test decides when the background work runs and
  // when its result arrives.
  std::vector<std::pair<std::function<Script()>, std::function<void(Script)>>> held;
  make_reader({engine,
               *defaults,
               core,
               main.clock(),
               {},
               [&](std::function<Script()> build, std::function<void(Script)> done) {
                 held.emplace_back(std::move(build), std::move(done));
               },
               {}});
  reader->start(*session, 1, std::nullopt);
  // Nothing has been built yet, so the reader is starting but not active.
  EXPECT_TRUE(reader->is_starting());
  // Closing another document leaves the start waiting; closing this one ends it.
  auto other = open(files::Url::file("/notes/other.md"));
  reader->stop_if_reading(*other->controller());
  EXPECT_TRUE(reader->is_starting());
  EXPECT_TRUE(reader->reads(*session->controller()));
  reader->stop_if_reading(*session->controller());
  EXPECT_FALSE(reader->is_starting());
  // The result arrives after the start was called off and has to be ignored.
  held[0].second(held[0].first());
  EXPECT_FALSE(reader->is_active());
  reader->start(*session, 1, std::nullopt);
  held[1].second(held[1].first());
  EXPECT_EQ(speaking(), "Setup");
  // Ten windows starting in turn: the last start is the one reading.
  auto second = open(files::Url::file("/notes/second.md"));
  // Starts a second document while the first is being read; the completion below hands the reading
  // over.
  reader->start(*second, 3, std::nullopt);
  held[2].second(held[2].first());
  EXPECT_TRUE(reader->is_reading(*preview));  // the preview made last is the second's
  EXPECT_EQ(reader->session(), second);
}

// --- navigation ---

TEST_F(Rig, PreviousParagraphWithinTwoSecondsGoesBackElseRestarts) {
  struct Case {
    double after;
    const char* speaks;
  };
  for (const auto& c : {Case{1.9, "one two"}, Case{2.0, "three four five"}}) {
    SCOPED_TRACE(c.after);
    reader->start(*session, 5, std::nullopt);
    main.advance_seconds(c.after);
    reader->previous_paragraph();
    EXPECT_EQ(speaking(), c.speaks);
  }
  reader->start(*session, 1, std::nullopt);
  // Still within two seconds, but there is no earlier segment, so the first one is spoken again.
  reader->previous_paragraph();
  EXPECT_EQ(speaking(), "Setup");
  // A long pause counts: the current segment starts again.
  reader->start(*session, 5, std::nullopt);
  reader->pause();
  main.advance_seconds(3);
  reader->previous_paragraph();
  EXPECT_EQ(speaking(), "three four five");
  EXPECT_FALSE(reader->is_paused());
}

// Sixteen segments on the odd lines from 1 to 31, with headings at 0 and 10, so each start line
// picks exactly one segment.
TEST_F(Rig, SkippingParagraphsAndSections) {
  script.clear();
  for (int i = 0; i < 16; ++i)
    script.push_back(seg(i == 0 || i == 10 ? "heading" : "paragraph", "s" + std::to_string(i),
                         static_cast<std::uint64_t>(i * 2 + 1),
                         static_cast<std::uint64_t>(i * 2 + 1)));
  struct Case {
    std::size_t at;
    const char* step;
    std::int64_t by;
    std::size_t lands;
  };
  // From heading 10, going back lands on 0 and not on 10 itself. Where no heading lies that way,
  // the index stays. A direction of 7 moves one section, as 1 does.
  const Case cases[] = {
      {15, "skip", 1, 15},    {1, "skip", -3, 0},    {15, "section", -1, 10},
      {10, "section", -1, 0}, {0, "section", -1, 0}, {15, "section", 1, 15},
      {3, "section", 1, 10},  {3, "section", 7, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " from " + std::to_string(c.at));
    reader->start(*session, script[c.at].start_line, std::nullopt);
    engine.log.clear();
    std::string(c.step) == "skip" ? reader->skip(c.by) : reader->skip_section(c.by);
    EXPECT_EQ(reader->index(), c.lands);
  }
  // No heading ahead: nothing happens, and a paused reading stays paused.
  reader->start(*session, script[15].start_line, std::nullopt);
  reader->pause();
  engine.log.clear();
  reader->skip_section(1);
  EXPECT_TRUE(reader->is_paused());
  EXPECT_TRUE(engine.log.empty());
  // Unlike the section step, a paragraph step at the last segment still restarts it, and so ends
  // the pause.
  reader->skip(1);
  EXPECT_FALSE(reader->is_paused());
  EXPECT_EQ(engine.log, (Texts{"stop", "speak s15 @1"}));
}

// Before any reading a speed is just tidied and stored. 0.44 rounds to 0.4 and is then raised to
// the slowest speed, 0.5.
TEST_F(Rig, SpeedChangesAreTidiedStoredAndRestartOnlyWhileSpeaking) {
  struct Case {
    double asked;
    double rate;
  };
  for (const auto& c : {Case{1.25, 1.3}, Case{0.44, 0.5}, Case{2.04, 2.0}}) {
    reader->set_rate(c.asked);
    EXPECT_DOUBLE_EQ(reader->rate(), c.rate);
    EXPECT_EQ(defaults->number(key::read_aloud_rate), c.rate);
  }
  // The loop left the speed at 2.0, so the first change below is no change.
  reader->start(*session, 1, std::nullopt);
  engine.log.clear();
  reader->set_rate(2.0);  // the same: nothing
  EXPECT_TRUE(engine.log.empty());
  reader->set_rate(1.5);
  EXPECT_EQ(engine.log, (Texts{"stop", "speak Setup @1.5"}));
  reader->pause();
  // Stored at once but not spoken, since restarting would end the pause; the toggle below speaks
  // with the new speed.
  reader->set_rate(1.0);
  EXPECT_TRUE(reader->is_paused());
  EXPECT_EQ(defaults->number(key::read_aloud_rate), 1.0);
  reader->toggle_pause();
  EXPECT_EQ(engine.log.back(), "speak Setup @1");
  // A stored speed is the starting speed of the next reader.
  make_reader();
  EXPECT_DOUBLE_EQ(reader->rate(), 1.0);
}

// Goes through the pairs of interruption_began() and interruption_ended() on one reading, so each
// part starts from the state the one before left.
TEST_F(Rig, Interruptions) {
  reader->start(*session, 3, std::nullopt);
  // Begun while speaking, ended without resuming: paused until the reader is free.
  reader->interruption_began();
  EXPECT_TRUE(reader->is_paused());
  reader->interruption_ended(false);
  EXPECT_TRUE(reader->is_paused());
  reader->resume_when_free();
  EXPECT_FALSE(reader->is_paused());
  EXPECT_EQ(speaking(), "one two");

  // A note during the interruption makes its end resume.
  reader->interruption_began();
  // Nothing is spoken yet: the call notes the wish, and the end then resumes although it was told
  // not to.
  reader->resume_when_free();
  reader->interruption_ended(false);
  EXPECT_FALSE(reader->is_paused());

  // Resumed and paused again by the reader in between: not resumed for them.
  reader->interruption_began();
  reader->interruption_ended(false);
  reader->toggle_pause();
  // This pause is the listener's own and clears the mark left by the interruption, so the reader
  // being free no longer restarts speech.
  reader->pause();
  reader->resume_when_free();
  EXPECT_TRUE(reader->is_paused());

  // Begun while paused: never resumes.
  reader->interruption_began();
  // Even a request to resume is ignored, because nothing was being spoken when the interruption
  // began.
  reader->interruption_ended(true);
  EXPECT_TRUE(reader->is_paused());
  reader->resume_when_free();
  EXPECT_TRUE(reader->is_paused());

  reader->toggle_pause();
  reader->route_lost();
  EXPECT_TRUE(reader->is_paused());
  reader->stop();
  reader->toggle_pause();  // idle: nothing
  EXPECT_FALSE(reader->is_active());
}

// The engine takes 0.25 s for each word and another 0.25 s to end a segment: "Use" is heard at
// 0.25, ends at 0.5, and "six" comes at 0.75.
TEST_F(Rig, TimedFakeReadsByItselfOnVirtualTime) {
  FakeSpeechEngine timed(main, 0.25);
  make_reader({timed, *defaults, core, main.clock(), {}, {}, {}});
  reader->start(*session, 9, std::nullopt);
  main.advance_seconds(0.25);
  EXPECT_EQ(words_shown, (Texts{"Use"}));
  main.advance_seconds(0.25);  // the end of "Use"
  main.advance_seconds(0.25);
  EXPECT_EQ(words_shown, (Texts{"Use", "six"}));
  main.advance_seconds(1);
  EXPECT_FALSE(reader->is_active());
  EXPECT_EQ(remembered(), std::nullopt);
  reader.reset();  // before the engine it holds
}

TEST_F(Rig, ShownSessionsAndTheHandOverOfAListeningOnlyOne) {
  auto other = open(files::Url::file("/notes/other.md"));
  reader->page_shows(other);
  // Showing the same session twice keeps one entry, so the single page_left() below removes it.
  reader->page_shows(other);
  // Found despite the different spelling, because files are compared by path key.
  EXPECT_EQ(reader->shown_session(files::Url::file("/notes/./other.md")), other);
  EXPECT_EQ(reader->shown_session(file), nullptr);
  reader->page_left(*other);
  EXPECT_EQ(reader->shown_session(files::Url::file("/notes/other.md")), nullptr);

  reader->start(*session, 1, std::nullopt);
  EXPECT_EQ(reader->adopt(file), nullptr);  // not opened for listening
  // Lets the reading outlive its window, which marks the session to be closed at the end; adopt()
  // needs that mark and takes it away, so it answers once.
  EXPECT_TRUE(reader->keep_reading_after(*session));
  EXPECT_FALSE(reader->keep_reading_after(*other));
  EXPECT_EQ(reader->adopt(file), session);
  EXPECT_EQ(reader->adopt(file), nullptr);
  // The window that took it over shows the passage being read as its page comes on screen;
  // another session's page shows nothing.
  segments_shown.clear();
  reader->page_shows(other);
  EXPECT_TRUE(segments_shown.empty());
  reader->page_shows(session);
  ASSERT_EQ(segments_shown.size(), 1u);
  EXPECT_EQ(segments_shown.front(), reader->current_segment()->text);
}

TEST_F(Rig, WhatTheMediaControlsShowAndDo) {
  EXPECT_EQ(reader->now_playing_info(), std::nullopt);
  EXPECT_FALSE(reader->handle(RemoteAction::play));  // idle: nothing to act on
  EXPECT_TRUE(engine.log.empty());
  // The lengths are chosen for round numbers: 300 + 5 + 2695 make 3000 characters, and speed 2.0
  // is estimated at 30 characters a second.
  script = {seg("paragraph", std::string(300, 'a'), 1, 1), seg("heading", "Setup", 3, 3),
            seg("paragraph", std::string(2695, 'b'), 5, 5)};
  reader->start(*session, 1, std::nullopt);
  auto info = reader->now_playing_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title, "plan");
  EXPECT_EQ(info->artist, "notes");  // the folder before the first heading
  EXPECT_EQ(info->album, "Quarnel Studio");
  reader->set_rate(2.0);
  reader->skip(1);
  info = reader->now_playing_info();
  EXPECT_EQ(info->artist, "Setup");
  // The 300 characters before the heading take 10 s, and all 3000 take 100 s.
  EXPECT_DOUBLE_EQ(info->elapsed, 10);
  EXPECT_DOUBLE_EQ(info->duration, 100);
  // Tells playing (1) from paused (0), not the speed, which is 2.0 here.
  EXPECT_DOUBLE_EQ(info->playback_rate, 1);
  engine.log.clear();
  // Play during speech must leave the engine alone, or pressing it would start the segment again.
  EXPECT_TRUE(reader->handle(RemoteAction::play));  // speaking: nothing changes
  EXPECT_TRUE(engine.log.empty());
  EXPECT_TRUE(reader->handle(RemoteAction::toggle));
  EXPECT_DOUBLE_EQ(reader->now_playing_info()->playback_rate, 0);
  EXPECT_TRUE(reader->handle(RemoteAction::play));
  EXPECT_FALSE(reader->is_paused());
  EXPECT_TRUE(reader->handle(RemoteAction::next_paragraph));
  EXPECT_TRUE(reader->handle(RemoteAction::next_paragraph));  // the last again
  EXPECT_EQ(reader->index(), 2u);
  reader->stop();
  EXPECT_EQ(reader->now_playing_info(), std::nullopt);
  // Combining marks are part of the character before them.
  script = {seg("paragraph", "e\u0301e\u0301", 1, 1), seg("paragraph", "x", 2, 2)};
  reader->start(*session, 2, std::nullopt);
  EXPECT_DOUBLE_EQ(reader->now_playing_info()->elapsed, 2.0 / 30.0);
}

// Counts the unregister hook's calls to see when a session opened for listening is closed: at the
// end of reading, unless a window adopted it.
TEST_F(Rig, AListenRequestOpensADocumentOnlyForListeningAndClosesItAtTheEnd) {
  int closed = 0;
  services->unregister_document = [&](const model::DocumentPreview&) { ++closed; };
  std::shared_ptr<model::DocumentSession> opened;
  auto open_for_listening = [&](const files::Url& f) { return opened = open(f); };
  const auto elsewhere = files::Url::file("/notes/elsewhere.md");
  docfiles::PositionStore::listening().save(9, elsewhere, *defaults);
  reader->listen_to(elsewhere, open_for_listening);
  ASSERT_TRUE(opened);
  EXPECT_EQ(reader->session(), opened);
  EXPECT_EQ(speaking(), "Use");  // from the remembered line
  // Again for the same file while paused: it goes on.
  reader->pause();
  // The same file is paused, so it goes on in its session and is not opened again.
  reader->listen_to(elsewhere, open_for_listening);
  EXPECT_FALSE(reader->is_paused());
  engine.finish();
  engine.finish();
  EXPECT_FALSE(reader->is_active());
  EXPECT_EQ(closed, 1);
  // A file that cannot be opened starts nothing.
  reader->listen_to(files::Url::file("/notes/gone.md"), [](const files::Url&) { return nullptr; });
  EXPECT_FALSE(reader->is_active());
  // Adopted by a window, it stays open when reading stops.
  reader->listen_to(elsewhere, open_for_listening);
  EXPECT_EQ(reader->adopt(elsewhere), opened);
  reader->stop();
  // Still 1 from the first reading: adoption took the duty to close away from the reader.
  EXPECT_EQ(closed, 1);
}

TEST(read_aloud_rules, StartLinesAndEstimates) {
  struct Case {
    std::optional<std::uint64_t> selection;
    std::optional<std::int64_t> saved;
    std::int64_t current;
    ReadAloud::StartLine expected;
  };
  const Case cases[] = {
      {5, 9, 2, {5, false}},
      {std::nullopt, 7, 7, {7, false}},
      {std::nullopt, 0, 3, {1, true}},
      {std::nullopt, std::nullopt, 0, {1, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadAloud::start_line(c.selection, c.saved, c.current), c.expected);
  // The estimate is 15 characters a second times the speed: 150 / 15 = 10. The speed counts as at
  // least 0.1, so 0.05 gives 150 / 1.5 = 100 and not 200.
  EXPECT_DOUBLE_EQ(ReadAloud::estimated_seconds(150, 1.0), 10);
  EXPECT_DOUBLE_EQ(ReadAloud::estimated_seconds(150, 0.05), 100);
  EXPECT_DOUBLE_EQ(ReadAloud::estimated_seconds(300, 2.0), 10);
}

}  // namespace
}  // namespace quarnel::app::readaloud
