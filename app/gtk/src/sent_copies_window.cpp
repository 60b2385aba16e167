/*
 * Shows the window that lists copies sent from this computer and documents received from other
 * devices, with actions on each. The sync service's four observables and a background listing,
 * repeated while the window is visible, both lead to rebuild(), which throws away the content and
 * makes it anew from the current values. Row actions go out through the callbacks and services in
 * s_. Work that finishes later, on the pool or in a dialog, holds a weak pointer to alive_ and
 * checks it before touching the window, because the destructor sets the flag to false.
 */
#include "quarnel/app/sent_copies_window.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <sys/stat.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string_view>
#include <utility>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/send_to_devices.hpp"
#include "quarnel/app/sent_copies.hpp"
#include "quarnel/app/sent_sync.hpp"

namespace quarnel::app::gtk {

namespace fs = std::filesystem;

namespace {

GtkWidget* label(const std::string& text, const char* css = nullptr) {
  GtkWidget* l = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(l), 0);
  // Cutting the middle keeps both ends of a long path readable, the folder it starts in and the
  // file name.
  gtk_label_set_ellipsize(GTK_LABEL(l), PANGO_ELLIPSIZE_MIDDLE);
  if (css) gtk_widget_add_css_class(l, css);
  return l;
}

GtkWidget* status_page(const char* title, const std::string& description, const char* icon) {
  GtkWidget* page = adw_status_page_new();
  adw_status_page_set_title(ADW_STATUS_PAGE(page), title);
  adw_status_page_set_description(ADW_STATUS_PAGE(page), description.c_str());
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), icon);
  gtk_widget_set_vexpand(page, TRUE);
  return page;
}

std::string with_tilde(const std::string& path) {
  const char* home = g_get_home_dir();
  const std::string h = home ? home : "";
  // The slash is part of the comparison, so with a home of /home/me the path /home/me/a.md becomes
  // ~/a.md while /home/me2/a.md is left alone. The home folder itself, having no slash after it,
  // is also returned unchanged.
  if (!h.empty() && path.starts_with(h + "/")) return "~" + path.substr(h.size());
  return path;
}

// A small outlined capsule beside a copy's name.
GtkWidget* badge(const char* text, const char* css) {
  GtkWidget* l = gtk_label_new(text);
  gtk_widget_add_css_class(l, "caption");
  gtk_widget_add_css_class(l, "quarnel-sent-badge");
  gtk_widget_add_css_class(l, css);
  gtk_widget_set_valign(l, GTK_ALIGN_CENTER);
  return l;
}

// The row's context menu where the pointer pressed.
void popup_at(GtkGestureClick*, int, double x, double y, gpointer popover) {
  // The gesture reports the point in the coordinates of the row it is attached to. That row is
  // also the popover's parent, which is the widget a pointing rectangle is measured against, so no
  // conversion is needed.
  GdkRectangle at{static_cast<int>(x), static_cast<int>(y), 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
  gtk_popover_popup(GTK_POPOVER(popover));
}

// The function is moved to the heap and belongs to the signal connection: the closure's destroy
// callback deletes it when the action goes away. Whatever f captures therefore lives as long as
// the action, which is why rows capture their data by value.
void add_row_action(GSimpleActionGroup* group, const char* name, std::function<void()> f) {
  GSimpleAction* action = g_simple_action_new(name, nullptr);
  g_signal_connect_data(
      action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
      }),
      new std::function<void()>(std::move(f)),
      +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      GConnectFlags(0));
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
  // The group took its own reference when the action was added, so the one from
  // g_simple_action_new is given up here.
  g_object_unref(action);
}

GtkWidget* button(const char* text, std::function<void()> f) {
  GtkWidget* b = gtk_button_new_with_label(text);
  gtk_widget_set_valign(b, GTK_ALIGN_CENTER);
  auto* held = new std::function<void()>(std::move(f));
  g_signal_connect_data(
      b, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
      }),
      held, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      GConnectFlags(0));
  return b;
}

}  // namespace

