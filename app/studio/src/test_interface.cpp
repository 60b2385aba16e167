/*
 * Lets a test drive the running application over D-Bus: open documents, press buttons, run page
 * scripts and read state as JSON. The constructor registers one object on the bus, and method_call
 * compares the method's name and passes the work to the application's windows and services, with
 * helpers above it for the longer steps. Answers that have to wait, such as page scripts and
 * network reads, are sent later from a callback or a thread. Without QUARNEL_TEST_INTERFACE at
 * build time, or QUARNEL_STUDIO_TEST set to 1 at run time, nothing is exported.
 */
#include "test_interface.hpp"

#include <thread>
#include <adwaita.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/forges.hpp"
#include "quarnel/app/remote_accounts.hpp"
#include "quarnel/app/remote_mirrors.hpp"
#include "quarnel/app/sent_sync.hpp"
#include "quarnel/app/request_info.hpp"
#include "quarnel/app/document_registry.hpp"
#include "quarnel/app/document_sidebar_view.hpp"
#include "quarnel/app/document_window.hpp"
#include "quarnel/app/mockup_view.hpp"
#include "quarnel/app/mockup_viewer.hpp"
#include "quarnel/app/folder_window.hpp"
#include "quarnel/app/notes_sidebar_view.hpp"
#include "quarnel/app/share_sheet_view.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/settings_window.hpp"
#include "quarnel/app/studio_application.hpp"
#include "quarnel/app/start_window.hpp"
#include "studio_favorites.hpp"
#include "studio_folder_windows.hpp"
#include "studio_mirrors.hpp"
#include "studio_remote.hpp"
#include "studio_shell.hpp"
#include "test_read_aloud.hpp"

