/*
 * Shows a model's recent folders, favorites and documents in a window, and hands the user's
 * typing, selection and button presses back to that model. build() makes the fixed widgets once;
 * show() then copies the model's state into them, on request and when the model reports a change.
 * List rows are made when first needed and then hidden or shown, so typing in the filter does not
 * rebuild them. syncing_ is set while code rather than the user changes a widget, and the change
 * handlers then leave the model alone. Closing only notifies the model and the owner; the window
 * is destroyed with its StartWindow.
 */
#include "quarnel/app/start_window.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <glibmm/wrap.h>
#include <gtkmm/widget.h>
#include <nlohmann/json.hpp>

#include "surface_bounds.hpp"

namespace quarnel::app::gtk {

namespace {

using Row = shell::StartWindowModel::Row;

// The model names symbols; the icon theme has its own names for them.
const char* icon_named(const std::string& symbol) {
  if (symbol == "folder") return "folder-symbolic";
  if (symbol == "doc.text") return "text-x-generic-symbolic";
  if (symbol == "globe") return "web-browser-symbolic";
  if (symbol == "arrow.down.circle") return "folder-download-symbolic";
  if (symbol == "arrow.triangle.branch") return "network-workgroup-symbolic";
  // Also catches every symbol not named above, so a row is never left without an icon.
  return "text-x-generic-symbolic";
}

// The view inside one list row: an icon beside the name and, below it, the detail. It is built
// from the row once and does not follow later changes.
GtkWidget* row_view(const Row& row) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_widget_set_margin_top(box, 4);
  gtk_widget_set_margin_bottom(box, 4);
  GtkWidget* icon = gtk_image_new_from_icon_name(icon_named(row.icon));
  gtk_widget_set_size_request(icon, 18, -1);
  gtk_widget_add_css_class(icon, "dim-label");
  gtk_box_append(GTK_BOX(box), icon);
  GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
  GtkWidget* name = gtk_label_new(row.name.c_str());
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
  // A missing item with the detail "~/src/app" reads "~/src/app — not found". The accessible label
  // uses the same text, so the state is spoken as well as shown.
  const std::string shown = row.exists ? row.detail : row.detail + " \u2014 not found";
  GtkWidget* detail = gtk_label_new(shown.c_str());
  gtk_label_set_xalign(GTK_LABEL(detail), 0);
  // Cut in the middle, so both ends of a long path stay readable; the name above loses its end
  // instead.
  gtk_label_set_ellipsize(GTK_LABEL(detail), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_single_line_mode(GTK_LABEL(detail), TRUE);
  gtk_widget_add_css_class(detail, "caption");
  gtk_widget_add_css_class(detail, "dim-label");
  gtk_box_append(GTK_BOX(lines), name);
  gtk_box_append(GTK_BOX(lines), detail);
  gtk_box_append(GTK_BOX(box), lines);
  gtk_accessible_update_property(GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 (row.name + ", " + shown).c_str(), -1);
  // Fading would work against high contrast, where the "not found" text has to do alone. The
  // setting is read when the row is built.
  if (!row.exists && !adw_style_manager_get_high_contrast(adw_style_manager_get_default()))
    gtk_widget_set_opacity(box, 0.55);
  return box;
}

}  // namespace

StartWindow::StartWindow(GtkApplication* app, std::unique_ptr<shell::StartWindowModel> model,
                         std::function<void()> closed)
    : model_(std::move(model)), closed_(std::move(closed)) {
  window_ = GTK_WINDOW(adw_application_window_new(app));
  // A reference of our own keeps window_ a valid pointer until the destructor, even if GTK lets go
  // of the window earlier.
  g_object_ref(window_);
  gtk_window_set_title(window_, "Quarnel Studio");
  gtk_window_set_resizable(window_, FALSE);
  build();
  // The callback holds only a weak pointer to the flag. If it is called after this object is gone,
  // the lock fails or the flag is false, and `this` is not touched.
  std::weak_ptr<bool> alive = alive_;
  model_->changed = [this, alive] {
    // Changes reported while syncing_ is set come from our own updates; answering them with show()
    // would re-enter it halfway through.
    if (auto live = alive.lock(); live && *live && !syncing_) show();
  };
}

StartWindow::~StartWindow() {
  *alive_ = false;
  // The model may report nothing more from here on, since the widgets are about to go.
  model_->changed = {};
  // Covers the handlers on the window itself, here close-request; those on its children are
  // connected to the children.
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_window_destroy(window_);
  // Gives back the constructor's reference, last because the destroy call still needs the pointer.
  g_object_unref(window_);
}

// Runs once, from the constructor. It leaves the rows, the problem text and several labels empty
// for show() to fill. The signal handlers get `this` as plain data, so they depend on the widgets
// going away with this object.
void StartWindow::build() {
  GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* header = adw_header_bar_new();
  gtk_box_append(GTK_BOX(root), header);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  for (auto side : {&gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom,
                    &gtk_widget_set_margin_start, &gtk_widget_set_margin_end})
    side(column, 20);
  // The window can't be resized, so this minimum in effect sets its size.
  gtk_widget_set_size_request(column, 560, 520);
  gtk_box_append(GTK_BOX(root), column);

  filter_ = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(filter_),
                                 "Filter recent folders, favorites and documents");
  gtk_accessible_update_property(GTK_ACCESSIBLE(filter_), GTK_ACCESSIBLE_PROPERTY_LABEL, "Filter",
                                 -1);
  gtk_box_append(GTK_BOX(column), filter_);
  g_signal_connect_swapped(filter_, "changed", G_CALLBACK(+[](gpointer self) {
                             auto* w = static_cast<StartWindow*>(self);
                             // "changed" also fires when show() writes the model's own text into
                             // the field; passing that back would be a loop.
                             if (w->syncing_) return;
                             w->model_->set_filter(gtk_editable_get_text(GTK_EDITABLE(w->filter_)));
                           }),
                           this);
  // An entry does not press the window's default button unless told to, so Enter in the field is
  // connected to the same action here.
  g_signal_connect_swapped(
      filter_, "activate",
      G_CALLBACK(+[](gpointer self) { static_cast<StartWindow*>(self)->model_->primary(); }), this);
  // Up and Down in the field move the list's selection.
  GtkEventController* arrows = gtk_event_controller_key_new();
  // Capture lets this see the key before the text widget inside the entry does.
  gtk_event_controller_set_propagation_phase(arrows, GTK_PHASE_CAPTURE);
  g_signal_connect(arrows, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType mods,
                                  gpointer self) -> gboolean {
                     // With Control, Alt or Shift held, the arrows keep their usual meaning in the
                     // entry. Caps Lock is not among the tested bits, so it makes no difference.
                     if (mods & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK)) return FALSE;
                     auto* w = static_cast<StartWindow*>(self);
                     if (key == GDK_KEY_Down)
                       w->model_->move_selection(1);
                     else if (key == GDK_KEY_Up)
                       w->model_->move_selection(-1);
                     else
                       return FALSE;
                     return TRUE;
                   }),
                   this);
  gtk_widget_add_controller(filter_, arrows);

  // Two pages, "empty" and "list"; show_rows() picks one by these names.
  stack_ = gtk_stack_new();
  gtk_widget_set_vexpand(stack_, TRUE);
  GtkWidget* empty = adw_status_page_new();
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(empty), "folder-symbolic");
  adw_status_page_set_title(ADW_STATUS_PAGE(empty), "Nothing yet");
  adw_status_page_set_description(ADW_STATUS_PAGE(empty),
                                  "Open a folder or a file to see it here next time.");
  gtk_stack_add_named(GTK_STACK(stack_), empty, "empty");
  GtkWidget* listing = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  GtkWidget* scroller = gtk_scrolled_window_new();
  // No sideways scrolling: long rows are held to the list's width, which is what makes their
  // labels shorten.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(scroller, TRUE);
  list_ = gtk_list_box_new();
  // One click selects and a double click or Enter opens; otherwise selecting a row would open it
  // at once.
  gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list_), FALSE);
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_), GTK_SELECTION_SINGLE);
  gtk_widget_add_css_class(list_, "navigation-sidebar");
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list_);
  gtk_box_append(GTK_BOX(listing), scroller);
  toggle_documents_ = gtk_button_new_with_label("");
  gtk_widget_add_css_class(toggle_documents_, "flat");
  gtk_widget_set_halign(toggle_documents_, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(listing), toggle_documents_);
  gtk_stack_add_named(GTK_STACK(stack_), listing, "list");
  gtk_box_append(GTK_BOX(column), stack_);
  g_signal_connect_swapped(toggle_documents_, "clicked", G_CALLBACK(+[](gpointer self) {
                             auto* w = static_cast<StartWindow*>(self);
                             // A plain field that reports no change, so show() is called by hand.
                             w->model_->shows_documents = !w->model_->shows_documents;
                             w->show();
                           }),
                           this);
  g_signal_connect(
      list_, "row-selected", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer self) {
        auto* w = static_cast<StartWindow*>(self);
        // A null row means the list's selection was cleared; the model then keeps the one it has.
        if (w->syncing_ || !row) return;
        // The widget's name carries the row's id, set in show_rows().
        const char* id = gtk_widget_get_name(GTK_WIDGET(row));
        // Keeps the model's change report from running show() inside the list's own signal. The
        // selection is already right on screen, so only the primary button's title needs
        // refreshing afterwards.
        w->syncing_ = true;
        w->model_->set_selection(std::string(id ? id : ""));
        w->syncing_ = false;
        gtk_button_set_label(GTK_BUTTON(w->primary_), w->model_->primary_title().c_str());
      }),
      this);
  g_signal_connect(list_, "row-activated",
                   G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer self) {
                     auto* w = static_cast<StartWindow*>(self);
                     const std::string id = gtk_widget_get_name(GTK_WIDGET(row));
                     // Looks the id up in the model's current rows, so a list row that no longer
                     // matches one opens nothing. It returns right after open() and doesn't
                     // continue through the rows.
                     for (const auto& r : w->model_->rows())
                       if (r.id == id) return w->model_->open(r);
                   }),
                   this);

  problem_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(problem_), gtk_image_new_from_icon_name("dialog-warning-symbolic"));
  problem_label_ = gtk_label_new("");
  gtk_label_set_wrap(GTK_LABEL(problem_label_), TRUE);
  gtk_label_set_xalign(GTK_LABEL(problem_label_), 0);
  gtk_box_append(GTK_BOX(problem_), problem_label_);
  gtk_widget_add_css_class(problem_, "dim-label");
  gtk_box_append(GTK_BOX(column), problem_);

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
  welcome_ = gtk_button_new_with_label("Welcome Guide");
  gtk_widget_add_css_class(welcome_, "flat");
  gtk_widget_add_css_class(welcome_, "link");
  g_signal_connect_swapped(welcome_, "clicked", G_CALLBACK(+[](gpointer self) {
                             static_cast<StartWindow*>(self)->model_->run(
                                 &shell::StartWindowModel::Actions::open_welcome);
                           }),
                           this);
  gtk_box_append(GTK_BOX(buttons), welcome_);
  GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_hexpand(space, TRUE);
  gtk_box_append(GTK_BOX(buttons), space);
  GtkWidget* open_file = gtk_button_new_with_label("Open File\u2026");
  g_signal_connect_swapped(open_file, "clicked", G_CALLBACK(+[](gpointer self) {
                             static_cast<StartWindow*>(self)->model_->run(
                                 &shell::StartWindowModel::Actions::open_file_panel);
                           }),
                           this);
  gtk_box_append(GTK_BOX(buttons), open_file);
  GtkWidget* open_clipboard = gtk_button_new_with_label("Open from Clipboard");
  g_signal_connect_swapped(open_clipboard, "clicked", G_CALLBACK(+[](gpointer self) {
                             static_cast<StartWindow*>(self)->model_->run(
                                 &shell::StartWindowModel::Actions::open_clipboard);
                           }),
                           this);
  gtk_box_append(GTK_BOX(buttons), open_clipboard);
  primary_ = gtk_button_new_with_label("");
  gtk_widget_add_css_class(primary_, "suggested-action");
  g_signal_connect_swapped(
      primary_, "clicked",
      G_CALLBACK(+[](gpointer self) { static_cast<StartWindow*>(self)->model_->primary(); }), this);
  gtk_box_append(GTK_BOX(buttons), primary_);
  gtk_box_append(GTK_BOX(column), buttons);
  gtk_window_set_default_widget(window_, primary_);

  at_launch_ = gtk_check_button_new_with_label("Show this window when Quarnel Studio starts");
  g_signal_connect_swapped(
      at_launch_, "toggled", G_CALLBACK(+[](gpointer self) {
        auto* w = static_cast<StartWindow*>(self);
        // show() sets the box too, and that must not be saved as the user's choice.
        if (w->syncing_) return;
        w->model_->set_show_at_launch(gtk_check_button_get_active(GTK_CHECK_BUTTON(w->at_launch_)));
      }),
      this);
  gtk_box_append(GTK_BOX(column), at_launch_);
  adw_application_window_set_content(ADW_APPLICATION_WINDOW(window_), root);

  // Escape closes; Control+Delete forgets the selected folder unless the field holds text
  // and has the focus, when the key edits the text.
  GtkEventController* keys = gtk_event_controller_key_new();
  // Capture on the window sees these keys before the focused widget, so Escape and Control+Delete
  // work from the field and the list alike.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(
      keys, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType mods,
                     gpointer self) -> gboolean {
        auto* w = static_cast<StartWindow*>(self);
        // Compared as a whole below: Control alone matches, while Control with Shift or Alt does
        // not.
        const auto held = mods & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK);
        if (key == GDK_KEY_Escape && !held) {
          w->close();
          return TRUE;
        }
        if ((key == GDK_KEY_Delete || key == GDK_KEY_BackSpace) && held == GDK_CONTROL_MASK) {
          // A GtkEntry passes its focus on to the text widget inside it, so that first child is
          // asked as well as the entry.
          const bool editing = gtk_widget_has_focus(w->filter_) ||
                               gtk_widget_is_focus(w->filter_) ||
                               gtk_widget_has_focus(gtk_widget_get_first_child(w->filter_));
          // FALSE lets the key travel on to the entry, which deletes a word. In an empty field
          // there is nothing to delete, so the key acts on the list's selection instead.
          if (editing && !w->model_->filter().empty()) return FALSE;
          w->model_->remove_selection();
          return TRUE;
        }
        return FALSE;
      }),
      this);
  gtk_widget_add_controller(GTK_WIDGET(window_), keys);

  // Reached from the title bar, from Escape and from close(), so all of them notify the model
  // first and then the owner.
  g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                     auto* w = static_cast<StartWindow*>(self);
                     w->model_->closed();
                     if (w->closed_) w->closed_();
                     return TRUE;  // the owner destroys the window with this object
                   }),
                   this);
}