SentCopiesWindow::SentCopiesWindow(Services services) : s_(std::move(services)) {
  // A function-local static runs its initializer once per process, so opening a second window
  // doesn't add the style sheet to the display again.
  static const bool styled = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    ".quarnel-sent-badge { padding: 1px 6px; font-weight: 500;"
                                    " border: 1px solid alpha(currentColor, 0.6);"
                                    " border-radius: 999px; }",
                                    -1);
    if (GdkDisplay* display = gdk_display_get_default())
      gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css),
                                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    return true;
  }();
  (void)styled;
  window_ = GTK_WINDOW(adw_window_new());
  gtk_window_set_title(window_, "Sent Copies");
  gtk_window_set_default_size(window_, 640, 420);
  gtk_window_set_application(window_, s_.app);
  // Closing only hides the window, so window_ and content_ stay valid and present() can show them
  // again. The widgets are destroyed in the destructor.
  gtk_window_set_hide_on_close(window_, TRUE);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* header = adw_header_bar_new();
  GtkWidget* choose = button("Choose Sync Folder\u2026", [this] { choose_folder(); });
  adw_header_bar_pack_start(ADW_HEADER_BAR(header), choose);
  gtk_box_append(GTK_BOX(box), header);
  content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(content_, 520, 320);
  gtk_widget_set_vexpand(content_, TRUE);
  gtk_box_append(GTK_BOX(box), content_);
  adw_window_set_content(ADW_WINDOW(window_), box);

  // Each of the four sources redraws everything, since a row mixes data from several of them: the
  // copy, its stopped state and its last error.
  auto again = [this] { rebuild(); };
  followers_.push_back(s_.sync.state().subscribe(again));
  followers_.push_back(s_.sync.copies().subscribe(again));
  followers_.push_back(s_.sync.stopped().subscribe(again));
  followers_.push_back(s_.sync.last_errors().subscribe(again));
  // Draws the first content directly, whatever the observables do on subscribing. content_ has to
  // exist by now, as rebuild() fills it.
  rebuild();
}

// The flag goes first so that late callbacks see a dead window. The subscriptions and the timer go
// before the widgets, because either could otherwise call rebuild() on a content_ that has been
// destroyed.
SentCopiesWindow::~SentCopiesWindow() {
  *alive_ = false;
  followers_.clear();
  received_timer_ = {};
  gtk_window_destroy(window_);
}

void SentCopiesWindow::present() {
  gtk_window_present(window_);
  // Starts the repeated listing again, which stops by itself once the window is found hidden.
  list_received();
}

void SentCopiesWindow::list_received() {
  // Listed again every 5 s while the window shows; nothing while no sync folder is usable.
  received_timer_ = s_.main.schedule_after(std::chrono::seconds(5), [this] { list_received(); });
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) {
    received_timer_ = {};
    return;
  }
  const auto& state = s_.sync.state().peek();
  if (!state || !state->available() || !s_.received_documents) return;
  std::weak_ptr<bool> alive = alive_;
  runtime::run_in_background(s_.pool, runtime::Priority::user_initiated, s_.main,
                             s_.received_documents, [this, alive](std::vector<std::string> found) {
                               auto live = alive.lock();
                               // An unchanged list stops here. Rebuilding every 5 s would throw
                               // away the rows each time, and with them the scroll position and
                               // any open menu. The comparison includes order, so the same paths
                               // in another order count as a change.
                               if (!live || !*live || found == received_) return;
                               received_ = std::move(found);
                               rebuild();
                             });
}

