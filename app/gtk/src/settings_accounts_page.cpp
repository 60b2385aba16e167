// The Accounts pane: the reader's forge accounts, adding one by token and signing out of
// one. The list is never edited here: after anything that may change it, it is read again
// from the token store, whose order it shows.

#include <memory>
#include <optional>

#include "quarnel/app/accounts_pane.hpp"
#include "quarnel/app/alerts.hpp"
#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/settings_window.hpp"
#include "quarnel/app/sign_in_model.hpp"
#include "settings_rows.hpp"
#include "settings_window_impl.hpp"

namespace quarnel::app::gtk {

namespace accounts_pane {

using Server = forge_clients::RemoteAccounts::Server;

// An account whose login is missing or an empty string is titled by its host, so a row never has a
// blank title unless the host is blank too.
std::string row_title(const forge::ForgeAccount& account) {
  return account.login && !account.login->empty() ? *account.login : account.host;
}

std::string sign_out_title(const forge::ForgeAccount& account) {
  return "Sign out of " + forge_clients::RemoteAccounts::name(account) + " on " + account.host +
         "?";
}

// The listed accounts include the one being signed out, so a count of 1 means it is the last on
// its host. With two accounts on one host the count is 2 and the second message is chosen. Only
// hosts are compared, not the kind of forge.
std::string sign_out_message(const forge::ForgeAccount& account,
                             const std::vector<forge::ForgeAccount>& listed) {
  int same_host = 0;
  for (const auto& a : listed)
    if (a.host == account.host) ++same_host;
  if (same_host < 2)
    return "The token is deleted from this computer. Copies downloaded from this server and your "
           "notes on its documents are deleted, including copies kept offline. Its favorites "
           "stay listed.";
  return "The token is deleted from this computer. Other accounts on this server keep their "
         "copies.";
}

// The order matters: ask_sign_out reads the answer as an index into this list and takes a length
// of three to mean that index 1 is the revoke button.
std::vector<std::string> sign_out_buttons(const forge::ForgeAccount& account) {
  if (account.forge == core_api::RemoteForge::github)
    return {"Sign Out", "Sign Out and Revoke on GitHub…", "Cancel"};
  return {"Sign Out", "Cancel"};
}

std::string footer(Server server) {
  return "Signing in opens " + std::string(forge_clients::RemoteAccounts::title(server)) +
         " in your browser to approve read-only access. Or paste a read-only token. GitHub: a "
         "fine-grained token with Contents: read-only. GitLab: a token with read_api.";
}

// Decides only whether the Add Account button can be pressed; the trimming itself is left to
// cleaned_token.
bool has_token(std::string_view typed) {
  return typed.find_first_not_of(" \t") != std::string_view::npos;
}

// Trims both ends and leaves inner whitespace alone. For two spaces, "abc" and a newline, first is
// 2 and the last kept index is 4, so 4 - 2 + 1 = 3 characters are copied.
std::string cleaned_token(std::string_view typed) {
  constexpr std::string_view space = " \t\r\n\v\f";
  const auto first = typed.find_first_not_of(space);
  // Text with nothing but whitespace has to leave here, as substr would throw on a start of npos.
  if (first == std::string_view::npos) return {};
  return std::string(typed.substr(first, typed.find_last_not_of(space) - first + 1));
}

}  // namespace accounts_pane

// Splits the work in two: the check runs on the pool, then its result goes to the main executor,
// where the account is added. An empty outcome given to done means that server and host made no
// usable target and nothing was checked; otherwise done gets whatever remote.add returns.
void add_account(AccountServices& services, const std::string& token,
                 forge_clients::RemoteAccounts::Server server, const std::string& host,
                 std::function<void(std::optional<forge_clients::RemoteAccounts::Outcome>)> done) {
  const auto where = services.remote.target(server, host);
  if (!where) {
    // Posted, not called on the spot, so done is reached through the main executor on this path as
    // on the other one.
    services.main.post([done = std::move(done)] { done(std::nullopt); });
    return;
  }
  // The jobs hold a bare pointer, so the services must outlive any check still running.
  auto* s = &services;
  runtime::run_in_background(
      services.pool, runtime::Priority::user_initiated, services.main,
      [s, clean = accounts_pane::cleaned_token(token), where = *where] {
        // A check function set on the services takes the place of the remote one.
        return s->check ? s->check(clean, where.forge, where.host)
                        : s->remote.check(clean, where.forge, where.host, false);
      },
      [s, token, server, host, done = std::move(done)](forge::ForgeResult<std::string> login) {
        done(s->remote.add(token, server, host, s->tokens,
                           [&login](const std::string&, core_api::RemoteForge, const std::string&) {
                             return login;
                           }));
      });
}

namespace {

namespace rows = settings_rows;
namespace pane = accounts_pane;
using Server = forge_clients::RemoteAccounts::Server;

// State and actions of the pane. It is allocated by build_accounts_page and freed with the page;
// the widget pointers are borrowed from the page's tree. It must not be moved or copied, since
// signal handlers and weak pointers hold its address.
struct AccountsPane {
  SettingsWindow::Impl& impl;
  AccountServices& services;
  // Work that may finish after the page is gone keeps a weak reference to this and gives up once
  // it has expired, before it touches the pane.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // The token store's list as of the last reload, also used to count the accounts that share a
  // host on sign-out.
  std::vector<forge::ForgeAccount> accounts = {};
  // The Server combo starts at index 0, so this initial value has to agree with the first entry of
  // all_servers.
  Server server = Server::github;
  // True from the start of add until its callback; meanwhile a second add is refused and the
  // spinner turns.
  bool checking = false;

