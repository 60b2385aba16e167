#pragma once
// The notes tab: the document's review notes grouped by who acts next, each row with its
// menu (accept, reopen with a follow-up, show, delete), the reopen sheet, and the footer with
// the instruction for all notes and "Share Review…". The view owns no note data: it draws
// the controller's notes and hands every change to its owner.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include "quarnel/app/note_groups.hpp"
#include "quarnel/app/signal.hpp"

namespace quarnel::app::model {
class PreviewBehaviour;
class PreviewController;
}  // namespace quarnel::app::model

namespace quarnel::app::gtk {

class NotesSidebarView : public Gtk::Box {
 public:
  struct Hooks {
    std::function<void(model::NoteChange)> change;  // the owner applies it
    std::function<void()> save_instruction;         // the controller's instruction as it stands
    std::function<void()> share;                    // opens the share sheet
    std::function<void()> on_select;                // after the reader picked a note; may be empty
  };
  NotesSidebarView(model::PreviewController& controller, model::PreviewBehaviour& behaviour,
                   Hooks hooks);
  ~NotesSidebarView() override;

  // Rebuilds from the controller's notes; the view also does so when they change.
  void refresh();

  // For tests and the test interface.
  std::vector<std::string> shown_groups() const { return shown_groups_; }
  std::size_t note_rows() const {
    return static_cast<std::size_t>(std::count_if(row_ids_.begin(), row_ids_.end(),
                                                  [](const auto& id) { return !id.empty(); }));
  }
  // How many of the list's rows are made so far.
  std::size_t built_rows() const { return built_; }
  void select_row(const std::string& id);
  std::vector<model::NoteMenuItem> menu_for(const std::string& id) const;
  void choose(const std::string& id, model::NoteMenuCommand command);
  model::NotesTabState& tab() { return tab_; }
  bool reopen_sheet_shown() const { return sheet_ != nullptr; }
  void confirm_reopen(const std::string& follow_up);
  void cancel_reopen();
  Gtk::Entry& instruction_field() { return instruction_; }
  Gtk::Widget& empty_state() { return *empty_; }

 private:
  const core_api::Note* find(const std::string& id) const;
  bool locked(const core_api::Note& note) const;
  Gtk::Widget& make_row(const core_api::Note& note);
  void show_menu(Gtk::Widget& anchor, const std::string& id);
  void take_reopen_request();
  void open_sheet();
  void close_sheet();
  void footer_gone();
  void save_if(model::NotesTabState::InstructionMoment moment);
  bool instruction_needs_saving() const;
  void show_selection();
  // Makes the rows of the list's first `count` entries.
  void build_rows(std::size_t count);

  // Rows are made as the list scrolls towards them: a sidecar may hold tens of thousands
  // of notes, and a row is a dozen widgets.
  static constexpr std::size_t kRowsAtOnce = 200;
  struct ListEntry {
    std::size_t group = 0;
    std::optional<std::size_t> note;  // none for the group's header
  };

  model::PreviewController& c_;
  model::PreviewBehaviour& b_;
  Hooks hooks_;
  model::NotesTabState tab_;
  std::vector<core_api::Note> notes_;
  std::vector<std::string> shown_groups_;
  std::vector<model::NoteGroup> groups_;
  std::vector<ListEntry> entries_;    // every row the list holds or will hold, in order
  std::vector<std::string> row_ids_;  // parallel to entries_; empty for headers
  std::size_t built_ = 0;             // entries whose rows are in the list
  bool syncing_ = false;
  bool footer_shown_ = false;

  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox list_;
  Gtk::Widget* empty_ = nullptr;
  Gtk::Box footer_{Gtk::Orientation::VERTICAL, 6};
  Gtk::Label read_only_;
  Gtk::Entry instruction_;
  Gtk::Button share_;
  Gtk::Label copied_;
  Gtk::Window* sheet_ = nullptr;
  Gtk::TextView* sheet_field_ = nullptr;
  std::vector<runtime::Subscription> observers_;
};

}  // namespace quarnel::app::gtk
