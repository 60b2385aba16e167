#pragma once
// A dictated review note: a leading command word becomes the note's action.

#include <string>
#include <string_view>

#include "quarnel/review/action.hpp"

namespace quarnel::review {

struct SpokenNote {
  std::string note;  // "🎙", a space and the dictated text; "🎙" alone for none
  Action action = Action::Note;
  friend bool operator==(const SpokenNote&, const SpokenNote&) = default;
};

// Never fails: without a command word the whole dictation is a plain note.
SpokenNote spoken_note(std::string_view dictation);

}  // namespace quarnel::review
