/*
 * Turns a document into a script of segments and speaks them one after another, keeping page,
 * saved position and observers in step. A start builds the script, at once or through the build
 * service, and begin() hands it to speak_current(). From there the engine drives the loop: its
 * end-of-segment callback moves index_ on and speaks again, until the script runs out, a line
 * limit is passed or stop() is called. All endings go through stop(), which resets the shared
 * state before closing a document opened only for listening. Late callbacks are recognised by
 * alive_, pending_ and generation_ and dropped.
 */
#include "quarnel/app/read_aloud.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/position_store.hpp"
#include "quarnel/app/read_aloud_settings.hpp"

namespace quarnel::app::readaloud {

namespace key = settings::defaults::key;

// A start waiting for its script.
struct ReadAloud::Pending {
  std::uint64_t generation = 0;
  // Weak, so that waiting for a script does not keep a document alive that its window has let go.
  std::weak_ptr<model::DocumentSession> session;
  // A document opened only for listening lives as long as its start.
  std::shared_ptr<model::DocumentSession> keep;
};

ReadAloud::ReadAloud(Services services) : s_(std::move(services)) {
  rate_ = rules::rate(s_.defaults);
  // The callbacks hold the flag weakly: once the destructor has reset alive_, they no longer touch
  // this object.
  std::weak_ptr<bool> alive = alive_;
  s_.engine.on_finish = [this, alive] {
    if (!alive.expired()) segment_finished();
  };
  s_.engine.on_word = [this, alive](const std::string& word) {
    if (!alive.expired()) word_spoken(word);
  };
}

ReadAloud::~ReadAloud() {
  alive_.reset();
  // Detached before the engine is stopped, so that stopping it cannot call back into a
  // half-destroyed object.
  s_.engine.on_finish = nullptr;
  s_.engine.on_word = nullptr;
  s_.engine.stop();
}

// --- queries ---

std::optional<SpeechSegment> ReadAloud::current_segment() const {
  if (!active_ || index_ >= segments_.size()) return std::nullopt;
  return segments_[index_];
}

std::optional<std::string> ReadAloud::section_title() const {
  if (!active_ || index_ >= segments_.size()) return std::nullopt;
  // Walks back from the current segment, itself included, to the nearest heading. The decrement
  // sits in the condition so that the unsigned index ends at 0 without wrapping.
  for (std::size_t i = index_ + 1; i-- > 0;)
    if (segments_[i].kind == "heading") return segments_[i].text;
  return std::nullopt;
}

bool ReadAloud::is_reading(const page_bridge::PreviewHandle& preview) const {
  if (!active_ || !session_) return false;
  // The cast finds the PreviewHandle part of the controller, so that like addresses are compared.
  // A missing controller or one of another kind gives null, which never equals the address of a
  // reference.
  return dynamic_cast<const page_bridge::PreviewHandle*>(session_->controller().get()) == &preview;
}

model::PreviewController* ReadAloud::preview() const {
  return session_ ? dynamic_cast<model::PreviewController*>(session_->controller().get()) : nullptr;
}

ReadAloud::StartLine ReadAloud::start_line(std::optional<std::uint64_t> selection,
                                           std::optional<std::int64_t> saved,
                                           std::int64_t current) {
  if (selection) return {*selection, false};
  auto at_least_one = [](std::int64_t l) { return l < 1 ? 1 : static_cast<std::uint64_t>(l); };
  if (!saved || *saved == current) return {at_least_one(current), false};
  return {at_least_one(*saved), true};
}

std::size_t ReadAloud::start_index(const Script& segments, std::uint64_t line) {
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (segments[i].end_line >= line) return i;
  return 0;
}

double ReadAloud::estimated_seconds(std::int64_t characters, double rate) {
  // Assumes 15 characters a second at speed 1: 900 characters at 1.5 take 900 / 22.5 = 40 seconds.
  // The floor of 0.1 avoids dividing by zero.
  return static_cast<double>(characters) / (std::max(rate, 0.1) * 15.0);
}

std::optional<std::int64_t> ReadAloud::remembered_line(const files::Url& file) const {
  return docfiles::PositionStore::listening().line(file, s_.defaults);
}

// --- scripts ---

std::function<Script()> ReadAloud::script_job(model::DocumentSession& session) const {
  std::string markdown;
  if (s_.text) {
    markdown = s_.text(session);
  } else if (const auto& m = session.model()) {
    const auto& frozen = m->frozen().peek();
    markdown = frozen ? frozen->text : m->text();
  }
  // Settings are read here, on the caller's thread, so the job never touches the defaults store.
  const bool read_code = s_.defaults.boolean(key::read_aloud_read_code).value_or(false);
  const bool skip_tables = s_.defaults.boolean(key::read_aloud_skip_tables).value_or(false);
  std::optional<std::string> document;
  if (session.file_url()) document = session.file_url()->path();
  // The job holds copies only: it may run on another thread after the session has gone.
  return [&core = s_.core, markdown = std::move(markdown), read_code, skip_tables,
          document = std::move(document)]() -> Script {
    // The core is held by reference, so it has to outlive any job still running.
    auto script = core.speech_script(markdown, read_code, skip_tables, document);
    // A document the core cannot script is read as one with nothing to read.
    return script ? std::move(*script) : Script{};
  };
}

Script ReadAloud::script_for(model::DocumentSession& session) const {
  return script_job(session)();
}

// --- starting and stopping ---

void ReadAloud::start(model::DocumentSession& session, std::uint64_t from_line,
                      std::optional<std::uint64_t> through_line) {
  if (active_ || pending_) stop();
  // Stored after stop(), which clears the limit of the reading before.
  through_line_ = through_line;
  interrupted_ = playing_before_interruption_ = resume_after_interruption_ =
      paused_by_interruption_ = false;
  interrupted_segment_.reset();
  auto shared = session.shared_from_this();
  if (!s_.build) {
    begin(shared, script_for(session), from_line);
    return;
  }
  auto pending = std::make_shared<Pending>();
  pending->generation = ++generation_;
  pending->session = shared;
  pending_ = pending;
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<model::DocumentSession> weak = shared;
  s_.build(script_job(session), [this, alive, pending, weak, from_line](Script script) {
    // Pending starts are told apart by identity: a stop or a newer start has replaced pending_,
    // and the script that arrives late is dropped.
    if (alive.expired() || pending_ != pending) return;
    pending_.reset();
    auto live = weak.lock();
    if (!live) return;
    begin(live, std::move(script), from_line);
  });
}

void ReadAloud::start_listening(const std::shared_ptr<model::DocumentSession>& session,
                                std::uint64_t from_line) {
  if (active_ || pending_) stop();
  through_line_.reset();
  interrupted_ = playing_before_interruption_ = resume_after_interruption_ =
      paused_by_interruption_ = false;
  interrupted_segment_.reset();
  if (!s_.build) {
    begin(session, script_for(*session), from_line, true);
    return;
  }
  auto pending = std::make_shared<Pending>();
  pending->generation = ++generation_;
  pending->session = session;
  // Nothing else here owns a document opened for listening, so a weak reference alone could let it
  // go before the script is ready.
  pending->keep = session;
  pending_ = pending;
  std::weak_ptr<bool> alive = alive_;
  s_.build(script_job(*session), [this, alive, pending, from_line](Script script) {
    if (alive.expired() || pending_ != pending) return;
    pending_.reset();
    begin(pending->keep, std::move(script), from_line, true);
  });
}

void ReadAloud::begin(const std::shared_ptr<model::DocumentSession>& session, Script script,
                      std::uint64_t from_line, bool listen_only) {
  if (script.empty()) {
    // Nothing to read: idle, nothing stored, nobody told; a document opened for it closes.
    if (listen_only && session->model()) session->model()->close();
    return;
  }
  close_when_done_ = listen_only;
  session_ = session;
  segments_ = std::move(script);
  index_ = start_index(segments_, from_line);
  needs_rebuild_ = false;
  active_ = true;
  paused_ = false;
  // Showing the bar and the highlight costs the main loop a frame or more; done before the
  // first word is heard, that frame is what delays the word's own highlight behind the voice.
  hold_next_ = s_.main != nullptr;
  // The last document started, for a later "go on listening".
  if (session_->file_url())
    s_.defaults.set_string(key::listen_last, session_->file_url()->path());
  else
    s_.defaults.remove(key::listen_last);
  speak_current();
}

void ReadAloud::stop() {
  if (pending_) {
    // Moved out first, so that a call back into stop() while the model closes finds no pending
    // start.
    const auto pending = std::move(pending_);
    pending_.reset();
    ++generation_;
    if (pending->keep && pending->keep->model()) pending->keep->model()->close();
  }
  rebuilding_ = false;
  held_ = hold_next_ = false;
  show_fallback_.reset();
  // A start that was only pending has shown nothing, so there is no highlight to clear and no
  // observer to tell.
  if (!active_ && !session_) return;
  s_.engine.stop();
  // Has to come before session_ is reset, because preview() finds the page through it.
  if (auto* p = preview()) p->highlight_reading(std::nullopt);
  std::shared_ptr<model::DocumentSession> close;
  // Held locally so that the document outlives the reset of session_. It is closed last, after
  // observers have seen the idle state, and a stop() caused by the closing then returns early.
  if (close_when_done_) close = session_;
  close_when_done_ = false;
  through_line_.reset();
  active_ = paused_ = false;
  session_.reset();
  segments_.clear();
  interrupted_ = playing_before_interruption_ = resume_after_interruption_ =
      paused_by_interruption_ = false;
  interrupted_segment_.reset();
  notify();
  if (close && close->model()) close->model()->close();
}

bool ReadAloud::reads(const model::DocumentPreview& controller) const {
  if (session_ && session_->controller().get() == &controller) return true;
  if (!pending_) return false;
  // A start still waiting for its script counts too, so stop_if_reading() also cancels it.
  const auto waiting = pending_->session.lock();
  return waiting && waiting->controller().get() == &controller;
}

void ReadAloud::stop_if_reading(const model::DocumentPreview& controller) {
  if (reads(controller)) stop();
}

void ReadAloud::document_changed(const model::DocumentModel& model) {
  // Only marks the script as stale. The segment being spoken goes on, and segment_finished()
  // builds the new script at its end.
  if (active_ && session_ && session_->model().get() == &model) needs_rebuild_ = true;
}

bool ReadAloud::keep_reading_after(const model::DocumentSession& session) {
  if (!active_ || session_.get() != &session) return false;
  close_when_done_ = true;
  return true;
}

ListenOutcome ReadAloud::listen_to(const files::Url& file, const OpenForListening& open) {
  auto same = [&](const model::DocumentSession& s) {
    return s.file_url() && docfiles::PositionStore::path_key(*s.file_url()) ==
                               docfiles::PositionStore::path_key(file);
  };
  if (active_ && session_ && same(*session_)) {
    // A paused reading is spoken again from the start of its segment, not from the word where it
    // fell silent.
    if (paused_) restart();
    return ListenOutcome::playing;
  }
  const auto saved = remembered_line(file).value_or(1);
  const std::uint64_t line = saved < 2 ? 1 : static_cast<std::uint64_t>(saved);
  auto started = [this] {
    // Asked once the start has returned. Without a build service, an empty script or an engine
    // that refuses has already left both unset; with one, a pending start counts as playing
    // although its script may yet turn out empty.
    return active_ || pending_ ? ListenOutcome::playing : ListenOutcome::nothing_to_read;
  };
  if (auto shown = shown_session(file)) {
    start(*shown, line, std::nullopt);
    return started();
  }
  auto opened = open ? open(file) : nullptr;
  if (!opened) return ListenOutcome::nothing_to_read;
  start_listening(opened, line);
  return started();
}

std::optional<files::Url> ReadAloud::last_document() const {
  const auto path = s_.defaults.string(key::listen_last);
  if (!path || path->empty()) return std::nullopt;
  std::error_code error;
  // The error_code overload does not throw; a file that is gone or cannot be examined counts as no
  // last document.
  if (!std::filesystem::is_regular_file(*path, error)) return std::nullopt;
  return files::Url::file(*path);
}

ListenOutcome ReadAloud::listen_again(const OpenForListening& open) {
  if (active_) {
    if (paused_) restart();
    return ListenOutcome::playing;
  }
  const auto last = last_document();
  if (!last) return ListenOutcome::nothing_to_read;
  return listen_to(*last, open);
}

// --- speaking ---

void ReadAloud::speak_current() {
  if (!active_ || index_ >= segments_.size()) {
    finished();
    return;
  }
  // A copy, because a callback reached while it is in use may call stop(), which empties
  // segments_.
  const SpeechSegment segment = segments_[index_];
  segment_started_ = s_.clock.now();
  // Saved as each segment begins, so listening later resumes at the start of the segment that was
  // cut short.
  save_position();
  // Taken and cleared in one step: only the first segment after begin() is held back, later ones
  // are shown before they are spoken.
  const bool hold = std::exchange(hold_next_, false);
  if (!hold) show(segment);
  auto spoken = s_.engine.speak(segment, rate_, s_.defaults.string(key::read_aloud_voice));
  if (!spoken) {
    // stop() resets session_, and the message still needs the document's page.
    auto session = session_;
    stop();
    if (session) {
      if (s_.notice)
        s_.notice(*session, spoken.error().message);
      else if (auto* p = dynamic_cast<model::PreviewController*>(session->controller().get()))
        p->key_message(spoken.error().message);
    }
    return;
  }
  if (hold) {
    // A voice that reports no words still gets its page shown, a moment late.
    held_ = true;
    show_fallback_ =
        s_.main->schedule_after(std::chrono::milliseconds(200), [this] { show_held(); });
    return;
  }
  notify();
}

void ReadAloud::show(const SpeechSegment& segment) {
  if (auto* p = preview()) p->highlight_reading(segment.start_line);
  if (on_highlight_segment) on_highlight_segment(segment);
}

void ReadAloud::show_held() {
  // The first word, the end of the segment, the timer and notify() all lead here; whichever comes
  // first clears held_ and the others do nothing.
  if (!std::exchange(held_, false)) return;
  if (active_ && index_ < segments_.size()) show(segments_[index_]);
  notify();
}

void ReadAloud::restart() {
  // speak() does not cut off speech already going on, and a stopped segment reports no end that
  // would move index_ forward.
  s_.engine.stop();
  paused_ = false;
  paused_by_interruption_ = false;
  speak_current();
}

void ReadAloud::save_position() {
  if (!session_ || !session_->file_url() || index_ >= segments_.size()) return;
  docfiles::PositionStore::listening().save(static_cast<std::int64_t>(segments_[index_].start_line),
                                            *session_->file_url(), s_.defaults);
}

void ReadAloud::segment_finished() {
  // A segment that ended without reporting a word is shown before index_ moves past it. Observers
  // run in here and may pause or stop, so the state is checked afterwards.
  show_held();
  if (!active_ || paused_ || rebuilding_) return;
  if (needs_rebuild_ && session_) {
    needs_rebuild_ = false;
    const std::uint64_t resume_line = index_ + 1 < segments_.size()
                                          ? segments_[index_ + 1].start_line
                                          : segments_[index_].end_line + 1;
    if (!s_.build) {
      continue_after(script_for(*session_), resume_line);
      return;
    }
    rebuilding_ = true;
    const auto generation = generation_;
    std::weak_ptr<bool> alive = alive_;
    s_.build(script_job(*session_), [this, alive, generation, resume_line](Script script) {
      // stop() clears rebuilding_, and a start through the build service takes a new generation,
      // so a script meant for an earlier reading is not spliced into the present one.
      if (alive.expired() || generation != generation_ || !rebuilding_) return;
      rebuilding_ = false;
      continue_after(std::move(script), resume_line);
    });
    return;
  }
  ++index_;
  if (through_line_ && index_ < segments_.size() && segments_[index_].start_line > *through_line_) {
    stop();
    return;
  }
  speak_current();
}

void ReadAloud::continue_after(Script script, std::uint64_t resume_line) {
  if (!active_) return;
  segments_ = std::move(script);
  if (segments_.empty()) {
    finished();
    return;
  }
  // Compares start lines, unlike start_index(), so a segment that began before the resume line is
  // not spoken twice.
  const auto it = std::find_if(segments_.begin(), segments_.end(),
                               [&](const SpeechSegment& s) { return s.start_line >= resume_line; });
  if (it == segments_.end()) {
    index_ = segments_.size();
    finished();
    return;
  }
  index_ = static_cast<std::size_t>(it - segments_.begin());
  if (through_line_ && segments_[index_].start_line > *through_line_) {
    stop();
    return;
  }
  speak_current();
}

void ReadAloud::word_spoken(const std::string& word) {
  // Comes before the checks because the first word also reveals the held segment when word
  // highlighting is off.
  show_held();
  if (!active_ || paused_ || !session_ || !rules::highlights_words(s_.defaults)) return;
  if (auto* p = preview()) p->highlight_reading_word(word);
  if (on_highlight_word) on_highlight_word(word);
}

void ReadAloud::finished() {
  // Text read to its end leaves no place to resume. The file is looked up before stop() lets go of
  // the session.
  if (session_ && session_->file_url())
    docfiles::PositionStore::listening().clear(*session_->file_url(), s_.defaults);
  stop();
}

void ReadAloud::notify() {
  // Anything else told while the first segment waits shows it first.
  if (held_) {
    // show_held() clears held_ and then calls notify() again, so observers are told once and the
    // nesting ends there.
    show_held();
    return;
  }
  // An observer may add another; the copy runs those present now.
  const auto observers = observers_;
  for (const auto& o : observers) o();
  changed.emit();
}

}  // namespace quarnel::app::readaloud