// Reloads before showing, so a window opened again lists what is recent now. The focus goes to the
// field last, so the user can type a filter at once.
void StartWindow::present() {
  model_->reload();
  show();
  gtk_window_present(window_);
  gtk_widget_grab_focus(filter_);
}

void StartWindow::close() { gtk_window_close(window_); }

void StartWindow::set_filter(const std::string& text) {
  // The entry's own change handler filters the rows.
  if (filter_) gtk_editable_set_text(GTK_EDITABLE(filter_), text.c_str());
}

void StartWindow::show() {
  syncing_ = true;
  // Written only when it differs, because replacing the text would move the user's cursor while
  // they type.
  if (model_->filter() != gtk_editable_get_text(GTK_EDITABLE(filter_)))
    gtk_editable_set_text(GTK_EDITABLE(filter_), model_->filter().c_str());
  gtk_check_button_set_active(GTK_CHECK_BUTTON(at_launch_), model_->show_at_launch());
  // syncing_ is a simple flag, not a count: show_rows() sets and clears it for itself, so this
  // part has to be finished with it first.
  syncing_ = false;
  show_rows();
  show_problem();
  gtk_button_set_label(GTK_BUTTON(primary_), model_->primary_title().c_str());
}

// The list, built_ and slots_ are emptied together. slots_ holds plain pointers to the list's
// children, and built_ says which slot belongs to which row, so neither may outlast the widgets.
void StartWindow::forget_rows() {
  while (GtkWidget* child = gtk_widget_get_first_child(list_))
    gtk_list_box_remove(GTK_LIST_BOX(list_), child);
  built_.clear();
  slots_.clear();
}

