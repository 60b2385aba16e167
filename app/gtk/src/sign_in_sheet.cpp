// The browser sign-in's sheet: one group of items for the sign-in's phase under the title,
// and Cancel (or Done) at the bottom. Shown, it starts the sign-in; gone, it abandons it.

#include <adwaita.h>

#include <memory>

#include "quarnel/app/sign_in_model.hpp"
#include "settings_rows.hpp"
#include "settings_window_impl.hpp"

namespace quarnel::app::gtk {

namespace sign_in_sheet {

// A message for the user to send to the server's admin, written in the user's voice. Only the host
// varies. The Copy Instructions button puts it on the clipboard.
std::string admin_instructions(const std::string& host) {
  return "Please create an application for Quarnel Studio on " + host +
         " (Admin → Applications, or a group's Applications): name \"Quarnel Studio\", redirect "
         "URI \"http://127.0.0.1/\" (unused, but required), Confidential unticked, scopes "
         "read_api and read_repository. Signing in this way needs GitLab 17.2 or later. Then "
         "send me its Application ID.";
}

// The host of a verification page, for "Enter this code on HOST:".
std::string page_host(const std::string& url, const std::string& fallback) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return fallback;
  std::string rest = url.substr(scheme + 3);
  // The path, query and fragment go before the '@' is looked for; otherwise an '@' in the path
  // would be taken for the end of a user name.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  return rest.empty() ? fallback : rest;
}

}  // namespace sign_in_sheet

namespace {

namespace rows = settings_rows;
using Model = forge_clients::SignInModel;
using Kind = Model::Phase::Kind;

// The sheet's state, owned by its window: show_sign_in attaches it as object data, and it is
// deleted with that data. The handlers capture a plain pointer to it, so none may run once it is
// gone. The widget pointers hold no references of their own.
struct Sheet {
  std::unique_ptr<Model> model;
  // Called at most once, through end(); empty afterwards.
  std::function<void(std::optional<forge::ForgeAccount>)> finished;
  std::function<void()> paste_token;
  std::function<void(const std::string&)> open_url;
  GtkWindow* window = nullptr;
  GtkWidget* items = nullptr;
  GtkWidget* close = nullptr;  // Cancel, or Done
  // What was typed, kept outside the field because the field is thrown away with its phase; a new
  // field starts from this text.
  std::string application_id = {};
  // The phase kind drawn last. Empty before the first update(), so that one goes on to build the
  // items.
  std::optional<Kind> shown = {};

  std::string forge_title = {};  // "GitHub" or "GitLab"

  // finished is emptied before it is called, so a second end() does nothing. The callback runs
  // from a local, so it outlives this object if the callback destroys the window.
  void end(std::optional<forge::ForgeAccount> account) {
    if (auto f = std::exchange(finished, {})) f(std::move(account));
  }