void SentCopiesWindow::choose_folder() {
  // A native chooser is not a widget in the window's tree and no parent keeps it alive; the
  // reference made here is held until the response handler releases it.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      "Choose Sync Folder", window_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Choose", "Cancel");
  // The chooser may outlast this object, so it carries a weak pointer to the flag beside the raw
  // window pointer. The handler uses the raw pointer only after the flag has been found alive and
  // true.
  auto* self = new std::weak_ptr<bool>(alive_);
  g_object_set_data_full(
      G_OBJECT(chooser), "quarnel-alive", self,
      +[](gpointer p) { delete static_cast<std::weak_ptr<bool>*>(p); });
  g_object_set_data(G_OBJECT(chooser), "quarnel-window", this);
  g_signal_connect(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer) {
        auto* weak =
            static_cast<std::weak_ptr<bool>*>(g_object_get_data(G_OBJECT(d), "quarnel-alive"));
        auto* window =
            static_cast<SentCopiesWindow*>(g_object_get_data(G_OBJECT(d), "quarnel-window"));
        auto live = weak ? weak->lock() : nullptr;
        if (response == GTK_RESPONSE_ACCEPT && live && *live) {
          GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d));
          // g_file_get_path gives null for a location without a local path, and then nothing is
          // chosen. The path and the GFile both belong to the handler, which frees them.
          if (char* path = file ? g_file_get_path(file) : nullptr) {
            if (window->s_.choose_sync_folder) window->s_.choose_sync_folder(path);
            g_free(path);
          }
          if (file) g_object_unref(file);
        }
        g_object_unref(d);
      }),
      nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Asks a yes or no question and returns at once; the answer arrives later through done. Only the
// confirm button gives true, while Cancel, Escape and closing the dialog give false. With
// cancel_by_default the Enter key cancels instead of confirming.
void SentCopiesWindow::ask(const std::string& title, const std::string& body,
                           const std::string& button_text, bool cancel_by_default,
                           std::function<void(bool)> done) {
  GtkWidget* dialog =
      adw_message_dialog_new(window_, title.c_str(), body.empty() ? nullptr : body.c_str());
  AdwMessageDialog* d = ADW_MESSAGE_DIALOG(dialog);
  adw_message_dialog_add_response(d, "cancel", "Cancel");
  adw_message_dialog_add_response(d, "confirm", button_text.c_str());
  adw_message_dialog_set_response_appearance(d, "confirm", ADW_RESPONSE_DESTRUCTIVE);
  adw_message_dialog_set_default_response(d, cancel_by_default ? "cancel" : "confirm");
  adw_message_dialog_set_close_response(d, "cancel");
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
        auto* answer = static_cast<std::function<void(bool)>*>(data);
        // The function is moved out of its holder before it is called, so a second response finds
        // it empty and done runs at most once.
        if (*answer) std::exchange(*answer, {})(std::string_view(response) == "confirm");
      }),
      new std::function<void(bool)>(std::move(done)),
      +[](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

// Chooses one of four contents, in this order: a waiting page while the state is unknown, the
// reason when the folder can't be used, a hint when there is nothing to list, and otherwise the
// two lists. The order matters, as available() may be asked only once there is a state. Nothing
// may keep a pointer to a row across this call.
void SentCopiesWindow::rebuild() {
  // Removing a child makes the next one the first, so the loop ends when the box is empty.
  while (GtkWidget* child = gtk_widget_get_first_child(content_))
    gtk_box_remove(GTK_BOX(content_), child);
  const auto& state = s_.sync.state().peek();
  if (!state) {
    GtkWidget* page = status_page("Checking the sync folder\u2026", "", "content-loading-symbolic");
    gtk_box_append(GTK_BOX(content_), page);
    return;
  }
  if (!state->available()) {
    gtk_box_append(GTK_BOX(content_), status_page("Can't Send to Other Devices", state->reason,
                                                  "folder-remote-symbolic"));
    return;
  }
  const auto& copies = s_.sync.copies().peek();
  if (copies.empty() && received_.empty()) {
    gtk_box_append(
        GTK_BOX(content_),
        status_page("Nothing Sent Yet",
                    "Choose File \u2192 Send to Other Devices\u2026 to read a document or "
                    "folder in Quarnel on your other devices.",
                    "phone-symbolic"));
    return;
  }
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_widget_set_vexpand(scroller, TRUE);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_widget_set_margin_start(column, 12);
  gtk_widget_set_margin_end(column, 12);
  gtk_widget_set_margin_top(column, 12);
  gtk_widget_set_margin_bottom(column, 12);
  const auto& stopped = s_.sync.stopped().peek();
  const auto& errors = s_.sync.last_errors().peek();
  if (!copies.empty()) gtk_box_append(GTK_BOX(column), label("Sent from This Computer", "heading"));
  for (const auto& copy : copies) {
    // Errors are kept by copy id, and a copy without an entry gets a null pointer and no error
    // line. The pointer leads into the map and is used only during the call, where the text is
    // copied into a label.
    auto it = errors.find(copy.id());
    gtk_box_append(GTK_BOX(column), copy_row(copy, stopped.contains(copy.id()),
                                             it == errors.end() ? nullptr : &it->second));
  }
  if (!received_.empty())
    gtk_box_append(GTK_BOX(column), label("Received from Other Devices", "heading"));
  for (const auto& r : received_) gtk_box_append(GTK_BOX(column), received_row(r));
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), column);
  gtk_box_append(GTK_BOX(content_), scroller);
}