namespace quarnel::app::studio {

#ifdef QUARNEL_TEST_INTERFACE

namespace {

// GDBus checks each incoming call against this XML before method_call runs, so the branches read
// their arguments without testing types. A signature therefore lives in three places that must
// agree: here, in the g_variant_get format and in the g_variant_new of the answer. PickFileRow,
// for example, takes u, u and b, is read with "(uub)" and answers "(b)".
constexpr const char* kIntrospection = R"(<node>
  <interface name="studio.quarnel.Studio.Test">
    <method name="ListWindows"><arg type="s" name="json" direction="out"/></method>
    <method name="ListMockups"><arg type="s" name="json" direction="out"/></method>
    <method name="TimeAction">
      <arg type="s" name="action" direction="in"/>
      <arg type="s" name="json" direction="out"/>
    </method>
    <method name="CloseMockups"/>
    <method name="OpenMockup">
      <arg type="s" name="folder" direction="in"/>
      <arg type="s" name="page" direction="in"/>
    </method>
    <method name="MockupScript">
      <arg type="u" name="window" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="s" name="json" direction="out"/>
    </method>
    <method name="ForgeAccounts"><arg type="s" name="json" direction="out"/></method>
    <method name="ForgeResolve">
      <arg type="s" name="link" direction="in"/><arg type="s" name="json" direction="out"/>
    </method>
    <method name="ForgeRequest">
      <arg type="s" name="link" direction="in"/><arg type="s" name="json" direction="out"/>
    </method>
    <method name="MirrorOpen">
      <arg type="s" name="link" direction="in"/><arg type="s" name="json" direction="out"/>
    </method>
    <method name="MirrorRefresh">
      <arg type="s" name="id" direction="in"/><arg type="s" name="json" direction="out"/>
    </method>
    <method name="Mirrors"><arg type="s" name="json" direction="out"/></method>
    <method name="Favorites"><arg type="s" name="json" direction="out"/></method>
    <method name="RunScript">
      <arg type="u" name="window" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="s" name="json" direction="out"/>
    </method>
    <method name="LastAlert"><arg type="s" name="text" direction="out"/></method>
    <method name="ReadAloud">
      <arg type="u" name="window" direction="in"/>
      <arg type="s" name="command" direction="in"/>
      <arg type="s" name="json" direction="out"/>
    </method>
    <method name="Commands">
      <arg type="u" name="window" direction="in"/>
      <arg type="s" name="json" direction="out"/>
    </method>
    <method name="KillWebProcess"><arg type="u" name="window" direction="in"/></method>
    <method name="RetryPreview"><arg type="u" name="window" direction="in"/></method>
    <method name="Open"><arg type="s" name="path" direction="in"/></method>
    <method name="OpenAt">
      <arg type="s" name="path" direction="in"/><arg type="x" name="at" direction="out"/>
    </method>
    <method name="FollowLink">
      <arg type="s" name="link" direction="in"/><arg type="x" name="at" direction="out"/>
    </method>
    <method name="AnswerAlert">
      <arg type="s" name="title" direction="in"/>
      <arg type="u" name="button" direction="in"/>
      <arg type="x" name="at" direction="out"/>
    </method>
    <method name="Activate">
      <arg type="s" name="action" direction="in"/>
      <arg type="b" name="done" direction="out"/>
    </method>
    <method name="WindowOrder"><arg type="s" name="json" direction="out"/></method>
    <method name="StartWindowDo">
      <arg type="s" name="command" direction="in"/>
      <arg type="s" name="argument" direction="in"/>
      <arg type="s" name="json" direction="out"/>
    </method>
    <method name="ListFolderWindows"><arg type="s" name="json" direction="out"/></method>
    <method name="SentSync"><arg type="s" name="json" direction="out"/></method>
    <method name="KillWarmView">
      <arg type="u" name="window" direction="in"/>
      <arg type="b" name="killed" direction="out"/>
    </method>
    <method name="ListDetails"><arg type="s" name="json" direction="out"/></method>
    <method name="RegisteredDocuments"><arg type="u" name="count" direction="out"/></method>
    <method name="NotesChoose">
      <arg type="u" name="window" direction="in"/>
      <arg type="s" name="id" direction="in"/>
      <arg type="s" name="command" direction="in"/>
      <arg type="s" name="text" direction="in"/>
      <arg type="b" name="done" direction="out"/>
    </method>
    <method name="PickFileRow">
      <arg type="u" name="window" direction="in"/>
      <arg type="u" name="row" direction="in"/>
      <arg type="b" name="new_tab" direction="in"/>
      <arg type="b" name="picked" direction="out"/>
    </method>
    <method name="FolderSearch">
      <arg type="u" name="window" direction="in"/>
      <arg type="s" name="query" direction="in"/>
      <arg type="b" name="regex" direction="in"/>
    </method>
    <method name="ShowSearchHit">
      <arg type="u" name="window" direction="in"/>
      <arg type="u" name="file" direction="in"/>
      <arg type="u" name="hit" direction="in"/>
      <arg type="b" name="shown" direction="out"/>
    </method>
    <method name="ShowSettings"/>
    <method name="SettingsPane">
      <arg type="s" name="pane" direction="in"/>
      <arg type="s" name="json" direction="out"/>
    </method>
    <method name="SettingsChoose">
      <arg type="s" name="pane" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="s" name="value" direction="in"/>
      <arg type="b" name="chosen" direction="out"/>
    </method>
    <method name="StyleManager"><arg type="s" name="json" direction="out"/></method>
    <method name="InjectPageMessage">
      <arg type="u" name="window" direction="in"/>
      <arg type="s" name="json" direction="in"/>
      <arg type="b" name="taken" direction="out"/>
    </method>
    <method name="ShareReview">
      <arg type="u" name="window" direction="in"/>
      <arg type="s" name="audience" direction="in"/>
      <arg type="s" name="press" direction="in"/>
      <arg type="s" name="json" direction="out"/>
    </method>
  </interface>
</node>)";

// The index counts document windows only, in the order ListWindows reports them. Past the end the
// result is null, which the callers turn into an error answer.
gtk::DocumentWindow* window_at(StudioApplication& app, guint32 index) {
  auto windows = app.windows();
  return index < windows.size() ? windows[index] : nullptr;
}

// Every document column on screen: the document windows' in their order, then the document of
// each folder window's selected tab. The methods that act on a page take an index into it, so
// a document window keeps the index it has among the windows.
std::vector<gtk::DocumentDetail*> details(StudioApplication& app) {
  // With two document windows and three folder windows of which the second shows no document, the
  // documents have indexes 0 and 1, the first folder window 2 and the third 3. A folder window
  // without a selected document takes no index, so later ones shift as tabs come and go.
  // notes_choose counts the same way by itself and has to change together with this.
  std::vector<gtk::DocumentDetail*> out;
  for (gtk::DocumentWindow* w : app.windows()) out.push_back(&w->detail());
  if (StudioFolderWindows* folders = app.folder_windows())
    for (gtk::FolderWindow* w : folders->toplevels())
      if (gtk::DocumentDetail* detail = w->selected_detail()) out.push_back(detail);
  return out;
}

// The share sheet of a document window as the reader drives it: brought up when it is not,
// then an audience picked ("agent", "message" or "report"; empty keeps it) and a button
// pressed ("email", "copy"; empty presses none). Answers the sheet's audience and text.
void share_review(gtk::DocumentWindow& window, const std::string& audience,
                  const std::string& press, GDBusMethodInvocation* invocation) {
  // Answering uses up the invocation, errors included, so each use of this returns straight after
  // it.
  auto fail = [invocation](const char* message) {
    g_dbus_method_invocation_return_dbus_error(invocation, "studio.quarnel.Studio.Test.Share",
                                               message);
  };
  gtk::DocumentSidebarView* review = window.sidebar();
  if (!review) return fail("the document is not read yet");
  // Both words are checked before the sheet is touched, so a misspelt request changes nothing on
  // screen.
  if (!audience.empty() && audience != "agent" && audience != "message" && audience != "report")
    return fail("no such audience");
  if (!press.empty() && press != "email" && press != "copy") return fail("no such button");
  // A sheet that is already up is kept as it is, so a call with an empty audience goes on from
  // what is picked there. It is asked for again afterwards, because it may exist only since this
  // line.
  if (!review->share_sheet()) review->open_share_sheet();
  gtk::ShareSheetView* sheet = review->share_sheet();
  if (!sheet) return fail("the share sheet did not come up");
  if (!audience.empty())
    sheet->audience_button(model::ShareReviewModel::audience_named(audience)).set_active(true);
  // Stays null for an empty press, the one other value the check above lets through.
  Gtk::Button* button = press == "email"  ? &sheet->email_button()
                        : press == "copy" ? &sheet->copy_button()
                                          : nullptr;
  // The emission runs the button's handlers before it returns, so the state below is read after
  // the press. It does not look at whether the button is sensitive; emailEnabled in the answer
  // tells the caller that much about the e-mail button.
  if (button) g_signal_emit_by_name(button->gobj(), "clicked");
  const nlohmann::json state{
      {"audience", model::ShareReviewModel::audience_name(sheet->model().audience().peek())},
      {"text", sheet->model().text().peek()},
      {"emailEnabled", sheet->email_button().get_sensitive()}};
  // The replace handler puts the replacement character where bytes are not valid UTF-8, since a
  // D-Bus string has to be valid and a strict dump would throw. g_variant_new copies the text, so
  // the temporary string may go at the end of the statement.
  g_dbus_method_invocation_return_value(
      invocation,
      g_variant_new("(s)",
                    state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str()));
}

// Every path through a menu, each entry's label after those of the submenus it is in.
void menu_paths(GMenuModel* menu, std::vector<std::string>& prefix, nlohmann::json& out) {
  // The prefix is shared by the whole walk and leaves each call as long as it came in: a label is
  // pushed for its entry and its submenu, then popped. With the prefix ["Main"], an item "File"
  // whose submenu holds "Open" adds ["Main", "File"] and then ["Main", "File", "Open"].
  const int n = g_menu_model_get_n_items(menu);
  for (int i = 0; i < n; ++i) {
    char* label = nullptr;
    g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    if (label) {
      prefix.emplace_back(label);
      out.push_back(prefix);
    }
    // An entry without a label adds no path of its own, but its submenu is still walked with the
    // prefix unchanged. The link comes with a reference of its own, given back after the walk, as
    // with the section below.
    if (GMenuModel* sub = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SUBMENU)) {
      menu_paths(sub, prefix, out);
      g_object_unref(sub);
    }
    // Popped before the section is walked, so a section's heading is not part of its entries'
    // paths: they stand at the same level as the item that holds the section.
    if (label) prefix.pop_back();
    if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
      menu_paths(section, prefix, out);
      g_object_unref(section);
    }
    // The label was handed over as a copy. Without a label this frees null, which does nothing.
    g_free(label);
  }
}