// Brings the list in line with the model. The full set of sections decides which slots exist; the
// filtered set decides which of them are visible.
void StartWindow::show_rows() {
  gtk_stack_set_visible_child_name(GTK_STACK(stack_), model_->is_empty() ? "empty" : "list");
  syncing_ = true;
  auto all = model_->all_sections();
  // A new filter leaves the full set alone, so the existing rows are reused. Any difference in the
  // set itself starts over.
  if (all != built_) {
    forget_rows();
    built_ = std::move(all);
    std::size_t n = 0;
    // One slot for each title and one for each row: sections of 2 and 3 rows give 3 + 4 = 7, all
    // empty at first.
    for (const auto& section : built_) n += 1 + section.rows.size();
    slots_.assign(n, nullptr);
  }
  const auto shown = model_->sections();
  GtkListBoxRow* selected = nullptr;
  std::size_t slot = 0;
  int position = 0;  // of the slot among the rows built so far
  // Takes the next slot at every call, visible or not, so the calls must come in the order the
  // slots were counted: a title, then its rows. A row that has never been visible is not built at
  // all.
  auto place = [&](bool visible, auto build) -> GtkWidget* {
    GtkWidget*& item = slots_[slot++];
    if (visible && !item) {
      item = build();
      // position counts the built rows before this one, hidden ones included. Take a title and
      // rows A, B, C, with only C kept at first: the title goes in at 0 and C at 1. When the
      // filter is cleared, A goes in at 1 and B at 2, which moves C to 3.
      gtk_list_box_insert(GTK_LIST_BOX(list_), item, position);
    }
    if (item) {
      if (gtk_widget_get_visible(item) != visible) gtk_widget_set_visible(item, visible);
      ++position;
    }
    return item;
  };
  for (const auto& section : built_) {
    // What the filter leaves of this section, in the same order as its rows.
    const shell::StartWindowModel::Section* kept = nullptr;
    // Sections are matched by title. With no match, kept stays null and the title and all its rows
    // are hidden.
    for (const auto& s : shown)
      if (s.title == section.title) kept = &s;
    std::size_t next_kept = 0;
    place(kept != nullptr, [&] {
      // The section's title heads its rows; it is neither selected nor activated.
      GtkWidget* item = gtk_list_box_row_new();
      gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(item), FALSE);
      gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(item), FALSE);
      gtk_widget_set_focusable(item, FALSE);
      GtkWidget* title = gtk_label_new(section.title.c_str());
      gtk_label_set_xalign(GTK_LABEL(title), 0);
      gtk_widget_add_css_class(title, "heading");
      gtk_widget_set_margin_top(title, 6);
      gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(item), title);
      return item;
    });
    for (const Row& row : section.rows) {
      // Walks both lists in step, which works because the filter keeps the order. For rows a, b,
      // c, d with b and d kept: a is not b, so it is hidden; b matches and next_kept moves to d; c
      // is hidden; d matches.
      const bool visible =
          kept && next_kept < kept->rows.size() && kept->rows[next_kept].id == row.id;
      if (visible) ++next_kept;
      GtkWidget* item = place(visible, [&] {
        GtkWidget* made = gtk_list_box_row_new();
        gtk_widget_set_name(made, row.id.c_str());
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(made), row_view(row));
        return made;
      });
      // A selected row that the filter hides is passed over, and selected may stay null, which
      // clears the list's selection below without changing the model's.
      if (visible && model_->selection() == row.id) selected = GTK_LIST_BOX_ROW(item);
    }
  }
  gtk_list_box_select_row(GTK_LIST_BOX(list_), selected);
  syncing_ = false;
  if (selected) {
    // Scrolled into view once laid out.
    gtk_widget_grab_focus(GTK_WIDGET(selected));
    // Focus was on the row only to bring it into view; it goes back to the field so typing and the
    // arrow keys carry on there.
    gtk_widget_grab_focus(filter_);
    // Taking the focus selects the entry's text. Moving the cursor to the end undoes that;
    // otherwise the next key would replace the filter instead of adding to it.
    gtk_editable_set_position(GTK_EDITABLE(filter_), -1);
  }
  // Hidden while a filter is set or when there are no documents to show. The label is kept up to
  // date either way: 12 documents give "Show Recent Documents (12)".
  const bool toggle = !model_->documents().empty() && model_->filter().empty();
  gtk_widget_set_visible(toggle_documents_, toggle);
  const std::string label =
      model_->shows_documents
          ? std::string("Hide Recent Documents")
          : "Show Recent Documents (" + std::to_string(model_->documents().size()) + ")";
  gtk_button_set_label(GTK_BUTTON(toggle_documents_), label.c_str());
}

