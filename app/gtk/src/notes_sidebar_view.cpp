/*
 * Lists the notes of a document in groups, with a footer for the review instruction and a separate
 * window for reopening a note. When the controller's notes change, refresh() copies them, flattens
 * the groups into `entries_` and `row_ids_`, and build_rows() turns those into widgets batch by
 * batch. A chosen row goes into the shared `selected_note`, and show_selection() brings that value
 * back to the list; `syncing_` stops the list's own signals from starting the round again. The
 * view does not edit notes itself: accepting, reopening and removing leave through
 * `hooks_.change`. An unsaved instruction is offered for saving when it is submitted, when it
 * loses focus and when the footer goes away.
 */
#include "quarnel/app/notes_sidebar_view.hpp"

#include <adwaita.h>
#include <glibmm/main.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>

#include "notes_symbols.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"

namespace quarnel::app::gtk {

namespace {

// Every text of a note is set as plain text: markup, "&" and odd bytes in a note stay text.
Gtk::Label& text_label(Gtk::Box& into, const std::string& text,
                       std::initializer_list<const char*> classes, int lines = 0) {
  // The label is managed, so `into` owns it and the returned reference lasts only as long as the
  // label does. GTK needs valid UTF-8, hence valid_text().
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(valid_text(text));
  label->set_xalign(0);
  label->set_wrap(true);
  label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  // A line limit takes effect only on a label that both wraps and ellipsizes. With 0 the whole
  // text is shown.
  if (lines > 0) {
    label->set_lines(lines);
    label->set_ellipsize(Pango::EllipsizeMode::END);
  }
  for (const char* c : classes) label->add_css_class(c);
  into.append(*label);
  return *label;
}

// Uses attributes rather than markup, so the note's text never has to be escaped.
void set_italic(Gtk::Label& label) {
  Pango::AttrList list;
  auto italic = Pango::Attribute::create_attr_style(Pango::Style::ITALIC);
  list.insert(italic);
  label.set_attributes(list);
}

}  // namespace

NotesSidebarView::NotesSidebarView(model::PreviewController& controller,
                                   model::PreviewBehaviour& behaviour, Hooks hooks)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      c_(controller),
      b_(behaviour),
      hooks_(std::move(hooks)) {
  add_css_class("quarnel-notes-sidebar");
  list_.add_css_class("navigation-sidebar");
  list_.set_selection_mode(Gtk::SelectionMode::SINGLE);
  list_.signal_row_selected().connect([this](Gtk::ListBoxRow* row) {
    // Clicking empty space selects nothing, and the controller keeps its note.
    if (syncing_ || row == nullptr) return;
    // Row positions and `row_ids_` run in parallel, with an empty id for each group heading. Two
    // groups holding a, b and c give {"", a, b, "", c}, so row 2 is b and row 3 is a heading,
    // which is ignored.
    const auto i = static_cast<std::size_t>(row->get_index());
    if (i >= row_ids_.size() || row_ids_[i].empty()) return;
    select_row(row_ids_[i]);
  });
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType) {
        // Other keys return false and go on to the list, which needs them for moving between rows.
        if (keyval != GDK_KEY_Delete && keyval != GDK_KEY_KP_Delete && keyval != GDK_KEY_BackSpace)
          return false;
        b_.delete_selected_note();
        return true;
      },
      false);
  list_.add_controller(keys);
  scroller_.set_child(list_);
  scroller_.set_vexpand(true);
  // Nearing the end of the rows made, the next ones are made.
  scroller_.get_vadjustment()->signal_value_changed().connect([this] {
    const auto adjustment = scroller_.get_vadjustment();
    // Builds more once at most one page is left below the visible part. With a page of 500 and an
    // upper end of 2000, that is from a value of 1000 on: 1000 + 2 * 500 = 2000.
    if (built_ < entries_.size() &&
        adjustment->get_value() + 2 * adjustment->get_page_size() >= adjustment->get_upper())
      build_rows(built_ + kRowsAtOnce);
  });
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  append(scroller_);

  auto* page = adw_status_page_new();
  adw_status_page_set_title(ADW_STATUS_PAGE(page), model::kNotesEmptyTitle);
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), review_icon("note.text"));
  empty_ = Glib::wrap(page);
  empty_->add_css_class("compact");
  empty_->set_vexpand(true);
  append(*empty_);

  footer_.set_margin(10);
  footer_.add_css_class("toolbar");
  read_only_.set_xalign(0);
  read_only_.set_wrap(true);
  read_only_.add_css_class("caption");
  read_only_.add_css_class("dim-label");
  footer_.append(read_only_);
  instruction_.set_placeholder_text(model::kInstructionPlaceholder);
  instruction_.signal_changed().connect([this] {
    // refresh() also sets this text, and without the check it would be written back to the
    // controller as if typed.
    if (!syncing_) c_.set_instruction(instruction_.get_text());
  });
  instruction_.signal_activate().connect(
      [this] { save_if(model::NotesTabState::InstructionMoment::submitted); });
  auto focus = Gtk::EventControllerFocus::create();
  focus->signal_leave().connect(
      [this] { save_if(model::NotesTabState::InstructionMoment::focus_left); });
  instruction_.add_controller(focus);
  footer_.append(instruction_);
  auto* share_label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  auto* share_icon = Gtk::make_managed<Gtk::Image>();
  share_icon->set_from_icon_name(review_icon("square.and.arrow.up"));
  share_label->append(*share_icon);
  share_label->append(*Gtk::make_managed<Gtk::Label>(model::kShareReviewButton));
  share_.set_child(*share_label);
  share_.set_tooltip_text(model::kShareReviewHelp);
  share_.set_halign(Gtk::Align::START);
  share_.add_css_class("flat");
  share_.signal_clicked().connect([this] {
    if (hooks_.share) hooks_.share();
  });
  footer_.append(share_);
  copied_.set_xalign(0);
  copied_.add_css_class("caption");
  copied_.add_css_class("dim-label");
  footer_.append(copied_);
  append(footer_);

  observers_.push_back(c_.notes.subscribe([this] { refresh(); }));
  observers_.push_back(b_.selected_note.subscribe([this] { show_selection(); }));
  observers_.push_back(b_.reopen_note_request.subscribe([this] {
    // A request that arrives while the view is hidden is left in place for the map handler below.
    if (get_mapped()) take_reopen_request();
  }));
  observers_.push_back(c_.copied_message.subscribe([this] {
    const auto& message = c_.copied_message.peek();
    copied_.set_text(message.value_or(""));
    copied_.set_visible(message.has_value());
  }));
  // A request made while the tab was hidden is honoured once the list comes into view.
  signal_map().connect([this] {
    // Unmapping cleared this flag. Unless it is set again, the next footer_gone() would skip its
    // save.
    footer_shown_ = !notes_.empty();
    take_reopen_request();
    // Whether the document lies in a remote copy is known only once it is shown, and an
    // empty list stays empty then: the reason no note can be added is read again here.
    adw_status_page_set_description(
        ADW_STATUS_PAGE(empty_->gobj()),
        model::notes_empty_description(c_.notes_read_only(), c_.in_remote_mirror(),
                                       c_.notes_path().has_value())
            .c_str());
  });
  // Leaving the tab takes the footer away, which is a save point for the instruction.
  signal_unmap().connect([this] { footer_gone(); });
  // The first fill. It touches the list, the empty page and the footer, so it has to come after
  // they are set up.
  refresh();
}

