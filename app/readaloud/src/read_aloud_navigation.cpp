// Pausing, stepping by paragraph and section, the speed, interruptions and the sessions
// shown in windows. Every way of continuing speaks the current segment again from its
// beginning: the engine's own resume is never used.

#include <algorithm>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/position_store.hpp"
#include "quarnel/app/read_aloud.hpp"
#include "quarnel/app/read_aloud_settings.hpp"

namespace quarnel::app::readaloud {

// Saves the place, so a reading left paused is remembered. Clearing paused_by_interruption_ makes
// this the listener's own pause, which resume_when_free() will not undo.
void ReadAloud::pause() {
  if (!active_ || paused_) return;
  paused_ = true;
  paused_by_interruption_ = false;
  s_.engine.pause();
  save_position();
  notify();
}

// The paused_ check matters: without it, a resume during speech would throw the segment back to
// its beginning.
void ReadAloud::resume() {
  if (active_ && paused_) restart();
}

void ReadAloud::toggle_pause() {
  if (!paused_)
    pause();
  else if (active_)
    restart();
}

void ReadAloud::route_lost() { pause(); }

// Moves n segments, back when n is negative, and also ends a pause. The sum is signed, so index 1
// with n = -3 clamps to 0 instead of wrapping; on the last segment, n = 1 speaks it again.
void ReadAloud::skip(std::int64_t n) {
  // With no segments last would be -1, and std::clamp needs its lower bound not to exceed the
  // upper.
  if (!active_ || segments_.empty()) return;
  const auto last = static_cast<std::int64_t>(segments_.size()) - 1;
  index_ = static_cast<std::size_t>(
      std::clamp(static_cast<std::int64_t>(index_) + n, std::int64_t{0}, last));
  restart();
}

// Goes back only in the first two seconds of a segment: 1.9 s in steps back, 2.0 s in repeats the
// current one. The clock runs on during a pause.
void ReadAloud::previous_paragraph() {
  if (!active_) return;
  const auto since = s_.clock.now() - segment_started_;
  if (since < runtime::seconds(2.0) && index_ > 0) --index_;
  restart();
}

// Only the side of 1 that direction lies on counts, not its size. Backwards, each earlier heading
// overwrites target, so the nearest one wins; forwards, the first match ends the loop. The
// comparisons are strict, so a heading never finds itself.
void ReadAloud::skip_section(std::int64_t direction) {
  if (!active_) return;
  std::optional<std::size_t> target;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].kind != "heading") continue;
    if (direction < 1 && i < index_) target = i;
    if (direction >= 1 && i > index_) {
      target = i;
      break;
    }
  }
  // Leaving before restart() keeps a paused reading paused when there is no heading that way.
  if (!target) return;
  index_ = *target;
  restart();
}

void ReadAloud::set_rate(double value) {
  const double r = rules::normalized(value);
  // The comparison follows the rounding, so asking for 2.04 at 2.0 neither stores nor restarts
  // anything.
  if (r == rate_) return;
  rate_ = r;
  s_.defaults.set_number(settings::defaults::key::read_aloud_rate, r);
  // A new speed reaches speech through a restart of the segment; while paused, it waits for the
  // next one.
  if (active_ && !paused_)
    restart();
  else
    notify();
}

void ReadAloud::interruption_began() {
  if (!active_) return;
  interrupted_ = true;
  // Must be read before paused_ is set below, or the end of the interruption could not tell that
  // speech was going on.
  playing_before_interruption_ = !paused_;
  resume_after_interruption_ = false;
  // A spoken note saved during the interruption takes this segment as its passage.
  interrupted_segment_ = current_segment();
  if (!paused_) {
    paused_ = true;
    s_.engine.pause();
    save_position();
    notify();
  }
}

void ReadAloud::interruption_ended(bool should_resume) {
  if (!interrupted_) return;
  // Worked out before the flags it depends on are reset.
  const bool resume_now =
      playing_before_interruption_ && (should_resume || resume_after_interruption_);
  interrupted_ = false;
  resume_after_interruption_ = false;
  interrupted_segment_.reset();
  if (resume_now) {
    // The listener may have resumed or stopped meanwhile; then there is nothing to restart.
    if (active_ && paused_) restart();
  } else {
    // Leaves the pause for resume_when_free() to end.
    paused_by_interruption_ = playing_before_interruption_ && active_;
  }
}

void ReadAloud::resume_when_free() {
  // During an interruption the wish is only noted; interruption_ended() acts on it.
  if (interrupted_) {
    if (playing_before_interruption_) resume_after_interruption_ = true;
    return;
  }
  if (paused_by_interruption_ && active_ && paused_) restart();
}

// --- sessions shown in windows ---

void ReadAloud::page_shows(const std::shared_ptr<model::DocumentSession>& session) {
  // Entries are weak and keyed by address, so a session that died without page_left() is dropped
  // here.
  std::erase_if(on_screen_, [](const auto& entry) { return entry.second.expired(); });
  on_screen_[session.get()] = session;
  // A page that comes on screen while its document is being read (a window that took over a
  // reading from the background) shows the passage at once, not from the next one.
  if (active_ && session_ == session && !held_ && index_ < segments_.size())
    show(segments_[index_]);
}

void ReadAloud::page_left(const model::DocumentSession& session) { on_screen_.erase(&session); }

namespace {
// Compares path keys, so "/notes/./other.md" matches "/notes/other.md". A session without a file
// matches nothing.
bool same_file(const model::DocumentSession& session, const files::Url& file) {
  return session.file_url() && docfiles::PositionStore::path_key(*session.file_url()) ==
                                   docfiles::PositionStore::path_key(file);
}
}  // namespace

std::shared_ptr<model::DocumentSession> ReadAloud::shown_session(const files::Url& file) const {
  for (const auto& [id, weak] : on_screen_)
    if (auto s = weak.lock(); s && same_file(*s, file)) return s;
  return nullptr;
}

// Hands a reading opened just for listening to a window. Clearing close_when_done_ leaves the
// session open when reading ends, and makes a second call return null.
std::shared_ptr<model::DocumentSession> ReadAloud::adopt(const files::Url& file) {
  if (!active_ || !close_when_done_ || !session_ || !same_file(*session_, file)) return nullptr;
  close_when_done_ = false;
  return session_;
}

}  // namespace quarnel::app::readaloud