// The row takes no space without a problem, and its text is emptied so an old message can't
// linger.
void StartWindow::show_problem() {
  gtk_widget_set_visible(problem_, model_->problem.has_value());
  gtk_label_set_text(GTK_LABEL(problem_label_), model_->problem.value_or("").c_str());
}

// The window's state as compact JSON, taken from the model except for the Welcome button's bounds
// and the window's visibility, which come from the widgets.
std::string StartWindow::state_json() const {
  nlohmann::json sections = nlohmann::json::array();
  // The filtered sections, so rows hidden by the filter are left out.
  for (const auto& section : model_->sections()) {
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : section.rows)
      rows.push_back(
          {{"id", row.id}, {"name", row.name}, {"detail", row.detail}, {"exists", row.exists}});
    sections.push_back({{"title", section.title}, {"rows", rows}});
  }
  // A missing selection or problem is written as null, not as an empty string. File names need not
  // be valid UTF-8, and dump() throws on bad bytes by default; the replace handler puts a
  // substitute character there instead.
  return nlohmann::json{
      {"kind", "start"},
      {"title", "Quarnel Studio"},
      {"filter", model_->filter()},
      {"selection",
       model_->selection() ? nlohmann::json(*model_->selection()) : nlohmann::json(nullptr)},
      {"sections", sections},
      {"empty", model_->is_empty()},
      {"emptyShown", model_->is_empty()},
      {"problem", model_->problem ? nlohmann::json(*model_->problem) : nlohmann::json(nullptr)},
      {"primary", model_->primary_title()},
      {"showAtLaunch", model_->show_at_launch()},
      {"welcomeGuide", surface_bounds(*Glib::wrap(welcome_))},
      {"visible", gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE}}
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quarnel::app::gtk
