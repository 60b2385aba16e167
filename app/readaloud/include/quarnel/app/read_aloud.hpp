#pragma once
// Reading one document aloud at a time: the document's speech script from the core, its
// segments handed one by one to a speech engine, the page following the spoken segment
// and word, the place where the reader stopped listening remembered per file, and
// observers told whenever what the media controls show has changed. Main executor only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/clock.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/app/speech_engine.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::model {
class DocumentModel;
class DocumentSession;
}  // namespace quarnel::app::model

namespace quarnel::app::readaloud {

using Script = std::vector<SpeechSegment>;

// What the desktop's media controls show of a reading.
struct NowPlayingInfo {
  std::string title;   // the file's name without its extension
  std::string artist;  // the section read, else the file's folder
  std::string album;
  double elapsed = 0;        // seconds of text before the current segment
  double duration = 0;       // seconds of the whole script
  double playback_rate = 0;  // 1 while speaking, 0 while paused
  friend bool operator==(const NowPlayingInfo&, const NowPlayingInfo&) = default;
};

// What a dictated note or a mark came to.
struct SpokenNoteOutcome {
  enum class Kind { added, marked, nothing_being_read, cannot_save };
  Kind kind = Kind::nothing_being_read;
  std::string section;  // added: the heading above the passage, else the document's name
  friend bool operator==(const SpokenNoteOutcome&, const SpokenNoteOutcome&) = default;
};

// What a request to listen came to.
enum class ListenOutcome { playing, nothing_to_read };

// The media commands a reading answers.
enum class RemoteAction { play, pause, toggle, next_paragraph, previous_paragraph };

class ReadAloud final : public model::PreviewReader {
 public:
  struct Services {
    SpeechEngine& engine;
    settings::DefaultsStore& defaults;
    core_api::CoreApi& core;
    const runtime::Clock& clock;
    // The Markdown read; empty: the version shown while the file is missing, else the text.
    std::function<std::string(model::DocumentSession&)> text;
    // Builds a script away from the main executor and hands it back there; empty: at once.
    std::function<void(std::function<Script()> build, std::function<void(Script)> done)> build;
    // Tells the reader something through the page of a document.
    std::function<void(model::DocumentSession&, const std::string&)> notice;
    // Where a start waits for its voice before the page and the controls show it; none: they
    // show the first segment at once.
    runtime::Executor* main = nullptr;
  };

  explicit ReadAloud(Services services);
  ~ReadAloud() override;
  ReadAloud(const ReadAloud&) = delete;
  ReadAloud& operator=(const ReadAloud&) = delete;

  // --- model::PreviewReader ---
  void start(model::DocumentSession& session, std::uint64_t from_line,
             std::optional<std::uint64_t> through_line) override;
  void stop() override;
  bool is_reading(const page_bridge::PreviewHandle& preview) const override;

  // --- state ---
  bool is_active() const { return active_; }
  bool is_paused() const { return paused_; }
  std::size_t index() const { return index_; }
  const Script& segments() const { return segments_; }
  const std::shared_ptr<model::DocumentSession>& session() const { return session_; }
  double rate() const { return rate_; }
  std::optional<SpeechSegment> current_segment() const;
  std::optional<std::string> section_title() const;
  // The line where listening to the file stopped last; none when it was read to its end.
  std::optional<std::int64_t> remembered_line(const files::Url& file) const;
  // Whether a script is being built for a start that has not begun speaking yet.
  bool is_starting() const { return pending_ != nullptr; }

  // Whether the document of this preview is being read, or its script is being made to.
  bool reads(const model::DocumentPreview& controller) const;

  // --- commands ---
  void stop_if_reading(const model::DocumentPreview& controller);
  void document_changed(const model::DocumentModel& model);
  // A document opened only for listening: closed when reading it stops.
  bool keep_reading_after(const model::DocumentSession& session);
  void observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }
  // The same moments for views that come and go (the bar of each document).
  runtime::Signal<> changed;

