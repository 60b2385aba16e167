// The sheet of the command-line token import: the command to run, Copy, and Paste from
// Clipboard; Escape is Cancel, Return the button that ends or goes on.

#include <adwaita.h>

#include <memory>

#include "quarnel/app/cli_token_import.hpp"
#include "settings_rows.hpp"
#include "settings_window_impl.hpp"

namespace quarnel::app::gtk {

namespace {

namespace rows = settings_rows;

// All state of one sheet, reached from the window's handlers through a plain pointer. The window
// owns this object and the widget tree owns the widgets, so the pointers below are borrowed and
// hold as long as the window does.
struct Sheet {
  std::unique_ptr<CliTokenImport> model;
  // Emptied by the first call of finish(), so it runs at most once.
  std::function<void()> finished;
  GtkWindow* window = nullptr;
  GtkWidget* error_box = nullptr;
  GtkWidget* error = nullptr;
  GtkWidget* added_box = nullptr;
  GtkWidget* added = nullptr;
  GtkWidget* spinner = nullptr;
  GtkWidget* cancel = nullptr;
  GtkWidget* paste = nullptr;
  GtkWidget* done = nullptr;

  // Derives what is visible from the model alone, so it can run after every change in any order.
  // Before an import Cancel and Paste show; afterwards Done and the added text take their place.
  // All widget pointers must be set before the first call.
  void update() {
    const bool imported = model->imported().has_value();
    gtk_widget_set_visible(error_box, model->error().has_value());
    // The label copies its text, so the pointer into the model's string need not outlive the call.
    gtk_label_set_text(GTK_LABEL(error), model->error() ? model->error()->c_str() : "");
    gtk_widget_set_visible(added_box, imported);
    gtk_label_set_text(GTK_LABEL(added), model->added_text().value_or("").c_str());
    gtk_widget_set_visible(spinner, model->checking());
    gtk_spinner_set_spinning(GTK_SPINNER(spinner), model->checking());
    gtk_widget_set_visible(cancel, !imported);
    gtk_widget_set_visible(paste, !imported);
    // Paste stays visible but greyed while a check runs, which keeps a second paste from being
    // started with the button.
    gtk_widget_set_sensitive(paste, !model->checking());
    gtk_widget_set_visible(done, imported);
    // Return activates the default widget, so it has to move to Done when Paste is hidden.
    gtk_window_set_default_widget(window, imported ? done : paste);
  }

  // Once: the owner reloads its accounts; the window goes after its handlers have run.
  void finish() {
    // The exchange empties the member before the call, so a callback that leads back here finds
    // nothing to run a second time. gtk_window_destroy does not emit close-request, so the handler
    // below is not entered again. Nothing may touch the members after the destroy, as the sheet
    // can go with its window.
    if (auto f = std::exchange(finished, {})) f();
    gtk_window_destroy(window);
  }
};

// Left-aligned text; wrapping is turned off for the title and for the command, which must stay on
// one line.
GtkWidget* label(const std::string& text, bool wrap = true) {
  GtkWidget* l = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(l), 0);
  gtk_label_set_wrap(GTK_LABEL(l), wrap);
  return l;
}

// Puts an icon before a text that takes the remaining width. Callers that hide the returned box
// hide the icon along with the text. The icon is held at the top, beside the first line of a text
// that wraps.
GtkWidget* with_icon(const char* icon, GtkWidget* text) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* image = gtk_image_new_from_icon_name(icon);
  gtk_widget_set_valign(image, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(box), image);
  gtk_widget_set_hexpand(text, TRUE);
  gtk_box_append(GTK_BOX(box), text);
  return box;
}

}  // namespace

