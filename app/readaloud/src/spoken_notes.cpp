// Notes made by voice on the passage being read aloud: a dictation or a mark, saved like a
// note made on the page, with the spoken segment's lines and text as its passage.

#include <filesystem>

#include "quarnel/app/document_model.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/read_aloud.hpp"

namespace quarnel::app::readaloud {

namespace {

using Kind = SpokenNoteOutcome::Kind;

// The heading the segment sits under, in the script it came from.
std::optional<std::string> section_of(const Script& segments, const SpeechSegment& segment) {
  auto same = [&](const SpeechSegment& s) {
    return s.kind == segment.kind && s.text == segment.text && s.level == segment.level &&
           s.start_line == segment.start_line && s.end_line == segment.end_line;
  };
  std::size_t at = 0;
  while (at < segments.size() && !same(segments[at])) ++at;
  if (at == segments.size()) return std::nullopt;
  for (std::size_t i = at + 1; i-- > 0;)
    if (segments[i].kind == "heading") return segments[i].text;
  return std::nullopt;
}

}  // namespace

void ReadAloud::add_spoken_note(const std::string& dictation, NoteDone done) {
  // The dictation is read first: one the core cannot read is refused whatever is playing.
  auto spoken = s_.core.spoken_note(dictation);
  if (!spoken) {
    if (done) done({Kind::cannot_save, {}});
    return;
  }
  save_spoken_note(
      spoken->action, std::move(spoken->note),
      [](std::string section) {
        return SpokenNoteOutcome{Kind::added, std::move(section)};
      },
      std::move(done));
}

void ReadAloud::mark(NoteDone done) {
  save_spoken_note(
      core_api::NoteAction::note, {},
      [](std::string) {
        return SpokenNoteOutcome{Kind::marked, {}};
      },
      std::move(done));
}

void ReadAloud::save_spoken_note(core_api::NoteAction action, std::string note,
                                 std::function<SpokenNoteOutcome(std::string section)> outcome,
                                 NoteDone done) {
  auto answer = [&done](SpokenNoteOutcome o) {
    if (done) done(std::move(o));
  };
  if (!active_ || !session_) return answer({Kind::nothing_being_read, {}});
  const auto target = interrupted_segment_ ? interrupted_segment_ : current_segment();
  const auto model = session_->model();
  if (!target || !model) return answer({Kind::nothing_being_read, {}});
  const auto url = session_->file_url();
  std::optional<std::string> document;
  if (url) document = url->path();
  const auto& frozen = model->frozen().peek();
  const std::string text = frozen ? frozen->text : model->text();
  // A quote the core cannot work out leaves the note without one; it is saved all the same.
  auto quote = s_.core.speech_quote(text, document, target->start_line, target->end_line);
  model::NoteRequest request{
      model::random_uuid(), core_api::NoteKind::block, quote ? std::move(*quote) : std::string(),
      target->start_line,   target->end_line,          {}};
  // The section is taken now: the reading may have moved on when the save is done.
  std::string section = section_of(segments_, *target).value_or("");
  if (section.empty() && url) section = std::filesystem::path(url->path()).stem().string();
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<model::DocumentModel> weak = model;
  model->save_note(std::move(request), action, std::move(note),
                   [this, alive, weak, section = std::move(section), outcome = std::move(outcome),
                    done = std::move(done)](bool saved) mutable {
                     if (!saved) {
                       if (auto m = weak.lock()) m->drop_unsaved_note();
                       if (done) done({Kind::cannot_save, {}});
                       return;
                     }
                     if (!alive.expired()) resume_when_free();
                     if (done) done(outcome(std::move(section)));
                   });
}

}  // namespace quarnel::app::readaloud