  GtkWidget* list_group = nullptr;
  GtkWidget* empty = nullptr;
  std::vector<GtkWidget*> account_rows = {};
  GtkWidget* host_row = nullptr;
  GtkWidget* host = nullptr;
  GtkWidget* token = nullptr;
  GtkWidget* error = nullptr;
  GtkWidget* spinner = nullptr;
  GtkWidget* add_button = nullptr;
  GtkWidget* import_button = nullptr;
  GtkWidget* sign_in_button = nullptr;
  GtkWidget* footer = nullptr;
  // The sheets while they are up: weak pointers, cleared as the windows go.
  GtkWindow* import_sheet = nullptr;
  GtkWindow* sign_in_sheet = nullptr;

  // GObject sets the slot to null when the sheet goes away, which is how the "already open" tests
  // learn of it. The registration holds the slot's address, so it must be removed before the pane
  // is freed.
  void keep(GtkWindow*& slot, GtkWindow* sheet) {
    slot = sheet;
    g_object_add_weak_pointer(G_OBJECT(sheet), reinterpret_cast<gpointer*>(&slot));
  }
  // Closed once the sheet's own handler has returned.
  void close(GtkWindow*& slot) {
    // Emptying the slot first lets a new sheet be opened at once. The weak pointer has to go as
    // well: left in place, the old sheet's destruction would later clear a slot that may by then
    // hold the new one.
    GtkWindow* sheet = std::exchange(slot, nullptr);
    if (!sheet) return;
    g_object_remove_weak_pointer(G_OBJECT(sheet), reinterpret_cast<gpointer*>(&slot));
    // This reference keeps the window valid until the postponed call has destroyed it.
    g_object_ref(sheet);
    rows::later(alive, [sheet] {
      gtk_window_destroy(sheet);
      g_object_unref(sheet);
    });
  }

  // Empty when the chosen server and the typed host don't make a usable target. The add, import
  // and sign-in buttons depend on it, and their handlers ask again.
  std::optional<forge_clients::RemoteAccounts::Target> target() const {
    return services.remote.target(server, gtk_editable_get_text(GTK_EDITABLE(host)));
  }

  // Shows or hides the label's parent, so the warning icon beside it goes along. The label must
  // stay a direct child of that box.
  void set_error(const std::optional<std::string>& message) {
    gtk_label_set_text(GTK_LABEL(error), message ? message->c_str() : "");
    gtk_widget_set_visible(gtk_widget_get_parent(error), message.has_value());
  }

  // Derives the form's state afresh from server, checking and the two entries, so it has to be
  // called after any of them changes. Every widget it uses must already exist.
  void update() {
    gtk_widget_set_visible(host_row, server == Server::gitlab_server);
    gtk_label_set_text(GTK_LABEL(footer), pane::footer(server).c_str());
    gtk_button_set_label(GTK_BUTTON(import_button),
                         server == Server::github ? "Use My gh Login…" : "Use My glab Login…");
    gtk_widget_set_sensitive(import_button, target().has_value());
    gtk_widget_set_visible(sign_in_button, forge_clients::SignInModel::is_available(server));
    gtk_button_set_label(GTK_BUTTON(sign_in_button), server == Server::github
                                                         ? "Sign in with GitHub…"
                                                         : "Sign in with GitLab…");
    gtk_widget_set_sensitive(sign_in_button, target().has_value());
    gtk_widget_set_visible(spinner, checking);
    gtk_spinner_set_spinning(GTK_SPINNER(spinner), checking);
    gtk_widget_set_sensitive(
        add_button, !checking && pane::has_token(gtk_editable_get_text(GTK_EDITABLE(token))) &&
                        target().has_value());
  }

