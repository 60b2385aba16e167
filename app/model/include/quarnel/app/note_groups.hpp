#pragma once
// The review notes as the notes tab lists them: the action vocabulary, the groups that say
// who acts next, one row's texts, and the tab's own state (the reopen sheet, its follow-up,
// the row menu). Pure values over the controller's notes; nothing here writes or calls the core.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/notes_write_failure.hpp"

namespace quarnel::app::model {

struct NoteActionInfo {
  core_api::NoteAction action;
  const char* title;
  const char* symbol;  // the symbol name; the widgets map it to an icon
};

// The eight actions in their declaration order; position + 1 is an action's number.
const std::array<NoteActionInfo, 8>& note_actions();
const NoteActionInfo& note_action_info(core_api::NoteAction action);

inline constexpr const char* kGroupForYou = "For You";
inline constexpr const char* kGroupWaiting = "Waiting for the Agent";
inline constexpr const char* kGroupProtected = "Protected";
inline constexpr const char* kGroupCantFind = "Can't Find";
inline constexpr const char* kGroupDone = "Done";

struct NoteGroup {
  std::string title;
  std::vector<core_api::Note> notes;
  friend bool operator==(const NoteGroup&, const NoteGroup&) = default;
};

// The non-empty groups in their fixed order; within a group the notes keep their order.
std::vector<NoteGroup> note_groups(const std::vector<core_api::Note>& all);

// Only a leading "repository:" marks a note from the repository's committed notes.
bool is_repository_note_id(std::string_view id);

struct NoteRowText {
  std::string title;
  std::string symbol;
  bool secondary_title = false;  // keep is drawn in the secondary colour, the rest in the accent
  bool repository_badge = false;
  std::string trailing;  // "Repository" with the badge, else the id
  std::string trailing_help;
  std::string quote;
  std::optional<std::string> note;  // none when the note text is empty
  struct Message {
    std::string symbol;
    std::string label;  // "Agent" or "You"
    std::string text;
    friend bool operator==(const Message&, const Message&) = default;
  };
  std::vector<Message> thread;
};
NoteRowText note_row(const core_api::Note& note);

inline constexpr const char* kNotesReadOnly =
    "This location is read-only; notes can't be saved here.";
inline constexpr const char* kNotesRemoteReadOnly =
    "This copy's details can't be read, so notes can't be saved for it. Open it again from its link.";
inline constexpr const char* kNotesEmptyTitle = "No Notes";
inline constexpr const char* kNotesEmptyHint =
    "Select text and press Shift+Ctrl+H, or Alt-click a paragraph, to leave a note for the agent.";
inline constexpr const char* kInstructionPlaceholder = "Instruction for all notes (optional)";
inline constexpr const char* kShareReviewButton = "Share Review\u2026";
inline constexpr const char* kShareReviewHelp =
    "The notes for an agent, or as a message or report for a person";

// The read-only message of the moment.
const char* notes_read_only_message(bool in_remote_mirror, bool has_notes_path);
// The empty state's description.
std::string notes_empty_description(bool read_only, bool in_remote_mirror, bool has_notes_path);

// A note the tab may show and reveal but not accept, reopen or delete.
bool note_locked(const core_api::Note& note, bool notes_read_only,
                 const std::set<std::string>& repository_ids);

enum class NoteMenuCommand { accept, reopen, show, divider, remove };
struct NoteMenuItem {
  NoteMenuCommand command;
  std::string title;
  bool enabled = true;
  bool destructive = false;
  friend bool operator==(const NoteMenuItem&, const NoteMenuItem&) = default;
};
std::vector<NoteMenuItem> note_menu(const core_api::Note& note, bool locked);

// The notes tab's own state: which note's reopen sheet is shown and the one follow-up text
// of the whole tab, which a cancelled sheet keeps for the next.
class NotesTabState {
 public:
  const std::optional<core_api::Note>& reopening() const { return reopening_; }
  std::string follow_up;

  // Honours a reopen request: clears it first, then opens the sheet of the first note with
  // that id; an id no note has opens nothing.
  void take_reopen_request(std::optional<std::string>& request,
                           const std::vector<core_api::Note>& notes);
  void open_reopen(const core_api::Note& note) { reopening_ = note; }
  // The change the confirmed sheet asks for, with the follow-up exactly as typed.
  std::optional<NoteChange> confirm_reopen();
  void cancel_reopen() { reopening_.reset(); }

  // When the instruction is saved: Return always; leaving the field or the footer only
  // when it needs saving (and, for the footer, while notes can be written).
  enum class InstructionMoment { submitted, focus_left, footer_gone };
  static bool should_save_instruction(InstructionMoment moment, bool needs_saving,
                                      bool notes_read_only);

 private:
  std::optional<core_api::Note> reopening_;
};

inline constexpr const char* kReopenPlaceholder = "Follow-up for the agent";
std::string reopen_title(const core_api::Note& note);

}  // namespace quarnel::app::model