GtkWidget* SentCopiesWindow::copy_row(const sent::SentCopyInfo& copy, bool is_stopped,
                                      const std::string* error) {
  // The id is read as a path and only its last part is shown: an id of a/Plan.md gives Plan.md.
  const std::string name = fs::path(copy.id()).filename().string();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_widget_set_margin_top(row, 3);
  gtk_widget_set_margin_bottom(row, 3);
  GtkWidget* symbol = gtk_image_new_from_icon_name(copy.copy.folder ? "folder-symbolic"
                                                                    : "text-x-generic-symbolic");
  gtk_widget_add_css_class(symbol, "dim-label");
  gtk_widget_set_valign(symbol, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(row), symbol);
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
  gtk_widget_set_hexpand(texts, TRUE);
  GtkWidget* title = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(title), label(name, "heading"));
  // One badge at most: a stopped copy is not synced whether or not its original is there.
  if (is_stopped)
    gtk_box_append(GTK_BOX(title), badge("Not syncing", "dim-label"));
  else if (copy.origin_missing)
    gtk_box_append(GTK_BOX(title), badge("Original not found", "warning"));
  gtk_box_append(GTK_BOX(texts), title);
  GtkWidget* origin = label(with_tilde(copy.copy.origin_path), "dim-label");
  // The label shortens the home folder and may cut the middle, so the tooltip holds the whole
  // path.
  gtk_widget_set_tooltip_text(origin, copy.copy.origin_path.c_str());
  gtk_box_append(GTK_BOX(texts), origin);
  // Whole seconds since the epoch, taken when the row is built. The refreshed text doesn't advance
  // by itself but changes with the next rebuild.
  const auto now =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  gtk_box_append(GTK_BOX(texts),
                 label(sent::last_refreshed_text(copy.copy.refreshed_at, now), "caption"));
  if (error) {
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_append(GTK_BOX(line), gtk_image_new_from_icon_name("dialog-warning-symbolic"));
    GtkWidget* text = label(*error, "error");
    // Replaces the middle cut set by label(): an error wraps over at most two lines and loses its
    // end if it is longer.
    gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_END);
    gtk_label_set_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_lines(GTK_LABEL(text), 2);
    gtk_widget_add_css_class(text, "caption");
    gtk_box_append(GTK_BOX(line), text);
    gtk_box_append(GTK_BOX(texts), line);
  }
  gtk_box_append(GTK_BOX(row), texts);

  // The row's actions, in a menu behind its button and as its context menu.
  GSimpleActionGroup* group = g_simple_action_group_new();
  // The actions run long after this call, when the list that copy refers into may have been
  // replaced, so each of them captures its own copy of the data.
  const sent::SentCopyInfo info = copy;
  add_row_action(group, "reveal", [this, info] { reveal_original(info); });
  add_row_action(group, "resume", [this, info] { s_.send.resume_syncing(info); });
  add_row_action(group, "stop", [this, info] {
    // Works on a copy of the published set and hands the whole of it back: with a already stopped,
    // stopping b sets a and b. Inserting an id that is there already changes nothing.
    auto ids = s_.sync.stopped().peek();
    ids.insert(info.id());
    s_.sync.set_stopped(std::move(ids));
  });
  add_row_action(group, "remove", [this, info] { remove_copy(info); });
  // The prefix and the action name together make the names used in the menu, such as row.reveal.
  // Every row has its own group under the same prefix, so the same menu entry acts on the copy of
  // the row it was opened from.
  gtk_widget_insert_action_group(row, "row", G_ACTION_GROUP(group));
  g_object_unref(group);
  GMenu* menu = g_menu_new();
  GMenu* first = g_menu_new();
  g_menu_append(first, "Reveal Original", "row.reveal");
  // Both actions are registered above, but the menu offers just the one that fits the state. A
  // change of state builds a new row, so the menu needs no updating.
  if (is_stopped)
    g_menu_append(first, "Resume Syncing", "row.resume");
  else
    g_menu_append(first, "Stop Syncing", "row.stop");
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(first));
  g_object_unref(first);
  GMenu* second = g_menu_new();
  g_menu_append(second, "Remove Copy\u2026", "row.remove");
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(second));
  g_object_unref(second);
  GtkWidget* actions = gtk_menu_button_new();
  gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(actions), "view-more-symbolic");
  gtk_menu_button_set_has_frame(GTK_MENU_BUTTON(actions), FALSE);
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(actions), G_MENU_MODEL(menu));
  gtk_widget_set_valign(actions, GTK_ALIGN_CENTER);
  const std::string spoken = "Actions for " + name;
  gtk_widget_set_tooltip_text(actions, spoken.c_str());
  // The button shows only an icon, so a screen reader gets its name from here, with the file's
  // name to tell the rows apart.
  gtk_accessible_update_property(GTK_ACCESSIBLE(actions), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 spoken.c_str(), -1);
  gtk_box_append(GTK_BOX(row), actions);
  GtkWidget* context = gtk_popover_menu_new_from_model(G_MENU_MODEL(menu));
  // Being a child of the row lets the popover find the row's action group, which is looked up
  // through the parents, and gives it the coordinates popup_at relies on.
  gtk_widget_set_parent(context, row);
  gtk_popover_set_has_arrow(GTK_POPOVER(context), FALSE);
  gtk_popover_set_position(GTK_POPOVER(context), GTK_POS_BOTTOM);
  g_object_unref(menu);
  // The popover is the row's own child: it goes with the row.
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
  g_signal_connect(click, "pressed", G_CALLBACK(popup_at), context);
  gtk_widget_add_controller(row, GTK_EVENT_CONTROLLER(click));
  return row;
}