  // --- navigation ---
  void pause();
  void resume();
  void toggle_pause();
  void skip(std::int64_t segments);
  void previous_paragraph();
  void skip_section(std::int64_t direction);
  void set_rate(double value);
  // An audio source's interruptions and lost routes; nothing on Linux delivers them yet.
  void interruption_began();
  void interruption_ended(bool should_resume);
  void route_lost();
  void resume_when_free();
  // Document sessions shown in windows, and the hand-over of one opened for listening.
  void page_shows(const std::shared_ptr<model::DocumentSession>& session);
  void page_left(const model::DocumentSession& session);
  std::shared_ptr<model::DocumentSession> shown_session(const files::Url& file) const;
  std::shared_ptr<model::DocumentSession> adopt(const files::Url& file);

  // --- listen requests ---
  // A request to listen to a file: its reading goes on (a paused one continues); a document
  // shown in a window is read there, another is opened by `open` only for listening, read
  // from its remembered line and closed when its reading ends.
  using OpenForListening =
      std::function<std::shared_ptr<model::DocumentSession>(const files::Url& file)>;
  ListenOutcome listen_to(const files::Url& file, const OpenForListening& open);
  // Goes on with the document last read aloud.
  ListenOutcome listen_again(const OpenForListening& open);
  std::optional<files::Url> last_document() const;

  // --- notes on what is being spoken ---
  // A dictated note ("fix the date", "question why") on the passage being spoken, or the one
  // an interruption holds; a mark is an empty note there.
  using NoteDone = std::function<void(SpokenNoteOutcome)>;
  void add_spoken_note(const std::string& dictation, NoteDone done);
  void mark(NoteDone done);

  // --- media controls ---
  std::optional<NowPlayingInfo> now_playing_info() const;
  // Whether something was being read to act on.
  bool handle(RemoteAction action);

  // --- rules the menus and the media controls share ---
  struct StartLine {
    std::uint64_t line = 1;
    bool resumed = false;
    friend bool operator==(const StartLine&, const StartLine&) = default;
  };
  static StartLine start_line(std::optional<std::uint64_t> selection,
                              std::optional<std::int64_t> saved, std::int64_t current);
  static std::size_t start_index(const Script& segments, std::uint64_t line);
  static double estimated_seconds(std::int64_t characters, double rate);

  // Every word handed to the page, for the test interface.
  std::function<void(const std::string&)> on_highlight_word;
  std::function<void(const SpeechSegment&)> on_highlight_segment;

 private:
  struct Pending;
  Script script_for(model::DocumentSession& session) const;
  std::function<Script()> script_job(model::DocumentSession& session) const;
  void begin(const std::shared_ptr<model::DocumentSession>& session, Script script,
             std::uint64_t from_line, bool listen_only = false);
  void start_listening(const std::shared_ptr<model::DocumentSession>& session,
                       std::uint64_t from_line);
  void speak_current();
  void restart();
  void save_position();
  void segment_finished();
  void continue_after(Script script, std::uint64_t resume_line);
  void word_spoken(const std::string& word);
  void finished();
  void notify();
  void save_spoken_note(core_api::NoteAction action, std::string note,
                        std::function<SpokenNoteOutcome(std::string section)> outcome,
                        NoteDone done);
  void show(const SpeechSegment& segment);
  void show_held();
  model::PreviewController* preview() const;

  Services s_;
  bool active_ = false;
  bool paused_ = false;
  std::size_t index_ = 0;
  Script segments_;
  std::shared_ptr<model::DocumentSession> session_;
  double rate_ = 1.0;
  runtime::Duration segment_started_{};
  bool needs_rebuild_ = false;
  bool rebuilding_ = false;
  bool interrupted_ = false;
  bool playing_before_interruption_ = false;
  bool resume_after_interruption_ = false;
  bool paused_by_interruption_ = false;
  std::optional<SpeechSegment> interrupted_segment_;
  std::vector<std::function<void()>> observers_;
  bool close_when_done_ = false;
  std::optional<std::uint64_t> through_line_;
  std::map<const model::DocumentSession*, std::weak_ptr<model::DocumentSession>> on_screen_;
  std::shared_ptr<Pending> pending_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // A start's first segment, spoken but not yet shown, until its first word or the fallback.
  bool hold_next_ = false;
  bool held_ = false;
  runtime::Registration show_fallback_;
};

}  // namespace quarnel::app::readaloud