// The commands a window offers: its menus (under their menu button's tooltip) and the keys
// of its shortcut controllers and of the application's actions, in GTK's trigger form.
void window_commands(GtkWidget* widget, nlohmann::json& menus, nlohmann::json& keys) {
  // The list of controllers, and each item taken from a list model, come with a reference the
  // caller must give back, hence the unref at the end of each round and after the loop.
  GListModel* controllers = gtk_widget_observe_controllers(widget);
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_SHORTCUT_CONTROLLER(controller)) {
      // A shortcut controller is itself a list model of its shortcuts, so the keys can be read
      // from it directly. A shortcut without a trigger adds nothing.
      auto* list = G_LIST_MODEL(controller);
      for (guint k = 0; k < g_list_model_get_n_items(list); ++k) {
        auto* shortcut = static_cast<GtkShortcut*>(g_list_model_get_item(list, k));
        if (GtkShortcutTrigger* trigger = gtk_shortcut_get_trigger(shortcut)) {
          char* text = gtk_shortcut_trigger_to_string(trigger);
          // The JSON array takes its own copy of the text, which is why it can be freed right
          // after.
          keys.push_back(text);
          g_free(text);
        }
        g_object_unref(shortcut);
      }
    }
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  // The popover's model: a menu may be handed to its popover anew when it changes.
  if (GTK_IS_POPOVER_MENU(widget))
    if (GMenuModel* menu = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(widget))) {
      // The menu button is looked for upwards from the popover. When there is none, or it has no
      // tooltip, the paths begin with an empty string, so that the first element is the button's
      // place in each path.
      GtkWidget* button = gtk_widget_get_ancestor(widget, GTK_TYPE_MENU_BUTTON);
      const char* tip = button ? gtk_widget_get_tooltip_text(button) : nullptr;
      std::vector<std::string> prefix{tip ? tip : ""};
      menu_paths(menu, prefix, menus);
    }
  // The walk goes down the whole widget tree, popovers included, as they are children of the
  // widget they are attached to. Keys are appended as they are met, so one bound in two places is
  // listed twice.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    window_commands(child, menus, keys);
}

std::string commands_json(GtkWindow* window) {
  nlohmann::json menus = nlohmann::json::array(), keys = nlohmann::json::array();
  window_commands(GTK_WIDGET(window), menus, keys);
  // The application's accelerators go into the same flat list as the window's keys, without the
  // action they belong to. Both string arrays are the caller's to free, and each loop ends at the
  // null that closes its array.
  if (auto* app = GTK_APPLICATION(g_application_get_default())) {
    char** actions = gtk_application_list_action_descriptions(app);
    for (char** a = actions; a && *a; ++a) {
      char** accels = gtk_application_get_accels_for_action(app, *a);
      for (char** k = accels; k && *k; ++k) keys.push_back(*k);
      g_strfreev(accels);
    }
    g_strfreev(actions);
  }
  return nlohmann::json{{"menus", menus}, {"keys", keys}}.dump();
}

// The Notes tab of a page as the reader uses it: the row of a note picked ("select"), or an
// item of its menu chosen ("accept", "reopen" with the follow-up typed into its sheet and
// confirmed, "show", "delete"). False when the page has no such note or the item is off.
bool notes_choose(StudioApplication& app, guint32 index, const std::string& id,
                  const std::string& command, const std::string& text) {
  gtk::NotesSidebarView* notes = nullptr;
  auto windows = app.windows();
  if (index < windows.size()) {
    if (gtk::DocumentSidebarView* sidebar = windows[index]->sidebar()) notes = &sidebar->notes();
  } else if (StudioFolderWindows* folders = app.folder_windows()) {
    // Counts on from the document windows as details() does. The && stops before at++ when a
    // window has no selected document, so such a window uses up no index: with two document
    // windows, at starts at 2, an empty folder window leaves it at 2, and the next one that shows
    // a document is index 2.
    std::size_t at = windows.size();
    for (gtk::FolderWindow* w : folders->toplevels())
      if (w->selected_detail() && at++ == index) notes = w->selected_notes();
  }
  // Reached with null for an index past the end, and for a document window that has no sidebar
  // yet.
  if (!notes) return false;
  // Selecting goes through the row and not the menu, so it does not take the check for an enabled
  // item that the commands below do.
  if (command == "select") {
    notes->select_row(id);
    return true;
  }
  // The words of the call against the menu's commands; "delete" is the one whose name differs,
  // standing for remove. A word that is not in the table runs through the loop and answers false.
  const std::pair<const char*, model::NoteMenuCommand> commands[] = {
      {"accept", model::NoteMenuCommand::accept},
      {"reopen", model::NoteMenuCommand::reopen},
      {"show", model::NoteMenuCommand::show},
      {"delete", model::NoteMenuCommand::remove}};
  for (const auto& [name, item] : commands) {
    if (command != name) continue;
    // The menu is asked for at the moment of the call, so the check goes by the note's present
    // state. A command the menu lacks, or shows disabled, is refused before anything happens,
    // which keeps a test to what the reader could choose.
    const auto menu = notes->menu_for(id);
    const bool offered = std::any_of(menu.begin(), menu.end(),
                                     [&](const auto& m) { return m.command == item && m.enabled; });
    if (!offered) return false;
    notes->choose(id, item);
    // Reopening takes a second step: choosing the item brings up a sheet, and confirming it
    // carries the text. When the sheet is not up the answer is false, although the item has been
    // chosen by then. The text is not used by the other commands.
    if (item == model::NoteMenuCommand::reopen) {
      if (!notes->reopen_sheet_shown()) return false;
      notes->confirm_reopen(text);
    }
    return true;
  }
  return false;
}

