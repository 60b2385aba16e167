#pragma once
// What the annotation popover does with keys and clicks: a digit chooses an action while
// the action grid holds the focus, Control and a digit chooses from anywhere in the popover
// with the typed note, Escape leaves. The popover only reports the choice; the window then
// closes it and writes the note.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/note_request.hpp"

namespace quarnel::app::model {

inline constexpr const char* kAnnotationNoteTitle = "Note for the agent (optional)";
inline constexpr const char* kAnnotationHint =
    "Press 1\u20138 to choose, or type a note and press Ctrl+1\u2013Ctrl+8.";

// Exactly one character reading as a number from 1 to 8 gives the action with that number.
std::optional<core_api::NoteAction> action_for_key(std::string_view characters);

// "4 · <rule>": a button's help text, its number and the action's rule.
std::string annotation_help_text(std::size_t number, std::string_view rule);

class AnnotationPopoverModel {
 public:
  using Save = std::function<void(core_api::NoteAction, const std::string& note)>;
  using Cancel = std::function<void()>;
  enum class Focus { none, grid, note };

  AnnotationPopoverModel(NoteRequest request, Save save, Cancel cancel);

  const NoteRequest& request() const { return request_; }
  std::string note;  // as typed; never trimmed
  Focus focus = Focus::none;

  // The popover came on screen: the grid takes the focus so a digit chooses at once.
  void appeared() { focus = Focus::grid; }

  struct KeyPress {
    std::string characters;  // what the key types, without modifiers
    bool control = false;
    bool escape = false;
  };
  // Answers whether the press was handled; an unhandled one goes on to the window.
  bool key(const KeyPress& press);
  // A click on the button at a zero-based position.
  void press(std::size_t index);

 private:
  NoteRequest request_;
  Save save_;
  Cancel cancel_;
};

}  // namespace quarnel::app::model