// Takes over the model and returns the window already presented. The finished callback runs on
// Cancel, Escape and closing as well as on Done, so it does not by itself mean that an account was
// added.
GtkWindow* show_cli_token_import(GtkWindow* parent, std::unique_ptr<CliTokenImport> model,
                                 std::function<void()> finished) {
  auto* s = new Sheet{std::move(model), std::move(finished)};
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  s->window = window;
  // Ties the sheet to the window: GLib calls the deleter when the window object is finalized, and
  // the model goes with the sheet. The same key is used by the close handler to find the sheet
  // again.
  g_object_set_data_full(
      G_OBJECT(window), "quarnel-cli-token-import", s,
      +[](gpointer data) { delete static_cast<Sheet*>(data); });
  gtk_window_set_title(window, s->model->title().c_str());
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_default_size(window, 480, -1);
  if (parent) gtk_window_set_transient_for(window, parent);
  gtk_window_set_destroy_with_parent(window, TRUE);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
  // The window's 480 less the two side margins of 24 leaves 432 for the column.
  gtk_widget_set_size_request(column, 480 - 48, -1);
  // The four setters share one signature, so they can be looped over as function pointers.
  for (auto side : {&gtk_widget_set_margin_start, &gtk_widget_set_margin_end,
                    &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom})
    side(column, 24);
  GtkWidget* title = label(s->model->title(), false);
  gtk_widget_add_css_class(title, "title-2");
  gtk_box_append(GTK_BOX(column), title);
  gtk_box_append(GTK_BOX(column), label(s->model->explanation()));

  GtkWidget* command_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_add_css_class(command_box, "card");
  GtkWidget* command = label(s->model->command(), false);
  gtk_label_set_selectable(GTK_LABEL(command), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(command), PANGO_ELLIPSIZE_NONE);
  gtk_widget_add_css_class(command, "monospace");
  gtk_widget_set_valign(command, GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(command, TRUE);
  for (auto side : {&gtk_widget_set_margin_start, &gtk_widget_set_margin_end,
                    &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom})
    side(command, 8);
  // One line that scrolls sideways, so that a long host keeps the sheet its width.
  GtkWidget* line = gtk_scrolled_window_new();
  // Scrolls sideways only; the natural height is passed on, so the row is as tall as the command's
  // line.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(line), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(line), TRUE);
  gtk_widget_set_hexpand(line, TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(line), command);
  gtk_box_append(GTK_BOX(command_box), line);
  GtkWidget* copy = gtk_button_new_with_label("Copy");
  gtk_widget_set_valign(copy, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_end(copy, 8);
  // Copies the command from the model, so a partial selection in the label makes no difference.
  rows::on_clicked(copy, [s] {
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(s->window));
    gdk_clipboard_set_text(clipboard, s->model->command().c_str());
  });
  gtk_box_append(GTK_BOX(command_box), copy);
  gtk_box_append(GTK_BOX(column), command_box);

  GtkWidget* note = label(s->model->note());
  gtk_widget_add_css_class(note, "dim-label");
  gtk_box_append(GTK_BOX(column), with_icon("dialog-information-symbolic", note));

  s->error = label("");
  gtk_label_set_selectable(GTK_LABEL(s->error), TRUE);
  s->error_box = with_icon("dialog-warning-symbolic", s->error);
  gtk_widget_add_css_class(s->error_box, "dim-label");
  gtk_box_append(GTK_BOX(column), s->error_box);
  s->added = label("");
  s->added_box = with_icon("emblem-ok-symbolic", s->added);
  gtk_box_append(GTK_BOX(column), s->added_box);

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  s->spinner = gtk_spinner_new();
  gtk_widget_set_valign(s->spinner, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(buttons), s->spinner);
  // An empty box that expands, keeping the spinner at the left edge and pushing the buttons to the
  // right.
  GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_hexpand(space, TRUE);
  gtk_box_append(GTK_BOX(buttons), space);
  s->cancel = gtk_button_new_with_label("Cancel");
  rows::on_clicked(s->cancel, [s] { s->finish(); });
  gtk_box_append(GTK_BOX(buttons), s->cancel);
  s->paste = gtk_button_new_with_label("Paste from Clipboard");
  gtk_widget_add_css_class(s->paste, "suggested-action");
  // Returns nothing to act on here; the outcome reaches the sheet through the model's changed
  // callback.
  rows::on_clicked(s->paste, [s] { s->model->paste(); });
  gtk_box_append(GTK_BOX(buttons), s->paste);
  s->done = gtk_button_new_with_label("Done");
  gtk_widget_add_css_class(s->done, "suggested-action");
  rows::on_clicked(s->done, [s] { s->finish(); });
  gtk_box_append(GTK_BOX(buttons), s->done);
  gtk_box_append(GTK_BOX(column), buttons);
  gtk_window_set_child(window, column);

  // Escape is Cancel, or Done once an account was added; closing the window is the same.
  GtkEventController* keys = gtk_shortcut_controller_new();
  // Bound without modifiers. It asks the window to close instead of calling finish(), so Escape
  // and the window's own close button share the one handler below.
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                       gtk_callback_action_new(
                           +[](GtkWidget* w, GVariant*, gpointer) -> gboolean {
                             gtk_window_close(GTK_WINDOW(w));
                             return TRUE;
                           },
                           nullptr, nullptr)));
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  // finish() destroys the window itself, so TRUE keeps GTK's default close handling from doing it
  // as well.
  g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow* w, gpointer) -> gboolean {
                     auto* sheet = static_cast<Sheet*>(
                         g_object_get_data(G_OBJECT(w), "quarnel-cli-token-import"));
                     if (sheet) sheet->finish();
                     return TRUE;
                   }),
                   nullptr);

  // Hooked up last, since update() writes to every widget made above. The call by hand settles the
  // first state before the window shows, so the error and added rows do not flash up empty.
  s->model->changed = [s] { s->update(); };
  s->update();
  gtk_window_present(window);
  return window;
}

}  // namespace quarnel::app::gtk