// The Start window as the reader drives it: "filter" types the argument, "move" steps the
// selection by it, "select" picks the row with that id, "open" opens it, "primary" presses
// Return, "remove" forgets the selection, "documents" flips the recent documents.
void start_window_do(gtk::StartWindow& start, const std::string& command,
                     const std::string& argument) {
  // A command that matches none of the branches does nothing. The caller, method_call, then still
  // answers with the window's state.
  shell::StartWindowModel& model = start.model();
  if (command == "filter") {
    model.set_filter(argument);
  } else if (command == "move") {
    // Only the exact text "-1" steps back. Any other argument, "5" and the empty string included,
    // moves by 1.
    model.move_selection(argument == "-1" ? -1 : 1);
  } else if (command == "select") {
    model.set_selection(argument);
  } else if (command == "open") {
    // Opening takes a row and not an id, so the id is looked up in the model's rows of this
    // moment; with no match nothing is opened. The return leaves the loop at the first match, so
    // the rows are not walked further after the opening may have changed them.
    for (const auto& row : model.rows())
      if (row.id == argument) return model.open(row);
  } else if (command == "primary") {
    model.primary();
  } else if (command == "remove") {
    model.remove_selection();
  } else if (command == "documents") {
    // The flag is flipped directly on the model, so the steps after it are done by hand. The
    // reload comes before the changed callback, which would otherwise tell its listener while the
    // rows are still those of the old setting.
    model.shows_documents = !model.shows_documents;
    model.reload();
    if (model.changed) model.changed();
  }
}