GtkWidget* SentCopiesWindow::received_row(const std::string& path) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_hexpand(texts, TRUE);
  // The name without its last extension: Plan.md is shown as Plan.
  gtk_box_append(GTK_BOX(texts), label(fs::path(path).stem().string()));
  // The date only when it can be read.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    if (GDateTime* when = g_date_time_new_from_unix_local(st.st_mtim.tv_sec)) {
      // The dashes drop the padding, so an afternoon time on the fifth reads like 5 Mar, 2:07 PM.
      // The time is local and the year is not shown.
      if (char* text = g_date_time_format(when, "%-e %b, %-l:%M %p")) {
        gtk_box_append(GTK_BOX(texts), label(text, "caption"));
        g_free(text);
      }
      g_date_time_unref(when);
    }
  gtk_box_append(GTK_BOX(row), texts);
  GSimpleActionGroup* group = g_simple_action_group_new();
  add_row_action(group, "open", [this, path] {
    if (s_.open) s_.open(path);
  });
  add_row_action(group, "show", [this, path] {
    if (s_.reveal) s_.reveal(path);
  });
  gtk_widget_insert_action_group(row, "row", G_ACTION_GROUP(group));
  g_object_unref(group);
  // The buttons name the same actions as the context menu below, so both ways run the same two
  // functions.
  for (const auto& [title, action] :
       {std::pair{"Open", "row.open"}, std::pair{"Show in Files", "row.show"}}) {
    GtkWidget* b = gtk_button_new_with_label(title);
    gtk_widget_set_valign(b, GTK_ALIGN_CENTER);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(b), action);
    gtk_box_append(GTK_BOX(row), b);
  }
  GMenu* menu = g_menu_new();
  g_menu_append(menu, "Open", "row.open");
  g_menu_append(menu, "Show in Files", "row.show");
  GtkWidget* context = gtk_popover_menu_new_from_model(G_MENU_MODEL(menu));
  g_object_unref(menu);
  gtk_widget_set_parent(context, row);
  gtk_popover_set_has_arrow(GTK_POPOVER(context), FALSE);
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
  g_signal_connect(click, "pressed", G_CALLBACK(popup_at), context);
  gtk_widget_add_controller(row, GTK_EVENT_CONTROLLER(click));
  return row;
}