  GtkWidget* add(GtkWidget* w) {
    gtk_widget_set_halign(w, GTK_ALIGN_FILL);
    gtk_box_append(GTK_BOX(items), w);
    return w;
  }
  GtkWidget* text(const std::string& t) {
    GtkWidget* l = gtk_label_new(t.c_str());
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    gtk_label_set_wrap(GTK_LABEL(l), TRUE);
    return add(l);
  }
  // Returns the row, not the label. The label is appended after the spinner, and the waiting phase
  // relies on finding it as the last child.
  GtkWidget* progress(const std::string& t) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    gtk_box_append(GTK_BOX(row), spinner);
    GtkWidget* l = gtk_label_new(t.c_str());
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    gtk_label_set_wrap(GTK_LABEL(l), TRUE);
    gtk_box_append(GTK_BOX(row), l);
    return add(row);
  }
  GtkWidget* icon_text(const char* icon, const std::string& t) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(row), gtk_image_new_from_icon_name(icon));
    GtkWidget* l = gtk_label_new(t.c_str());
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    gtk_label_set_wrap(GTK_LABEL(l), TRUE);
    gtk_label_set_selectable(GTK_LABEL(l), TRUE);
    gtk_box_append(GTK_BOX(row), l);
    return add(row);
  }
  // An empty handler leaves the button unconnected, for a caller that connects its own later. The
  // button keeps its natural width, which add() would stretch to the full row.
  GtkWidget* button(const std::string& label, std::function<void()> on) {
    GtkWidget* b = gtk_button_new_with_label(label.c_str());
    gtk_widget_set_halign(b, GTK_ALIGN_START);
    if (on) rows::on_clicked(b, std::move(on));
    gtk_box_append(GTK_BOX(items), b);
    return b;
  }
  void copy(const std::string& t) {
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window)), t.c_str());
  }

  // Runs once from show_sign_in and then at each change the model reports. It drops the old
  // phase's items and builds the new ones, so whatever must survive a change lives in the Sheet or
  // the model, not in a widget.
  void update() {
    const auto& phase = model->phase();
    // The Application ID field keeps its text and focus while its phase lasts.
    if (shown == phase.kind && phase.kind == Kind::needs_application_id) return;
    shown = phase.kind;
    while (GtkWidget* child = gtk_widget_get_first_child(items))
      gtk_box_remove(GTK_BOX(items), child);
    const std::string& host = model->host();
    switch (phase.kind) {
      case Kind::starting:
        progress("Asking " + host + " for a code…");
        break;
      case Kind::waiting: {
        // A copy, because the button's handler below needs the code after this call has returned.
        // A phase without a code gets a default one instead of failing.
        const auto code = phase.code.value_or(forge::DeviceCode{});
        text("Enter this code on " + sign_in_sheet::page_host(code.verification_url, host) + ":");
        GtkWidget* c = text(code.user_code);
        gtk_label_set_selectable(GTK_LABEL(c), TRUE);
        // text() turns wrapping on; a code broken over two lines would be hard to read and type.
        gtk_label_set_wrap(GTK_LABEL(c), FALSE);
        gtk_widget_add_css_class(c, "monospace");
        gtk_widget_add_css_class(c, "title-1");
        // A screen reader gets the characters one by one instead of trying to say a word: "AB-1"
        // is spelled "A B - 1".
        std::string spelled;
        for (char ch : code.user_code) spelled += (spelled.empty() ? "" : " ") + std::string(1, ch);
        gtk_accessible_update_property(GTK_ACCESSIBLE(c), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       spelled.c_str(), -1);
        // The code is copied before the browser opens, so it can be pasted as soon as the page
        // shows. The button still copies when open_url is empty.
        GtkWidget* open = button("Copy Code and Open " + forge_title, [this, code] {
          copy(code.user_code);
          if (open_url) open_url(code.verification_url);
        });
        gtk_widget_add_css_class(open, "suggested-action");
        GtkWidget* wait = progress("Waiting for you to approve in the browser…");
        gtk_widget_add_css_class(gtk_widget_get_last_child(wait), "dim-label");
        break;
      }
      case Kind::finishing:
        progress("Signing in…");
        break;
      case Kind::done: {
        const auto& a = phase.account;
        // The login if there is a non-empty one, else the account's host, else the model's host
        // when the phase carries no account.
        const std::string who =
            a && a->login && !a->login->empty() ? *a->login : (a ? a->host : host);
        icon_text("emblem-ok-symbolic", "Signed in as " + who + ".");
        if (a && a->forge == core_api::RemoteForge::github) {
          const auto& owners = model->installations();
          std::string note;
          if (owners.empty()) {
            note =
                "Quarnel Studio isn't installed for any of your repositories yet. Install it "
                "to choose which ones it can read.";
          } else {
            note = "Can read repositories of: ";
            for (std::size_t i = 0; i < owners.size(); ++i) {
              // Joins the names as a sentence would: "a", "a and b", "a, b, and c". With three
              // owners, i = 1 adds ", " and i = 2, the last, adds ", and "; with two, i = 1 is
              // already the last and adds " and ".
              if (i)
                note += i + 1 == owners.size() ? (owners.size() > 2 ? ", and " : " and ") : ", ";
              note += owners[i];
            }
          }
          gtk_widget_add_css_class(text(note), "dim-label");
        }
        break;
      }
      case Kind::failed:
        icon_text("dialog-warning-symbolic", phase.message);
        button("Try Again", [this] { model->start(); });
        break;
      case Kind::needs_application_id: {
        text(host +
             " needs an application for Quarnel Studio. If you don't have its Application ID, "
             "ask the server's admin to create one: not confidential, scopes read_api and "
             "read_repository (GitLab 17.2 or later).");
        button("Copy Instructions",
               [this] { copy(sign_in_sheet::admin_instructions(model->host())); });
        GtkWidget* list = gtk_list_box_new();
        gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
        gtk_widget_add_css_class(list, "boxed-list");
        GtkWidget* field = adw_entry_row_new();
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(field), "Application ID");
        // Set before "changed" is connected, so filling the field does not run the handler.
        gtk_editable_set_text(GTK_EDITABLE(field), application_id.c_str());
        gtk_list_box_append(GTK_LIST_BOX(list), field);
        add(list);
        // Made without a handler because the field's handler needs this button first; submit is
        // connected to both further down.
        GtkWidget* go = button("Continue", {});
        // Spaces, tabs and line ends alone count as blank. This only tests the text; what goes to
        // the model is not trimmed.
        auto blank = [](const std::string& t) {
          return t.find_first_not_of(" \t\r\n") == std::string::npos;
        };
        gtk_widget_set_sensitive(go, !blank(application_id));
        rows::on_signal(field, "changed", [this, field, go, blank] {
          application_id = gtk_editable_get_text(GTK_EDITABLE(field));
          gtk_widget_set_sensitive(go, !blank(application_id));
        });
        // Checks for blank again, since Enter in the field gets here even while Continue is greyed
        // out.
        auto submit = [this, blank] {
          if (!blank(application_id)) model->set_application_id(application_id);
        };
        rows::on_signal(field, "entry-activated", submit);
        rows::on_clicked(go, submit);
        break;
      }
      case Kind::unsupported:
        text(phase.message.empty()
                 ? "This server doesn't support signing in here; paste a read-only token instead."
                 : phase.message);
        button("Paste a Token", [this] {
          // Taken out of the Sheet before end(), because finished may destroy the window and the
          // Sheet with it. The local copy can still be called afterwards, once the caller has
          // heard that this sign-in gave no account.
          auto paste = std::exchange(paste_token, {});
          model->cancel();
          end(std::nullopt);
          if (paste) paste();
        });
        break;
      case Kind::application_id_rejected:
        icon_text("dialog-warning-symbolic",
                  "The server didn't accept the Application ID. Check it with the server's admin.");
        button("Change Application ID", [this] {
          // Filled in before the model changes phase, because the field built for that phase takes
          // its text from here.
          application_id = model->saved_application_id();
          model->change_application_id();
        });
        break;
    }
    const bool done = phase.kind == Kind::done;
    gtk_button_set_label(GTK_BUTTON(close), done ? "Done" : "Cancel");
    if (done)
      gtk_widget_add_css_class(close, "suggested-action");
    else
      gtk_widget_remove_css_class(close, "suggested-action");
    // Enter presses Done once signed in. Before that there is no default button, so a stray Enter
    // can't cancel the sign-in.
    gtk_window_set_default_widget(window, done ? close : nullptr);
  }
};

}  // namespace