  // Replaces all account rows by what the store holds now. Only the rows recorded in account_rows
  // are removed, because the same group also holds the empty-list label and the caption, which
  // stay.
  void reload() {
    accounts = services.tokens.accounts();
    for (GtkWidget* r : account_rows)
      adw_preferences_group_remove(ADW_PREFERENCES_GROUP(list_group), r);
    account_rows.clear();
    gtk_widget_set_visible(empty, accounts.empty());
    for (const auto& account : accounts) {
      GtkWidget* row = rows::action_row(pane::row_title(account).c_str(), account.host.c_str());
      // Logins and hosts are plain text; with markup on, a "&" or "<" in one would be parsed as
      // Pango markup.
      adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
      GtkWidget* sign_out = gtk_button_new_with_label("Sign Out…");
      gtk_widget_set_valign(sign_out, GTK_ALIGN_CENTER);
      // The account is captured by value, since the next reload replaces the vector that the loop
      // variable refers to.
      rows::on_clicked(sign_out, [this, account] { ask_sign_out(account); });
      adw_action_row_add_suffix(ADW_ACTION_ROW(row), sign_out);
      rows::add(list_group, row);
      account_rows.push_back(row);
    }
  }

  // Repeats the button's conditions, then locks the form by setting checking before the background
  // check starts. A failure leaves the typed token in place to be corrected.
  void add() {
    const auto where = target();
    if (!where || checking) return;
    checking = true;
    set_error(std::nullopt);
    update();
    std::weak_ptr<bool> weak = alive;
    add_account(services, gtk_editable_get_text(GTK_EDITABLE(token)), server,
                gtk_editable_get_text(GTK_EDITABLE(host)),
                [this, weak](std::optional<forge_clients::RemoteAccounts::Outcome> outcome) {
                  // Must come first: the check can outlast the page, and then this points to freed
                  // memory.
                  if (weak.expired()) return;
                  checking = false;
                  if (outcome) {
                    if (const auto* failed =
                            std::get_if<forge_clients::RemoteAccounts::Failed>(&*outcome)) {
                      set_error(failed->message);
                    } else {
                      // Success clears the token from the field. These edits can fire "changed"
                      // and so run update in between, which is fine as checking is already false.
                      gtk_editable_set_text(GTK_EDITABLE(token), "");
                      gtk_editable_set_text(GTK_EDITABLE(host), "");
                      reload();
                    }
                  }
                  update();
                });
  }

  void import_login() {
    const auto where = target();
    if (!where || import_sheet) return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    // Goes by the display's runtime type name, so no Wayland-specific header is needed. Any other
    // kind of display counts as X11.
    const auto session = std::string_view(G_OBJECT_TYPE_NAME(display)) == "GdkWaylandDisplay"
                             ? CliTokenImport::Session::wayland
                             : CliTokenImport::Session::x11;
    GdkClipboard* clipboard = gdk_display_get_clipboard(display);
    // The import model reaches the clipboard through these two functions: one reads its text
    // asynchronously, the other empties it.
    CliTokenImport::Clipboard board{
        [clipboard](std::function<void(std::optional<std::string>)> got) {
          // GTK takes a plain function pointer and one data pointer, so the callback can't
          // capture. The answer function is moved to the heap, passed as data, and freed by the
          // unique_ptr once it has been called.
          gdk_clipboard_read_text_async(
              clipboard, nullptr,
              +[](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(std::optional<std::string>)>> answer(
                    static_cast<std::function<void(std::optional<std::string>)>*>(data));
                // Null means that the read failed or there was no text, and is passed on as an
                // empty optional. Any text returned belongs to the caller, hence g_free.
                char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
                std::optional<std::string> out;
                if (text) out = text;
                g_free(text);
                (*answer)(std::move(out));
              },
              new std::function<void(std::optional<std::string>)>(std::move(got)));
        },
        [clipboard] { gdk_clipboard_set_content(clipboard, nullptr); }};
    auto* s = &services;
    // The token found by the import goes through the same add_account as a typed one, so it is
    // checked and stored in the same way.
    auto model = std::make_unique<CliTokenImport>(
        server, where->host, session, std::move(board),
        [s](const std::string& token, CliTokenImport::Server server, const std::string& host,
            std::function<void(CliTokenImport::Outcome)> done) {
          add_account(*s, token, server, host, std::move(done));
        });
    std::weak_ptr<bool> weak = alive;
    GtkWindow* sheet = show_cli_token_import(impl.window, std::move(model), [this, weak] {
      if (weak.expired()) return;
      // The sheet closes itself.
      if (import_sheet)
        g_object_remove_weak_pointer(G_OBJECT(import_sheet),
                                     reinterpret_cast<gpointer*>(&import_sheet));
      // With the slot emptied here, the pane's teardown won't destroy a sheet that is already
      // closing, and another import can be started.
      import_sheet = nullptr;
      reload();
    });
    keep(import_sheet, sheet);
  }