void SentCopiesWindow::reveal_original(const sent::SentCopyInfo& copy) {
  const std::string name = fs::path(copy.id()).filename().string();
  std::weak_ptr<bool> alive = alive_;
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      [locate = s_.locate_origin, copy]() -> std::optional<std::string> {
        auto origin = locate ? locate(copy) : std::nullopt;
        std::error_code error;
        // symlink_status doesn't follow links, so an original that is itself a link counts as
        // present even if its target is missing. With the error code passed in, a failed lookup
        // doesn't throw and counts as not found.
        if (!origin || !fs::exists(fs::symlink_status(*origin, error))) return std::nullopt;
        return origin;
      },
      [this, alive, name](std::optional<std::string> origin) {
        // Runs through s_.main, where the window is also destroyed, so the flag can't change
        // between this check and the uses below.
        auto live = alive.lock();
        if (!live || !*live) return;
        if (origin && s_.reveal) return s_.reveal(*origin);
        if (s_.alert)
          s_.alert("The action couldn't be completed.",
                   "The original of \u201c" + name +
                       "\u201d can't be found. It was deleted, or moved where Quarnel Studio "
                       "can't follow it.");
      });
}

// Removal takes up to two questions: this first one, and a second only if the send service finds a
// reason to ask during the removal. Nothing is removed before the first is confirmed.
void SentCopiesWindow::remove_copy(const sent::SentCopyInfo& info) {
  const std::string name = fs::path(info.id()).filename().string();
  ask("Remove the copy of \u201c" + name + "\u201d?",
      "It disappears from your other devices. Notes made there are saved "
      "beside the original first, if it can be found. The original stays "
      "where it is.",
      "Remove Copy", false, [this, info](bool yes) {
        if (!yes) return;
        std::weak_ptr<bool> alive = alive_;
        s_.send.remove(
            info,
            [this, alive](const std::string& question, std::function<void(bool)> answer) {
              auto live = alive.lock();
              // The service still gets an answer when the window has gone, and that answer is no,
              // so the copy isn't removed without consent and the service isn't left waiting.
              if (!live || !*live) return answer(false);
              // Enter cancels here, unlike in the first question, so pressing it twice doesn't
              // confirm both.
              ask(question, "", "Remove Anyway", true, std::move(answer));
            },
            [this, alive](std::expected<bool, std::string> removed) {
              auto live = alive.lock();
              // The test asks whether removed holds a value, not what the value is: a held true or
              // false both end quietly, and only an error text leads to the alert.
              if (!live || !*live || removed) return;
              if (s_.alert) s_.alert("The action couldn't be completed.", removed.error());
            });
      });
}

}  // namespace quarnel::app::gtk