// Each branch must answer the invocation exactly once, at once or later: answering gives up the
// reference that came with the call, and a call left unanswered keeps the client waiting until its
// timeout. Strings read with "&s" point into the call's parameters, so work that goes on after the
// answer needs copies of them.
void method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& app = *static_cast<StudioApplication*>(data);
  const std::string name = method;
  if (name == "ForgeAccounts") {
    // The accounts as the application reads them; never a token.
    nlohmann::json list = nlohmann::json::array();
    // Without a token store the list is empty. The login and label are added only when the account
    // has them, so a missing key is not the same as an empty text.
    if (forge::ForgeTokens* tokens = app.forge_tokens())
      for (const auto& a : tokens->accounts()) {
        nlohmann::json item = {{"host", a.host}, {"forge", forge::forge_name(a.forge)}};
        if (a.login) item["login"] = *a.login;
        if (a.label) item["label"] = *a.label;
        list.push_back(item);
      }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", list.dump().c_str()));
  } else if (name == "ForgeResolve" || name == "ForgeRequest") {
    // A link read through the application's own clients, off the main loop; the answer
    // or {"error": the reader's text}.
    const char* text = nullptr;
    g_variant_get(parameters, "(&s)", &text);
    forge_clients::Forges* forges = app.forges();
    std::optional<core_api::RemoteLinkRecord> link;
    // A GitLab server can run under any host name, so the parser is given the hosts known from the
    // settings and the accounts in addition to the link.
    if (forges)
      link = app.core().parse_remote_link(text, forge_clients::RemoteAccounts::known_gitlab_hosts(
                                                    forges->defaults, forges->tokens.accounts()));
    // Without the clients the link is never parsed, so both cases get the same text. The error is
    // an ordinary answer and not a D-Bus error, so the caller parses JSON whichever way it goes.
    if (!forges || !link) {
      const std::string out = nlohmann::json{{"error", "not a forge link"}}.dump();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", out.c_str()));
      return;
    }
    if (link->forge == core_api::RemoteForge::gitlab)
      forge_clients::RemoteAccounts::remember_gitlab_host(link->host, forges->defaults);
    // The local servers of a test run have their own certificate authority.
    if (const char* ca = std::getenv("QUARNEL_FORGE_CA_FILE"); ca && *ca)
      forges->session.ca_file = ca;
    // Made only after the certificate file is set on the session. The thread shares ownership of
    // the client, which keeps it alive after this branch has returned.
    std::shared_ptr<forge::Forge> client = forges->make(*link);
    // The thread gets its own copy of the link, and a flag in place of the method's name, which is
    // a local of this call. It answers the invocation itself when the network has replied, long
    // after method_call may have returned.
    std::thread([client, link = *link, invocation, request = name == "ForgeRequest"] {
      nlohmann::json out;
      if (request) {
        // A link to request 42 asks for 42; a link that names no request asks for number 0.
        auto got = client->request(static_cast<std::int64_t>(link.request.value_or(0)));
        out = got ? to_json(forge::RequestInfo::from(*got, link.forge))
                  : nlohmann::json{{"error", got.error().message()}};
      } else {
        // A failure reported by the client becomes {"error"} with its message, in the same kind of
        // answer as a success.
        auto got = client->resolve(link);
        out = got ? nlohmann::json{{"ref", got->ref}, {"commit", got->commit}, {"path", got->path}}
                  : nlohmann::json{{"error", got.error().message()}};
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", out.dump().c_str()));
    }).detach();
  } else if (name == "MirrorOpen") {
    // A link opened as a copy through the application's own store and serial work; the
    // copy's record or {"error": the reader's text}.
    const char* text = nullptr;
    g_variant_get(parameters, "(&s)", &text);
    forge_clients::Forges* forges = app.forges();
    StudioMirrors* copies = app.studio_mirrors();
    std::optional<core_api::RemoteLinkRecord> link;
    if (forges && copies)
      link = app.core().parse_remote_link(text, forge_clients::RemoteAccounts::known_gitlab_hosts(
                                                    forges->defaults, forges->tokens.accounts()));
    // The link is set only when the clients and the copies are both there and the text was parsed,
    // so this single test covers all three, and copies can be used below without another.
    if (!link) {
      const std::string out = nlohmann::json{{"error", "not a forge link"}}.dump();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", out.c_str()));
      return;
    }
    // Set on the session before the copy is opened, so that it is in place for that download. An
    // empty variable counts as unset.
    if (const char* ca = std::getenv("QUARNEL_FORGE_CA_FILE"); ca && *ca)
      forges->session.ca_file = ca;
    // With when it was asked and answered, for timings that leave gdbus out; put first, so
    // the record keeps its own order after them.
    copies->open_described(*link, [invocation, asked = g_get_monotonic_time()](std::string out) {
      // Parsing without exceptions turns unreadable text into a discarded value, which is not an
      // object, so such text is sent on as it came. An {"error"} answer is an object and gets the
      // two times as well.
      auto record = nlohmann::ordered_json::parse(out, nullptr, false);
      if (record.is_object()) {
        // Both times are monotonic microseconds: asked_at 5000000 and answered_at 5250000 mean a
        // quarter of a second. The ordered kind of JSON keeps the order of insertion; the plain
        // kind would sort the keys.
        nlohmann::ordered_json timed{{"asked_at", asked}, {"answered_at", g_get_monotonic_time()}};
        for (auto& [key, value] : record.items()) timed[key] = std::move(value);
        out = timed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", out.c_str()));
    });
  } else if (name == "MirrorRefresh") {
    // A copy brought to what its link names now, through the windows' own path, so that
    // they hear of it: {"updated", "changed", "removed"} or {"error"}.
    const char* id = nullptr;
    g_variant_get(parameters, "(&s)", &id);
    StudioMirrors* copies = app.studio_mirrors();
    if (forge_clients::Forges* forges = app.forges())
      if (const char* ca = std::getenv("QUARNEL_FORGE_CA_FILE"); ca && *ca)
        forges->session.ca_file = ca;
    // The refresh needs the copies only; missing clients merely mean that no certificate file is
    // set above.
    if (!copies) {
      const std::string out = nlohmann::json{{"error", "no copies"}}.dump();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", out.c_str()));
      return;
    }
    // The callback keeps the invocation and answers it when the refresh reports back. The text is
    // sent on unchanged, without the times that MirrorOpen adds.
    copies->refresh_described(id, [invocation](std::string out) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", out.c_str()));
    });
  } else if (name == "Mirrors") {
    // The copies on disk, newest first.
    std::string list = "[";
    // Each copy is described as finished JSON text, so the array is put together by hand. A comma
    // goes in front once something follows the opening bracket: copies a and b make "[a", then
    // "[a,b", and no copies make "[]". SIZE_MAX asks for the recent copies without a limit.
    if (mirrors::RemoteMirrors* store = app.remote_mirrors())
      for (const auto& m : store->finder().recent(SIZE_MAX))
        list += (list.size() > 1 ? "," : "") + mirrors::describe(m);
    list += "]";
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", list.c_str()));
  } else if (name == "Favorites") {
    // The favorites, the submenu as the active window would show it, and what is stored.
    nlohmann::json out = nlohmann::json::object();
    out["items"] = nlohmann::json::array();
    // Without favorites the answer is an empty items array and nothing else; with favorites but no
    // shell, only the menu is left out.
    if (StudioFavorites* favorites = app.favorites()) {
      for (const auto& f : favorites->store().items().peek()) {
        nlohmann::json item = {{"id", f.id},
                               {"name", f.name},
                               {"keep_offline", f.keep_offline},
                               {"remote", f.is_remote()}};
        // The place is under url for a remote favorite and under path for a local one.
        if (const auto* r = f.remote()) item["url"] = r->url;
        if (const auto* l = f.local()) item["path"] = l->path;
        out["items"].push_back(std::move(item));
      }
      if (StudioShell* shell = app.shell()) {
        // The menu depends on what the active window shows. With no active location it is built
        // for no place at all. The flag for a folder, the second half of the pair, is not needed
        // here.
        const auto here = shell->active_location();
        const auto menu =
            favorites->menu(here ? std::optional<files::Url>(here->first) : std::nullopt);
        nlohmann::json open = nlohmann::json::array(), remove = nlohmann::json::array();
        for (const auto& e : menu.open) open.push_back(e.title);
        for (const auto& e : menu.remove) remove.push_back(e.title);
        out["menu"] = {{"open", open}, {"toggle", menu.toggle}, {"remove", remove}};
        // Written only when the menu has a value for it, so a missing key and false mean different
        // things.
        if (menu.keep_offline) out["menu"]["keep_offline"] = *menu.keep_offline;
      }
    }
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(s)",
                      out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str()));
  } else if (name == "ListWindows") {
    nlohmann::json list = nlohmann::json::array();
    // The window's state comes as text; parsing it puts an object into the list, where the text
    // alone would end up as a quoted string.
    for (gtk::DocumentWindow* w : app.windows())
      list.push_back(nlohmann::json::parse(w->state_json()));
    // The Start window comes last, so that a document window keeps its index.
    if (StudioShell* shell = app.shell())
      if (gtk::StartWindow* start = shell->start_window())
        list.push_back(nlohmann::json::parse(start->state_json()));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", list.dump().c_str()));
  } else if (name == "ListMockups") {
    nlohmann::json list = nlohmann::json::array();
    for (gtk::MockupView* view : app.mockups()) list.push_back(view->state());
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(s)",
                      list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str()));
  } else if (name == "TimeAction") {
    // From running a window's action until the frame that shows its result has been painted.
    const char* action = nullptr;
    g_variant_get(parameters, "(&s)", &action);
    StudioShell* shell = app.shell();
    GtkWindow* window = nullptr;
    // The loop ends on the last document window of the list, and that window's frame clock does
    // the timing. Without a document window, or before that window is realized, there is no clock
    // and the call is refused.
    for (gtk::DocumentWindow* w : app.windows()) window = w->gtk_window();
    GdkFrameClock* clock = window ? gtk_widget_get_frame_clock(GTK_WIDGET(window)) : nullptr;
    if (!shell || !clock) {
      g_dbus_method_invocation_return_dbus_error(invocation, "studio.quarnel.Studio.Test.NoWindow",
                                                 "no document window");
      return;
    }
    // Lives until the frame has been painted or the action turns out not to run, and exactly one
    // of these two ends frees it. It has its own references to the invocation and the clock, so
    // that both last until then.
    struct Timing {
      GDBusMethodInvocation* invocation;
      GdkFrameClock* clock;
      gint64 started;
      gulong handler = 0;
    };
    // The start is taken before the action runs, so the time holds the action's own work as well
    // as the wait for the frame.
    auto* timing = new Timing{G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)),
                              GDK_FRAME_CLOCK(g_object_ref(clock)), g_get_monotonic_time()};
    // Connected before the action is run; otherwise a frame painted while the action is still at
    // work would be missed.
    timing->handler = g_signal_connect(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer held) {
          auto* t = static_cast<Timing*>(held);
          const gint64 took = g_get_monotonic_time() - t->started;
          // The clock sends this signal for each frame. Disconnecting before the delete below
          // makes the first frame the only one that counts, and keeps a later one from reading
          // freed memory.
          g_signal_handler_disconnect(t->clock, t->handler);
          const std::string json = "{\"us\":" + std::to_string(took) + "}";
          // Answering takes away one reference to the invocation, and the unref after it gives
          // back the one that Timing held.
          g_dbus_method_invocation_return_value(t->invocation, g_variant_new("(s)", json.c_str()));
          g_object_unref(t->invocation);
          g_object_unref(t->clock);
          delete t;
        }),
        timing);
    // An action that is missing or disabled is answered here, since no frame need follow. The
    // handler comes off before timing is deleted; left connected, it would use the freed struct at
    // the next frame.
    if (!shell->activate_action(action)) {
      g_signal_handler_disconnect(clock, timing->handler);
      g_dbus_method_invocation_return_dbus_error(timing->invocation,
                                                 "studio.quarnel.Studio.Test.NoAction", action);
      g_object_unref(timing->invocation);
      g_object_unref(timing->clock);
      delete timing;
    }
  } else if (name == "CloseMockups") {
    app.close_mockups();
    // A null value is an empty answer, which fits a method that declares no out argument in the
    // XML.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "OpenMockup") {
    const char *folder = nullptr, *page = nullptr;
    g_variant_get(parameters, "(&s&s)", &folder, &page);
    app.show_mockup(files::Url::directory(folder), files::Url::file(page));
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "MockupScript") {
    guint32 index = 0;
    const char* body = nullptr;
    g_variant_get(parameters, "(u&s)", &index, &body);
    const auto views = app.mockups();
    // The index is a position in ListMockups, which goes through the same list.
    if (index >= views.size()) {
      g_dbus_method_invocation_return_dbus_error(invocation, "studio.quarnel.Studio.Test.NoWindow",
                                                 "no such mockup window");
      return;
    }
    // Answering gives up one reference to the invocation. This extra one keeps it valid to the end
    // of the callback, which releases it.
    g_object_ref(invocation);
    views[index]->viewer().run_script(body, [invocation](bool ok, std::string json) {
      // The same string carries both outcomes: the script's result as JSON, or the text of the
      // D-Bus error when it failed.
      if (ok)
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", json.c_str()));
      else
        g_dbus_method_invocation_return_dbus_error(invocation, "studio.quarnel.Studio.Test.Script",
                                                   json.c_str());
      g_object_unref(invocation);
    });
  } else if (name == "Activate") {
    const char* action = nullptr;
    g_variant_get(parameters, "(&s)", &action);
    StudioShell* shell = app.shell();
    // Without a shell the answer is false, the same as for an action that is missing or disabled.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(b)", shell && shell->activate_action(action)));
  } else if (name == "WindowOrder") {
    // The reading windows' titles, front to back as the application keeps them.
    nlohmann::json list = nlohmann::json::array();
    if (StudioShell* shell = app.shell())
      for (shell::WindowId id : shell->order().front_to_back()) {
        // A window's id in the order is its address as a number, so it can be turned back into the
        // window. This holds only as long as the order drops each window that goes away.
        const char* title = gtk_window_get_title(reinterpret_cast<GtkWindow*>(id));
        list.push_back(title ? title : "");
      }
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(s)",
                      list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str()));
  } else if (name == "StartWindowDo") {
    const char *command = nullptr, *argument = nullptr;
    g_variant_get(parameters, "(&s&s)", &command, &argument);
    StudioShell* shell = app.shell();
    // The call drives a Start window that is already there and does not make one, so it is refused
    // until the shell has built it.
    gtk::StartWindow* start = shell ? shell->start_window() : nullptr;
    if (!start) {
      g_dbus_method_invocation_return_dbus_error(invocation, "studio.quarnel.Studio.Test.NoWindow",
                                                 "no Start window");
      return;
    }
    start_window_do(*start, command, argument);
    // The state is read after the command has run, so the answer shows its effect.
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(s)", start->state_json().c_str()));
  } else if (name == "ListDetails") {
    nlohmann::json list = nlohmann::json::array();
    // The position in this list is the index that RunScript, InjectPageMessage, KillWebProcess,
    // RetryPreview, ShareReview and NotesChoose take.
    for (gtk::DocumentDetail* d : details(app)) list.push_back(d->state());
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(s)",
                      list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str()));
  } else if (name == "RegisteredDocuments") {
    const model::DocumentRegistry* registry = app.registry();
    // The cast gives the value the 32 bits that "u" stands for. g_variant_new takes variable
    // arguments, which are not converted to the type the format names.
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(u)", registry ? static_cast<guint32>(registry->controllers().size()) : 0u));
  } else if (name == "NotesChoose") {
    guint32 index = 0;
    const char *id = nullptr, *command = nullptr, *text = nullptr;
    g_variant_get(parameters, "(u&s&s&s)", &index, &id, &command, &text);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(b)", notes_choose(app, index, id, command, text)));
  } else if (name == "ListFolderWindows") {
    nlohmann::json list = nlohmann::json::array();
    // The position in this list is the index for PickFileRow, KillWarmView, FolderSearch and
    // ShowSearchHit. It counts folder windows without a document too, and no document windows:
    // beside two document windows, the first folder window is 0 here and, if it shows a document,
    // 2 in ListDetails.
    if (StudioFolderWindows* folders = app.folder_windows())
      for (gtk::FolderWindow* w : folders->toplevels())
        list.push_back(nlohmann::json::parse(w->state_json()));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", list.dump().c_str()));
  } else if (name == "SentSync") {
    nlohmann::json sync = nlohmann::json::object();
    // Without the sync its keys are left out, though the two menu items further down can still be
    // in the answer.
    if (sent::SentSync* s = app.sent_sync()) {
      const auto& state = s->state().peek();
      sync["started"] = s->started();
      // No state yet is told apart from a state that says no: "unchecked" comes with neither a
      // folder nor a reason, "available" with sentFolder, "unavailable" with reason.
      sync["state"] = !state ? "unchecked" : state->available() ? "available" : "unavailable";
      if (state && state->available()) sync["sentFolder"] = state->folder->string();
      if (state && !state->available()) sync["reason"] = state->reason;
      sync["refreshes"] = s->refresh_count();
      nlohmann::json copies = nlohmann::json::array();
      for (const auto& c : s->copies().peek())
        copies.push_back({{"path", c.id()},
                          {"origin", c.copy.origin_path},
                          {"originMissing", c.origin_missing},
                          {"stopped", s->stopped().peek().contains(c.id())}});
      sync["copies"] = std::move(copies);
      // Started as an object, so that an answer without errors holds {} and not null.
      nlohmann::json errors = nlohmann::json::object();
      for (const auto& [id, text] : s->last_errors().peek()) errors[id] = text;
      sync["errors"] = std::move(errors);
    }
    // The File menu's send and book items as the menu bars show them.
    if (StudioShell* shell = app.shell())
      for (const auto& [key, action] : {std::pair{"sendItem", "shell.send-to-devices"},
                                        std::pair{"bookItem", "shell.open-in-ebook-reader"}})
        if (auto item = shell->command_state(action))
          sync[key] = {{"enabled", item->enabled}, {"title", item->title}, {"help", item->help}};
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(s)",
                      sync.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str()));
  } else if (name == "PickFileRow") {
    guint32 index = 0, row = 0;
    // g_variant_get writes a "b" as a gboolean, which is as wide as an int, so the variable must
    // not be a C++ bool.
    gboolean new_tab = FALSE;
    g_variant_get(parameters, "(uub)", &index, &row, &new_tab);
    bool picked = false;
    if (StudioFolderWindows* folders = app.folder_windows()) {
      auto toplevels = folders->toplevels();
      // An index past the last folder window leaves the answer at false; it is not an error here,
      // and neither is it in KillWarmView.
      if (index < toplevels.size()) picked = toplevels[index]->pick_file_row(row, new_tab);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", picked));
  } else if (name == "KillWarmView") {
    guint32 index = 0;
    g_variant_get(parameters, "(u)", &index);
    bool killed = false;
    if (StudioFolderWindows* folders = app.folder_windows()) {
      auto toplevels = folders->toplevels();
      if (index < toplevels.size()) killed = toplevels[index]->kill_warm_view();
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", killed));
  } else if (name == "FolderSearch" || name == "ShowSearchHit") {
    gtk::FolderWindow* window = nullptr;
    guint32 index = 0, file = 0, hit = 0;
    const char* query = nullptr;
    gboolean regex = FALSE;
    // The two methods share the lookup of the window but not their arguments, so each has its own
    // format. The query stays null for ShowSearchHit, which does not use it.
    if (name == "FolderSearch")
      g_variant_get(parameters, "(u&sb)", &index, &query, &regex);
    else
      g_variant_get(parameters, "(uuu)", &index, &file, &hit);
    if (StudioFolderWindows* folders = app.folder_windows()) {
      auto toplevels = folders->toplevels();
      if (index < toplevels.size()) window = toplevels[index];
    }
    if (!window) {
      g_dbus_method_invocation_return_dbus_error(invocation, "studio.quarnel.Studio.Test.NoWindow",
                                                 "no such window");
    } else if (name == "FolderSearch") {
      window->search_for(query, regex);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(b)", window->show_search_hit(file, hit)));
    }
  } else if (name == "ShowSettings" || name == "SettingsPane" || name == "SettingsChoose") {
    // Asked for in all three methods, so describing a pane or choosing a value goes through
    // show_settings too. The arguments are read only in the branches that have some.
    gtk::SettingsWindow* settings = app.show_settings();
    const char *pane = nullptr, *title = nullptr, *value = nullptr;
    if (!settings)
      g_dbus_method_invocation_return_dbus_error(invocation, "studio.quarnel.Studio.Test.NoWindow",
                                                 "not started");
    else if (name == "ShowSettings")
      g_dbus_method_invocation_return_value(invocation, nullptr);
    else if (name == "SettingsPane") {
      g_variant_get(parameters, "(&s)", &pane);
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(s)", settings->describe_json(pane).c_str()));
    } else {
      g_variant_get(parameters, "(&s&s&s)", &pane, &title, &value);
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(b)", settings->choose(pane, title, value)));
    }
  } else if (name == "StyleManager") {
    // What the whole app is drawn in, apart from any page: the colour scheme asked for
    // and whether that came out dark.
    AdwStyleManager* style = adw_style_manager_get_default();
    const char* scheme = "default";
    // The default scheme keeps the word set above, and so does a value this switch does not list.
    switch (adw_style_manager_get_color_scheme(style)) {
      case ADW_COLOR_SCHEME_FORCE_LIGHT:
        scheme = "force-light";
        break;
      case ADW_COLOR_SCHEME_FORCE_DARK:
        scheme = "force-dark";
        break;
      case ADW_COLOR_SCHEME_PREFER_LIGHT:
        scheme = "prefer-light";
        break;
      case ADW_COLOR_SCHEME_PREFER_DARK:
        scheme = "prefer-dark";
        break;
      case ADW_COLOR_SCHEME_DEFAULT:
        break;
    }
    // The scheme alone does not tell how the app is drawn: unless light or dark is forced, the
    // result also follows the system's preference. Hence both are given.
    const nlohmann::json state{{"scheme", scheme},
                               {"dark", adw_style_manager_get_dark(style) != FALSE}};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", state.dump().c_str()));
  } else if (name == "Commands") {
    guint32 index = 0;
    g_variant_get(parameters, "(u)", &index);
    // Takes an index among the document windows, the positions at the front of ListWindows, and
    // not one from ListDetails that belongs to a folder window.
    if (gtk::DocumentWindow* window = window_at(app, index))
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(s)", commands_json(window->gtk_window()).c_str()));
    else
      g_dbus_method_invocation_return_dbus_error(invocation, "studio.quarnel.Studio.Test.NoWindow",
                                                 "no such window");
  } else if (name == "ReadAloud") {
    guint32 index = 0;
    const char* command = nullptr;
    g_variant_get(parameters, "(u&s)", &index, &command);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(s)", read_aloud_call(app, index, command).c_str()));
  } else if (name == "LastAlert") {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(s)", app.last_alert().c_str()));
  } else if (name == "OpenAt" || name == "FollowLink") {
    // Stamped here, so that a timing starts when the app is asked, not when gdbus started.
    const gint64 at = g_get_monotonic_time();
    const char* text = nullptr;
    g_variant_get(parameters, "(&s)", &text);
    if (name == "OpenAt")
      app.open_path(text);
    else if (StudioRemote* remote = app.remote())
      // As a link followed from a page: the reader is asked before anything is fetched.
      remote->open_from_outside(text);
    // The time, in monotonic microseconds, goes back even when FollowLink finds no remote part to
    // open the link with. It says when the call was taken up, not that something was opened.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(x)", at));
  } else if (name == "AnswerAlert") {
    // The alert titled so, answered as a press of its button at that position; -1 when no
    // such alert is up.
    const char* title = nullptr;
    guint32 button = 0;
    g_variant_get(parameters, "(&su)", &title, &button);
    // Stays -1 as well when the alert is up but has no button at that position.
    gint64 at = -1;
    for (GList* l = gtk_application_get_windows(GTK_APPLICATION(g_application_get_default())); l;
         l = l->next) {
      // The application's list holds its other windows too, so everything that is not a message
      // dialog is passed over. The title must then match in full.
      if (!ADW_IS_MESSAGE_DIALOG(l->data)) continue;
      const char* shown = gtk_window_get_title(GTK_WINDOW(l->data));
      if (!shown || std::string_view(shown) != title) continue;
      // The alerts' responses are named after their positions, so button 1 asks for the response
      // "1". An alert that names its responses in another way cannot be answered through this
      // method.
      const std::string id = std::to_string(button);
      if (!adw_message_dialog_has_response(ADW_MESSAGE_DIALOG(l->data), id.c_str())) break;
      // Taken before the response is given, so a timing that starts here includes the work of its
      // handlers.
      at = g_get_monotonic_time();
      adw_message_dialog_response(ADW_MESSAGE_DIALOG(l->data), id.c_str());
      // Answering can close this window or bring up others, which changes the list being walked,
      // so the loop must not go on to the next link.
      break;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(x)", at));
  } else if (name == "Open") {
    const char* path = nullptr;
    g_variant_get(parameters, "(&s)", &path);
    app.open_path(path);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "KillWebProcess" || name == "RunScript" || name == "RetryPreview" ||
             name == "InjectPageMessage" || name == "ShareReview") {
    guint32 index = 0;
    // The body is the script, the page message or, for ShareReview, the audience. Only ShareReview
    // sets press.
    const char *body = nullptr, *press = nullptr;
    if (name == "RunScript" || name == "InjectPageMessage")
      g_variant_get(parameters, "(u&s)", &index, &body);
    else if (name == "ShareReview")
      g_variant_get(parameters, "(u&s&s)", &index, &body, &press);
    else
      g_variant_get(parameters, "(u)", &index);
    // Any page on screen can be meant here, in a document window or a folder window. The list is
    // built anew for each call, so an index is good only as long as no window or tab has changed
    // since it was read.
    const auto all = details(app);
    gtk::DocumentDetail* detail = index < all.size() ? all[index] : nullptr;
    if (!detail) {
      g_dbus_method_invocation_return_dbus_error(invocation, "studio.quarnel.Studio.Test.NoWindow",
                                                 "no such window");
      return;
    }
    if (name == "InjectPageMessage") {
      const bool taken = detail->preview().receive_message(body);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", taken));
      return;
    }
    if (name == "ShareReview") {
      // Only document windows have this share sheet to drive. They come first in details(), so a
      // small index means the same window in both lists; with two document windows and one folder
      // window, index 2 finds a page above but no document window here.
      gtk::DocumentWindow* window = window_at(app, index);
      if (!window) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "studio.quarnel.Studio.Test.NoWindow", "no such document window");
        return;
      }
      share_review(*window, body, press, invocation);
      return;
    }
    if (name == "KillWebProcess" || name == "RetryPreview") {
      if (name == "KillWebProcess")
        detail->preview().terminate_web_process();
      else
        detail->retry_preview();
      // Sent as soon as the call on the page has returned, and carries no result.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    // The extra reference lasts until the callback's unref, as in MockupScript: answering the call
    // gives up the other one.
    g_object_ref(invocation);
    detail->preview().run_script(body, [invocation](bool ok, std::string json) {
      if (ok)
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", json.c_str()));
      else
        g_dbus_method_invocation_return_dbus_error(invocation, "studio.quarnel.Studio.Test.Script",
                                                   json.c_str());
      g_object_unref(invocation);
    });
  } else {
    // GDBus itself turns away names that the XML does not declare, so this is for a method
    // declared there without a branch here.
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

// Only method calls are handled. The interface declares no properties, so the entries for reading
// and writing them stay null.
const GDBusInterfaceVTable kVTable = {method_call, nullptr, nullptr, {}};

}  // namespace

// The application must outlive this object, because its address is handed to method_call with
// every call. A registration that fails is logged and not reported to the caller.
TestInterface::TestInterface(StudioApplication& app, GDBusConnection* bus) : app_(app), bus_(bus) {
  GError* error = nullptr;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (!info) {
    if (error) g_error_free(error);
    return;
  }
  g_object_ref(bus_);
  // The XML declares a single interface, hence the first entry. The null before the error stands
  // for a function to free the application pointer, which is not owned here.
  registration_ = g_dbus_connection_register_object(bus_, kObjectPath, info->interfaces[0],
                                                    &kVTable, &app_, nullptr, &error);
  // The registration has its own reference to the interface's description, so the parsed node can
  // be let go whether or not it succeeded.
  g_dbus_node_info_unref(info);
  if (!registration_) {
    runtime::log::runtime.error("The test interface could not be exported: {}",
                                error ? error->message : "");
    if (error) g_error_free(error);
  }
}

TestInterface::~TestInterface() {
  // An id of 0 means that nothing was registered. Afterwards no new call arrives with the
  // application's address.
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  if (bus_) g_object_unref(bus_);
}

// Gives null when there is no bus or the environment does not ask for the interface. A result that
// is not null means that the export was tried, not that it succeeded, as the constructor only logs
// a failure.
std::unique_ptr<TestInterface> TestInterface::export_if_enabled(StudioApplication& app,
                                                                GDBusConnection* bus) {
  const char* flag = std::getenv("QUARNEL_STUDIO_TEST");
  // The value must be exactly "1"; "true", "01" and an empty value leave the interface off. The
  // null test has to come before the string is made from the flag.
  if (!bus || !flag || std::string(flag) != "1") return nullptr;
  return std::unique_ptr<TestInterface>(new TestInterface(app, bus));
}

#else

// Builds without the interface keep the same three members, so callers need no condition of their
// own. The factory then gives null whatever the environment says.
TestInterface::TestInterface(StudioApplication& app, GDBusConnection*) : app_(app) {}
TestInterface::~TestInterface() = default;
std::unique_ptr<TestInterface> TestInterface::export_if_enabled(StudioApplication&,
                                                                GDBusConnection*) {
  return nullptr;
}

#endif

}  // namespace quarnel::app::studio