  // Does nothing while a sign-in sheet is up. For a GitLab server the host is remembered before
  // the sheet opens, so it is kept even if the sign-in is abandoned.
  void start_sign_in() {
    const auto where = target();
    if (!where || sign_in_sheet) return;
    auto& defaults = impl.services.defaults;
    if (server == Server::gitlab_server)
      forge_clients::RemoteAccounts::remember_gitlab_host(where->host, defaults);
    set_error(std::nullopt);
    auto* pool = &services.pool;
    auto model = std::make_unique<forge_clients::SignInModel>(
        where->forge, where->host, services.tokens, services.routing, defaults,
        services.remote.hosts, services.main,
        [pool](runtime::Job job) { pool->post(runtime::Priority::user_initiated, std::move(job)); },
        services.sign_in, services.remote.session);
    std::weak_ptr<bool> weak = alive;
    GtkWindow* sheet = show_sign_in(
        impl.window, std::move(model), where->forge,
        [this](const std::string& url) {
          if (impl.services.open_url) impl.services.open_url(url);
        },
        [this, weak](std::optional<forge::ForgeAccount>) {
          if (weak.expired()) return;
          // This runs inside the sheet's own handler, so the window is destroyed later through
          // close. The account passed in is ignored, as reload reads the store.
          close(sign_in_sheet);
          reload();
        },
        // Back in the pane, the reader types the token into the Token field.
        [] {});
    keep(sign_in_sheet, sheet);
  }

  void ask_sign_out(const forge::ForgeAccount& account) {
    const auto buttons = pane::sign_out_buttons(account);
    const bool revoke_offered = buttons.size() == 3;
    std::weak_ptr<bool> weak = alive;
    // The handler owns a copy of the account: signing out reloads the list, which removes the row
    // whose button held the one passed in.
    alerts::ask(
        pane::sign_out_title(account), pane::sign_out_message(account, accounts), buttons, {},
        [this, weak, account, revoke_offered](int chosen) {
          if (weak.expired()) return;
          // Index 1 has two meanings. With three buttons it is revoke: the account is signed out
          // here and the authorizations page is opened in the browser. With two it is Cancel, and
          // revoke_offered keeps it from doing anything.
          const bool revoke = revoke_offered && chosen == 1;
          if (chosen == 0 || revoke) sign_out(account);
          if (revoke && impl.services.open_url)
            impl.services.open_url(services.remote.github_authorizations_url());
        },
        impl.window);
  }