NotesSidebarView::~NotesSidebarView() {
  // The sheet is a window of its own, not a child of this box, so it has to be closed by hand.
  // footer_gone() then gives an unsaved instruction its last chance, unless unmapping has already
  // done so.
  close_sheet();
  footer_gone();
}

// The pointer leads into `notes_` and is good only until refresh() replaces that list. An unknown
// id gives null.
const core_api::Note* NotesSidebarView::find(const std::string& id) const {
  for (const auto& note : notes_)
    if (note.id == id) return &note;
  return nullptr;
}

bool NotesSidebarView::locked(const core_api::Note& note) const {
  return model::note_locked(note, c_.notes_read_only(), c_.repository_note_ids());
}

void NotesSidebarView::refresh() {
  // `notes_` is a copy, so find() and the rows keep working on one consistent set until the next
  // refresh.
  notes_ = c_.notes.peek();
  const bool read_only = c_.notes_read_only();
  const std::string message =
      model::notes_read_only_message(c_.in_remote_mirror(), c_.notes_path().has_value());

  // Emptying and refilling the list can emit selection signals, which must not be taken for
  // clicks.
  syncing_ = true;
  while (auto* child = list_.get_first_child()) list_.remove(*child);
  built_ = 0;
  entries_.clear();
  row_ids_.clear();
  shown_groups_.clear();
  groups_ = model::note_groups(notes_);
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    shown_groups_.push_back(groups_[g].title);
    // Entries hold indexes into `groups_`, so they must be rebuilt whenever the groups are. Each
    // one gets a matching push to `row_ids_`, the heading's being an empty id; this keeps both
    // lists in step with the rows.
    entries_.push_back({g, std::nullopt});
    row_ids_.emplace_back();
    for (std::size_t n = 0; n < groups_[g].notes.size(); ++n) {
      entries_.push_back({g, n});
      row_ids_.push_back(groups_[g].notes[n].id);
    }
  }
  build_rows(kRowsAtOnce);
  syncing_ = false;
  // The rebuild has wiped the list's selection, while `selected_note` still holds it.
  show_selection();

  const bool empty = notes_.empty();
  adw_status_page_set_description(
      ADW_STATUS_PAGE(empty_->gobj()),
      model::notes_empty_description(read_only, c_.in_remote_mirror(), c_.notes_path().has_value())
          .c_str());
  empty_->set_visible(empty);
  scroller_.set_visible(!empty);

  // This must run before the flag is overwritten: when the last note goes, the footer goes with
  // it, and an unsaved instruction is saved now.
  if (footer_shown_ && empty) footer_gone();
  footer_shown_ = !empty;
  footer_.set_visible(!empty);
  read_only_.set_text(message);
  read_only_.set_visible(read_only);
  instruction_.set_sensitive(!read_only);
  // Text that already matches is left alone, so a refresh while the user types does not replace it
  // and disturb the cursor.
  if (std::string(instruction_.get_text()) != c_.instruction()) {
    syncing_ = true;
    instruction_.set_text(c_.instruction());
    syncing_ = false;
  }
}

