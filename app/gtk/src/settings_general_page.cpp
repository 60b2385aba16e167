// The General pane: the default Markdown viewer, what a start shows, the editor and the
// folders granted for images.

#include <glib.h>

#include <memory>

#include "quarnel/app/default_viewer.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/folder_access.hpp"
#include "settings_rows.hpp"
#include "settings_window_impl.hpp"

namespace quarnel::app::gtk {

namespace {

namespace rows = settings_rows;
namespace key = settings::defaults::key;

// Builds the General pane from four groups, each made by its own function and added to the page in
// order. The viewer, editor and folder groups each keep a lambda that reads the current state into
// existing widgets. It runs once while building and again when the pane is shown, the window
// becomes active or the granted folders change. The handlers hold a reference to the window's
// Impl, which must outlive them. Editor names are shown without ".app", wherever it occurs:
// "Zed.app" becomes "Zed".
std::string without_app_suffix(std::string name) {
  for (auto pos = name.find(".app"); pos != std::string::npos; pos = name.find(".app"))
    name.erase(pos, 4);
  return name;
}

// Builds both possible states at once, the "is your default" row and the button box, and lets
// refresh show exactly one of them.
GtkWidget* default_viewer_group(SettingsWindow::Impl& impl) {
  GtkWidget* g = rows::group("Default Viewer");
  const auto& s = impl.services;
  GtkWidget* current = rows::action_row("Opens Markdown files", "None");
  GtkWidget* is_default =
      rows::action_row((s.app_name + " is your default Markdown viewer.").c_str());
  GtkWidget* check = gtk_image_new_from_icon_name("object-select-symbolic");
  adw_action_row_add_prefix(ADW_ACTION_ROW(is_default), check);
  const std::string make_title = "Make " + s.app_name + " the Default Markdown Viewer";
  // The button above its caption: beside it, a row's subtitle is squeezed into a column
  // a word wide at the window's width.
  GtkWidget* make = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_margin_top(make, 12);
  GtkWidget* button = gtk_button_new_with_label(make_title.c_str());
  gtk_widget_set_halign(button, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(make), button);
  gtk_box_append(
      GTK_BOX(make),
      rows::caption("The file manager will open .md files in " + s.app_name +
                    ". To change this later, choose another application under Open With."));
  GtkWidget* error = gtk_label_new("");
  gtk_widget_add_css_class(error, "error");
  gtk_widget_add_css_class(error, "caption");
  gtk_label_set_wrap(GTK_LABEL(error), TRUE);
  gtk_label_set_xalign(GTK_LABEL(error), 0);
  gtk_widget_set_visible(error, FALSE);
  for (GtkWidget* w : {current, is_default, make, error}) rows::add(g, w);

  // Asks the desktop each time instead of remembering an answer. It captures widget pointers by
  // value, so its copies in the click, shown and activation handlers act on the same widgets.
  auto refresh = [&impl, current, is_default, make] {
    const auto app = settings::default_viewer::current();
    adw_action_row_set_subtitle(ADW_ACTION_ROW(current), app ? app->name.c_str() : "None");
    const bool mine = settings::default_viewer::is_this_app(app, impl.services.app_id);
    gtk_widget_set_visible(is_default, mine);
    gtk_widget_set_visible(make, !mine);
  };
  // Refreshes after failure as well as success, so the rows show what the desktop now reports, not
  // what was asked for. An error stays visible until the next click, as refresh leaves that label
  // alone.
  rows::on_clicked(button, [&impl, button, error, refresh] {
    gtk_widget_set_sensitive(button, FALSE);
    const auto made = settings::default_viewer::make_default(impl.services.app_id);
    gtk_label_set_text(GTK_LABEL(error), made ? "" : ("\u26A0 " + made.error()).c_str());
    gtk_widget_set_visible(error, !made);
    refresh();
    gtk_widget_set_sensitive(button, TRUE);
  });
  impl.on_shown.push_back(refresh);
  // The desktop may change the default while the window is open: look again on activation.
  rows::on_notify(impl.window, "notify::is-active", [&impl, refresh] {
    if (gtk_window_is_active(impl.window)) refresh();
  });
  refresh();
  return g;
}

GtkWidget* starting_group(SettingsWindow::Impl& impl) {
  GtkWidget* g = rows::group("Starting");
  auto& d = impl.services.defaults;
  // The callback also keeps restore_windows in line with the choice. "reopenElseStart" and
  // "nothing" both give true, because both reopen windows first, and only "start" gives false.
  rows::add(
      g, rows::choice(
             d, key::at_launch, "At launch", {"reopenElseStart", "start", "nothing"},
             {"Reopen windows, else Start window", "Start window", "Reopen windows, else nothing"},
             [&d](const std::string& v) { d.set_bool(key::restore_windows, v != "start"); }));
  rows::add(g, rows::caption(
                   "When " + impl.services.app_name +
                   " starts without a file. Opening a file or folder from the file manager skips "
                   "it."));
  return g;
}

GtkWidget* editor_group(SettingsWindow::Impl& impl) {
  GtkWidget* g = rows::group("Editor");
  // Shared between the pick handler and each copy of fill, so that after a refill the handler
  // reads the new ids and not those it was created with.
  auto ids = std::make_shared<std::vector<std::string>>();
  // The list is empty until the first fill, so the index is checked. Index 0 holds "", which
  // stores the automatic choice.
  GtkWidget* picker = rows::combo("Open in Editor uses", {}, 0, [&impl, ids](guint i) {
    if (i < ids->size()) impl.services.defaults.set_string(key::editor_app_path, (*ids)[i]);
  });
  // Runs at each showing, so editors installed or removed since then are reflected. Labels and ids
  // grow together and must stay the same length.
  auto fill = [&impl, picker, ids] {
    const auto& s = impl.services;
    // While a chosen editor is still installed, the automatic row names it: it is the
    // one "Open in Editor" uses.
    const auto current = settings::editor_choice::current(
        s.defaults.string(key::editor_app_path).value_or(""), s.app_id);
    // With no current editor the row reads "Automatic (Text Editor)".
    std::vector<std::string> labels = {
        "Automatic (" + without_app_suffix(current ? current->name : "Text Editor") + ")"};
    *ids = {""};
    for (const auto& app : settings::editor_choice::candidates(s.app_id)) {
      labels.push_back(without_app_suffix(app.name));
      ids->push_back(app.id);
    }
    // With ids "", A and B, a stored B selects index 2. A stored editor that is no longer a
    // candidate falls back to index 0, the automatic row.
    const auto stored = s.defaults.string(key::editor_app_path).value_or("");
    auto it = std::find(ids->begin(), ids->end(), stored);
    rows::replace_items(picker, labels,
                        it == ids->end() ? 0 : static_cast<guint>(it - ids->begin()));
  };
  impl.on_shown.push_back(fill);
  fill();
  rows::add(g, picker);
  rows::add(g, rows::caption(
                   "VS Code, Cursor, Zed and Sublime Text open at the section you are reading."));
  return g;
}

GtkWidget* folder_access_group(SettingsWindow::Impl& impl) {
  GtkWidget* g = rows::group("Folder Access");
  // Lists the widgets fill has added, as it must take out exactly those before adding new ones. It
  // is shared so that the subscription's copy and the direct call see the same list.
  auto shown = std::make_shared<std::vector<GtkWidget*>>();
  auto fill = [&impl, g, shown] {
    for (GtkWidget* w : *shown) adw_preferences_group_remove(ADW_PREFERENCES_GROUP(g), w);
    shown->clear();
    files::FolderAccess* access = impl.services.folder_access;
    // Takes its own list of folders, and an empty one when there is no access service, so both
    // cases end in the "None yet" caption.
    const auto folders = access ? access->folders().peek() : std::vector<files::Url>{};
    if (folders.empty()) {
      GtkWidget* none = rows::caption("None yet. " + impl.services.app_name +
                                      " asks when a document shows images from its folder.");
      rows::add(g, none);
      // The caption is tracked like a folder row, or it would remain above the first folder
      // granted later.
      shown->push_back(none);
    }
    for (const auto& url : folders) {
      GtkWidget* row = adw_action_row_new();
      GtkWidget* icon = gtk_image_new_from_icon_name("folder-symbolic");
      adw_action_row_add_prefix(ADW_ACTION_ROW(row), icon);
      GtkWidget* path = gtk_label_new(url.path().c_str());
      // Shortening in the middle keeps both the start of a long path and the folder's own name
      // readable.
      gtk_label_set_ellipsize(GTK_LABEL(path), PANGO_ELLIPSIZE_MIDDLE);
      gtk_label_set_single_line_mode(GTK_LABEL(path), TRUE);
      gtk_widget_set_hexpand(path, TRUE);
      gtk_label_set_xalign(GTK_LABEL(path), 0);
      adw_action_row_add_prefix(ADW_ACTION_ROW(row), path);
      GtkWidget* remove = gtk_button_new_with_label("Remove");
      gtk_widget_set_valign(remove, GTK_ALIGN_CENTER);
      // The service pointer needs no check here: without a service the list is empty and no row is
      // made. The handler changes no widgets itself and leaves the redraw to the subscription
      // below.
      rows::on_clicked(remove, [access, url] { access->revoke(url); });
      adw_action_row_add_suffix(ADW_ACTION_ROW(row), remove);
      rows::add(g, row);
      shown->push_back(row);
    }
  };
  // The subscription is stored in the Impl so that it lasts beyond this function.
  if (impl.services.folder_access)
    impl.subscriptions.push_back(impl.services.folder_access->folders().subscribe(fill));
  // Still needed without a service, when nothing is subscribed and the caption would be missing.
  // Filling twice gives the same rows, as each run clears the last.
  fill();
  adw_preferences_group_set_description(
      ADW_PREFERENCES_GROUP(g),
      "Read-only access, used to show images beside your documents. Files never leave your computer.");
  return g;
}

}  // namespace

GtkWidget* build_general_page(SettingsWindow::Impl& impl) {
  GtkWidget* page = adw_preferences_page_new();
  adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page), "General");
  adw_preferences_page_set_icon_name(ADW_PREFERENCES_PAGE(page), "preferences-system-symbolic");
  // A braced list is evaluated from left to right, so the groups are built, and their on_shown
  // callbacks registered, in the order they appear.
  for (GtkWidget* g : {default_viewer_group(impl), starting_group(impl), editor_group(impl),
                       folder_access_group(impl)})
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(g));
  return page;
}

}  // namespace quarnel::app::gtk