  // On failure the rows stay as they are and the reason appears in the form's error line.
  void sign_out(const forge::ForgeAccount& account) {
    auto removed = services.remote.remove(account, services.tokens, services.routing);
    if (!removed) {
      set_error(removed.error().message());
      return;
    }
    reload();
  }
};

GtkWidget* text_row(const char* title, GtkWidget* entry) {
  GtkWidget* row = rows::action_row(title);
  gtk_widget_set_valign(entry, GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(entry, TRUE);
  adw_action_row_add_suffix(ADW_ACTION_ROW(row), entry);
  return row;
}

}  // namespace

GtkWidget* build_accounts_page(SettingsWindow::Impl& impl) {
  GtkWidget* page = adw_preferences_page_new();
  adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page), "Accounts");
  adw_preferences_page_set_icon_name(ADW_PREFERENCES_PAGE(page), "dialog-password-symbolic");
  if (!impl.services.accounts) {
    GtkWidget* group = rows::group(nullptr);
    rows::add(group, rows::caption("Accounts are not available in this window."));
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(group));
    return page;
  }
  auto* p = new AccountsPane{impl, *impl.services.accounts};
  // Ties the pane's life to the page. Open sheets are detached from their slots before they are
  // destroyed, so nothing writes into the pane afterwards, and the delete comes last.
  g_object_set_data_full(
      G_OBJECT(page), "quarnel-accounts-pane", p, +[](gpointer data) {
        auto* pane = static_cast<AccountsPane*>(data);
        *pane->alive = false;
        for (GtkWindow** slot : {&pane->import_sheet, &pane->sign_in_sheet})
          if (GtkWindow* sheet = std::exchange(*slot, nullptr)) {
            g_object_remove_weak_pointer(G_OBJECT(sheet), reinterpret_cast<gpointer*>(slot));
            gtk_window_destroy(sheet);
          }
        delete pane;
      });

  p->list_group = rows::group("Accounts");
  p->empty = gtk_label_new(pane::kNoAccounts);
  gtk_label_set_xalign(GTK_LABEL(p->empty), 0);
  gtk_label_set_wrap(GTK_LABEL(p->empty), TRUE);
  gtk_widget_add_css_class(p->empty, "dim-label");
  rows::add(p->list_group, p->empty);
  // A group shows its rows first, then its other widgets: the footer stays below the rows.
  rows::add(p->list_group,
            rows::caption("Tokens stay in this computer's keyring and are sent only to their own "
                          "server: when you open or refresh a repository, load its images or "
                          "keep it offline."));
  adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(p->list_group));

  GtkWidget* add = rows::group("Add an account");
  std::vector<std::string> titles;
  // Titles are added in the order of all_servers, so the combo's index can be used directly as an
  // index into that array.
  for (Server s : forge_clients::RemoteAccounts::all_servers)
    titles.emplace_back(forge_clients::RemoteAccounts::title(s));
  rows::add(add, rows::combo("Server", titles, 0, [p](guint i) {
              // Also catches GTK's "nothing selected" position, which is the largest guint.
              if (i >= std::size(forge_clients::RemoteAccounts::all_servers)) return;
              p->server = forge_clients::RemoteAccounts::all_servers[i];
              p->update();
            }));
  p->host = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(p->host), "gitlab.example.com");
  p->host_row = text_row("Host", p->host);
  rows::add(add, p->host_row);
  p->token = gtk_password_entry_new();
  // Without the peek icon the field offers no button to reveal the token.
  gtk_password_entry_set_show_peek_icon(GTK_PASSWORD_ENTRY(p->token), FALSE);
  GtkWidget* tools = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_margin_top(tools, 8);
  gtk_widget_set_halign(tools, GTK_ALIGN_END);
  // This label and the sign-in button's are only initial; update sets both to match the server.
  p->import_button = gtk_button_new_with_label("Use My gh Login…");
  rows::on_clicked(p->import_button, [p] { p->import_login(); });
  gtk_box_append(GTK_BOX(tools), p->import_button);
  p->sign_in_button = gtk_button_new_with_label("Sign in with GitLab…");
  rows::on_clicked(p->sign_in_button, [p] { p->start_sign_in(); });
  gtk_box_append(GTK_BOX(tools), p->sign_in_button);
  rows::add(add, tools);
  rows::add(add, text_row("Token", p->token));
  // Return in the token field adds nothing: only the button does.
  for (GtkWidget* entry : {p->host, p->token})
    rows::on_signal(entry, "changed", [p] { p->update(); });

  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_margin_top(bar, 8);
  GtkWidget* error_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(error_box), gtk_image_new_from_icon_name("dialog-warning-symbolic"));
  p->error = gtk_label_new("");
  gtk_label_set_wrap(GTK_LABEL(p->error), TRUE);
  gtk_label_set_xalign(GTK_LABEL(p->error), 0);
  gtk_box_append(GTK_BOX(error_box), p->error);
  gtk_widget_add_css_class(error_box, "dim-label");
  gtk_widget_set_hexpand(error_box, TRUE);
  gtk_box_append(GTK_BOX(bar), error_box);
  // While the error box is hidden, this empty box takes the spare width and keeps the spinner and
  // button at the right edge.
  GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_hexpand(space, TRUE);
  gtk_box_append(GTK_BOX(bar), space);
  p->spinner = gtk_spinner_new();
  gtk_box_append(GTK_BOX(bar), p->spinner);
  p->add_button = gtk_button_new_with_label("Add Account");
  rows::on_clicked(p->add_button, [p] { p->add(); });
  gtk_box_append(GTK_BOX(bar), p->add_button);
  rows::add(add, bar);
  p->footer = rows::caption("");
  rows::add(add, p->footer);
  adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(add));

  // These need every widget above to be in place. The error box starts hidden, the rows are filled
  // from the store, and update settles the buttons.
  p->set_error(std::nullopt);
  p->reload();
  p->update();
  // Accounts may change elsewhere while the pane is out of view, so the list is read again when
  // shown. The handler holds a bare pointer and may run only while the page exists.
  impl.on_shown.push_back([p] { p->reload(); });
  return page;
}

}  // namespace quarnel::app::gtk