// Builds the sheet and returns its window. Cancel and Done don't close the window themselves; they
// report through finished. Destroying the window abandons the attempt without calling finished.
GtkWindow* show_sign_in(GtkWindow* parent, std::unique_ptr<forge_clients::SignInModel> model,
                        core_api::RemoteForge forge,
                        std::function<void(const std::string&)> open_url,
                        std::function<void(std::optional<forge::ForgeAccount>)> finished,
                        std::function<void()> paste_token) {
  // The values follow the order of Sheet's fields, which differs from the order of this function's
  // parameters.
  auto* s =
      new Sheet{std::move(model), std::move(finished), std::move(paste_token), std::move(open_url)};
  s->forge_title = forge == core_api::RemoteForge::github ? "GitHub" : "GitLab";
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  s->window = window;
  g_object_set_data_full(
      G_OBJECT(window), "quarnel-sign-in", s, +[](gpointer data) {
        auto* sheet = static_cast<Sheet*>(data);
        // Cleared first, so that cancel() can't call update() on widgets that are already gone.
        sheet->model->on_change = {};
        sheet->model->cancel();  // gone: the running attempt is abandoned
        delete sheet;
      });
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_default_size(window, 440, -1);
  if (parent) gtk_window_set_transient_for(window, parent);
  gtk_window_set_destroy_with_parent(window, TRUE);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  // The window's width less the margins of 24 on either side: 392.
  gtk_widget_set_size_request(column, 440 - 48, -1);
  for (auto side : {&gtk_widget_set_margin_start, &gtk_widget_set_margin_end,
                    &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom})
    side(column, 24);
  s->items = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  GtkWidget* bottom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_hexpand(space, TRUE);
  gtk_box_append(GTK_BOX(bottom), space);
  s->close = gtk_button_new_with_label("Cancel");
  // Decides by the phase at the time of the click, not by the label. Nothing touches the Sheet
  // after end(), which may have led to its deletion.
  rows::on_clicked(s->close, [s] {
    if (s->model->phase().kind == Kind::done) {
      s->end(s->model->phase().account);
      return;
    }
    s->model->cancel();
    s->end(std::nullopt);
  });
  gtk_box_append(GTK_BOX(bottom), s->close);

  const std::string heading = "Sign in with " + s->forge_title;
  gtk_window_set_title(window, heading.c_str());
  GtkWidget* title = gtk_label_new(heading.c_str());
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_widget_add_css_class(title, "title-2");
  gtk_box_append(GTK_BOX(column), title);
  gtk_box_append(GTK_BOX(column), s->items);
  gtk_box_append(GTK_BOX(column), bottom);
  gtk_window_set_child(window, column);
  // Set only now because update() needs items and close to exist. The call that follows draws the
  // first phase before anything has started.
  s->model->on_change = [s] { s->update(); };
  s->update();

  // Escape is Cancel, or Done.
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                       gtk_callback_action_new(
                           +[](GtkWidget* w, GVariant*, gpointer) -> gboolean {
                             auto* sheet = static_cast<Sheet*>(
                                 g_object_get_data(G_OBJECT(w), "quarnel-sign-in"));
                             // Goes through the button's own click, so Escape and the button can't
                             // come to differ.
                             if (sheet) g_signal_emit_by_name(sheet->close, "clicked");
                             return TRUE;
                           },
                           nullptr, nullptr)));
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  gtk_window_present(window);
  // A model that begins in another phase, such as needs_application_id, waits for the user
  // instead.
  if (s->model->phase().kind == Kind::starting) s->model->start();
  return window;
}

}  // namespace quarnel::app::gtk