// `count` is the total to reach, not the number to add. It is capped at the number of entries, and
// a total already reached builds nothing.
void NotesSidebarView::build_rows(std::size_t count) {
  // refresh() calls this with the flag already set, the scroll handler with it clear. Restoring
  // the old value keeps the guard of an outer caller in force.
  const bool was_syncing = syncing_;
  syncing_ = true;
  for (; built_ < std::min(count, entries_.size()); ++built_) {
    const ListEntry& entry = entries_[built_];
    const model::NoteGroup& group = groups_[entry.group];
    if (entry.note) {
      list_.append(make_row(group.notes[*entry.note]));
      continue;
    }
    auto* header = Gtk::make_managed<Gtk::Label>(group.title);
    header->set_xalign(0);
    header->add_css_class("heading");
    header->set_margin_top(6);
    list_.append(*header);
    // The list box wraps the label in a row by itself. Rows are only ever appended in entry order,
    // so the new one sits at index `built_`.
    auto* header_row = list_.get_row_at_index(static_cast<int>(built_));
    header_row->set_selectable(false);
    header_row->set_activatable(false);
  }
  syncing_ = was_syncing;
}

// Returns a managed box that no one owns until the caller adds it to the list.
Gtk::Widget& NotesSidebarView::make_row(const core_api::Note& note) {
  const auto text = model::note_row(note);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  box->set_margin_top(3);
  box->set_margin_bottom(3);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(review_icon(text.symbol));
  header->append(*icon);
  auto& title = text_label(*header, text.title, {"caption", "heading"});
  title.set_hexpand(true);
  title.add_css_class(text.secondary_title ? "dim-label" : "accent");
  if (text.repository_badge) {
    auto* lock = Gtk::make_managed<Gtk::Image>();
    lock->set_from_icon_name(review_icon("lock"));
    lock->add_css_class("dim-label");
    header->append(*lock);
  }
  auto& trailing = text_label(*header, text.trailing, {"caption", "dim-label"});
  // text_label() turns wrapping on, which is undone here so that the text stays on one line.
  // Cutting it in the middle keeps both its start and its end readable.
  trailing.set_wrap(false);
  trailing.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  trailing.set_max_width_chars(14);
  if (!text.trailing_help.empty()) header->set_tooltip_text(text.trailing_help);
  box->append(*header);
  set_italic(text_label(*box, text.quote, {}, 2));
  if (text.note) text_label(*box, *text.note, {});
  for (const auto& message : text.thread) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* who = Gtk::make_managed<Gtk::Image>();
    who->set_from_icon_name(review_icon(message.symbol));
    who->set_valign(Gtk::Align::START);
    who->add_css_class("dim-label");
    // Only the icon tells who wrote the message, so it needs a label for screen readers.
    set_accessible(who->gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL, message.label);
    line->append(*who);
    text_label(*line, message.text, {"caption"});
    box->append(*line);
  }
  auto menu = Gtk::GestureClick::create();
  menu->set_button(3);
  // The handler keeps a copy of the id, because `note` refers into `groups_`, which the next
  // refresh replaces.
  const std::string id = note.id;
  menu->signal_pressed().connect([this, box, id](int, double, double) { show_menu(*box, id); });
  box->add_controller(menu);
  return *box;
}

void NotesSidebarView::select_row(const std::string& id) {
  // An id that is no longer in the list changes neither the selection nor the page.
  if (!find(id)) return;
  b_.selected_note.set(id);
  c_.call_page(page_bridge::PageCall(page_bridge::PageMethod::reveal_note,
                                     {{"id", page_bridge::PageValue(id)}}));
  if (hooks_.on_select) hooks_.on_select();
}

void NotesSidebarView::show_selection() {
  // Starts from no selection, so an id that matches no row leaves the list unselected.
  const auto& selected = b_.selected_note.peek();
  syncing_ = true;
  list_.unselect_all();
  if (selected) {
    for (std::size_t i = 0; i < row_ids_.size(); ++i) {
      if (row_ids_[i] != *selected) continue;
      // The selected note may lie beyond the rows made so far. With 100 rows built and the note at
      // index 130, rows are built up to 130 + kRowsAtOnce or the end of the list; otherwise there
      // would be no row to select.
      if (i >= built_) build_rows(i + kRowsAtOnce);
      list_.select_row(*list_.get_row_at_index(static_cast<int>(i)));
    }
  }
  syncing_ = false;
}

// An unknown id gives an empty menu. Whether the note is locked is worked out each time the menu
// is asked for.
std::vector<model::NoteMenuItem> NotesSidebarView::menu_for(const std::string& id) const {
  const core_api::Note* note = find(id);
  return note ? model::note_menu(*note, locked(*note)) : std::vector<model::NoteMenuItem>{};
}

void NotesSidebarView::choose(const std::string& id, model::NoteMenuCommand command) {
  const core_api::Note* note = find(id);
  if (!note) return;
  // Disabled items do nothing, also when reached without the menu.
  if (command != model::NoteMenuCommand::show && locked(*note)) return;
  switch (command) {
    case model::NoteMenuCommand::accept:
      // The row is not altered here; it changes when the controller's notes do and refresh() runs.
      if (hooks_.change) hooks_.change({model::NoteChange::Kind::accept, id, {}});
      break;
    case model::NoteMenuCommand::reopen:
      // open_sheet() takes the note from `tab_`, so the note has to be put there first.
      tab_.open_reopen(*note);
      open_sheet();
      break;
    case model::NoteMenuCommand::show:
      // Does what select_row() does, except that `on_select` is not called.
      b_.selected_note.set(id);
      c_.call_page(page_bridge::PageCall(page_bridge::PageMethod::reveal_note,
                                         {{"id", page_bridge::PageValue(id)}}));
      break;
    case model::NoteMenuCommand::remove:
      if (hooks_.change) hooks_.change({model::NoteChange::Kind::remove, id, {}});
      break;
    case model::NoteMenuCommand::divider:
      break;
  }
}

void NotesSidebarView::show_menu(Gtk::Widget& anchor, const std::string& id) {
  auto* popover = Gtk::make_managed<Gtk::Popover>();
  auto* items = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  for (const auto& item : menu_for(id)) {
    if (item.command == model::NoteMenuCommand::divider) {
      items->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
      continue;
    }
    auto* button = Gtk::make_managed<Gtk::Button>(item.title);
    button->add_css_class("flat");
    if (item.destructive) button->add_css_class("destructive-action");
    button->set_sensitive(item.enabled);
    button->signal_clicked().connect([this, popover, id, command = item.command] {
      // The popover goes first, because the reopen command puts up a modal window.
      popover->popdown();
      choose(id, command);
    });
    items->append(*button);
  }
  popover->set_child(*items);
  // A popover parented by hand must also be unparented by hand. That waits for the main loop to be
  // idle, since it can destroy the popover while its own "closed" signal is still being handled.
  popover->set_parent(anchor);
  popover->signal_closed().connect(
      [popover] { Glib::signal_idle().connect_once([popover] { popover->unparent(); }); });
  popover->popup();
}

void NotesSidebarView::take_reopen_request() {
  auto request = b_.reopen_note_request.peek();
  if (!request) return;
  tab_.take_reopen_request(request, c_.notes.peek());
  // Clearing the request keeps it from being taken again at the next map. The change may call this
  // method once more, which then returns at the empty check.
  b_.reopen_note_request.set(std::nullopt);
  // No window opens unless `tab_` now holds a note to reopen.
  if (tab_.reopening()) open_sheet();
}

void NotesSidebarView::open_sheet() {
  // At most one sheet exists at a time; an earlier one is closed before the new one is built.
  close_sheet();
  const auto& note = tab_.reopening();
  if (!note) return;
  // A top-level window has no parent to own it, so close_sheet() deletes it. The managed widgets
  // inside go with it.
  auto* sheet = new Gtk::Window();
  sheet_ = sheet;
  sheet->set_modal(true);
  sheet->set_resizable(false);
  sheet->set_title(model::reopen_title(*note));
  // The root is not a window while the view is outside one; the sheet then opens without a parent.
  if (auto* root = dynamic_cast<Gtk::Window*>(get_root())) sheet->set_transient_for(*root);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
  box->set_margin(20);
  box->set_size_request(380, -1);
  text_label(*box, model::reopen_title(*note), {"heading"});
  auto& quote = text_label(*box, note->quote, {"dim-label"}, 3);
  set_italic(quote);
  auto* field = Gtk::make_managed<Gtk::TextView>();
  sheet_field_ = field;
  field->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
  field->get_buffer()->set_text(tab_.follow_up);
  set_accessible(field->gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL,
                 std::string(model::kReopenPlaceholder));
  field->set_tooltip_text(model::kReopenPlaceholder);
  // Each edit goes straight into `tab_`, where the Reopen button reads it. Connecting after the
  // first set_text() keeps that fill from counting as an edit.
  field->get_buffer()->signal_changed().connect(
      [this, field] { tab_.follow_up = field->get_buffer()->get_text(); });
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_child(*field);
  scroll->set_has_frame(true);
  // The field grows with its text from 44 to 110 pixels of content height, then scrolls.
  scroll->set_min_content_height(2 * 22);
  scroll->set_max_content_height(5 * 22);
  scroll->set_propagate_natural_height(true);
  box->append(*scroll);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  buttons->set_halign(Gtk::Align::END);
  auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
  auto* reopen = Gtk::make_managed<Gtk::Button>("Reopen");
  reopen->add_css_class("suggested-action");
  cancel->signal_clicked().connect([this] { cancel_reopen(); });
  reopen->signal_clicked().connect([this] { confirm_reopen(tab_.follow_up); });
  buttons->append(*cancel);
  buttons->append(*reopen);
  box->append(*buttons);
  sheet->set_child(*box);
  sheet->set_default_widget(*reopen);
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType) {
        if (keyval != GDK_KEY_Escape) return false;
        // Cancelling deletes the window this key handler belongs to, so it is put off until the
        // handler has returned.
        Glib::signal_idle().connect_once([this] { cancel_reopen(); });
        return true;
      },
      false);
  sheet->add_controller(keys);
  sheet->signal_close_request().connect(
      [this] {
        Glib::signal_idle().connect_once([this] { cancel_reopen(); });
        // Returning true stops GTK's own closing; the idle call closes and deletes the window
        // instead, and resets `tab_` as well.
        return true;
      },
      false);
  sheet->present();
}

void NotesSidebarView::close_sheet() {
  if (!sheet_) return;
  // The member is cleared before the window is hidden, so a call that comes back here in the
  // meantime finds nothing to close or delete twice.
  auto* sheet = std::exchange(sheet_, nullptr);
  sheet_field_ = nullptr;
  sheet->hide();
  delete sheet;
}

void NotesSidebarView::confirm_reopen(const std::string& follow_up) {
  tab_.follow_up = follow_up;
  // The change is taken out of `tab_` first and handed on last, when the sheet is already gone. If
  // `tab_` yields no change, the sheet still closes and the hook is not called.
  auto change = tab_.confirm_reopen();
  close_sheet();
  if (change && hooks_.change) hooks_.change(std::move(*change));
}

void NotesSidebarView::cancel_reopen() {
  tab_.cancel_reopen();
  close_sheet();
}

// Text already on its way to being saved does not count as unsaved. With "a" saved and "ab" in
// flight, "ab" needs no save, but typing on to "abc" does.
bool NotesSidebarView::instruction_needs_saving() const {
  const auto& flight = c_.instruction_in_flight();
  return c_.instruction() != c_.saved_instruction() && !(flight && *flight == c_.instruction());
}

// The three save points meet here. The moment, the unsaved state and the read-only state together
// decide, and without a hook nothing happens.
void NotesSidebarView::save_if(model::NotesTabState::InstructionMoment moment) {
  if (model::NotesTabState::should_save_instruction(moment, instruction_needs_saving(),
                                                    c_.notes_read_only()) &&
      hooks_.save_instruction)
    hooks_.save_instruction();
}

// Clearing the flag makes a second call do nothing, so unmapping followed by destruction asks for
// a save once at most.
void NotesSidebarView::footer_gone() {
  if (footer_shown_) save_if(model::NotesTabState::InstructionMoment::footer_gone);
  footer_shown_ = false;
}

}  // namespace quarnel::app::gtk
