// The Accounts pane driven as the reader does: the server picker, the fields, the buttons and
// the sign-out question, over a token store in memory and the core's own host rule.

#include <gtest/gtest.h>
#include <unistd.h>

#include <adwaita.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "quarnel/app/accounts_pane.hpp"
#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/cli_token_import.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/settings_window.hpp"
#include "quarnel/app/stub_core.hpp"
#include "quarnel/app/theme_catalog.hpp"
#include "settings_rows.hpp"

namespace quarnel::app::gtk {
namespace {

namespace fs = std::filesystem;
namespace rows = settings_rows;
using core_api::RemoteForge;
using forge::ForgeAccount;
using namespace std::chrono_literals;

// Reports a machine without fonts, so the settings window doesn't depend on what is installed
// where the test runs.
class NoFonts final : public settings::installed_fonts::Listing {
 public:
  std::set<std::string> installed_family_names() const override { return {}; }
  bool can_load_family(const std::string&) const override { return false; }
  std::vector<settings::installed_fonts::Family> installed_families() const override { return {}; }
};

// Searches depth first, the widget itself before its children, and returns the first match or
// null. Where several widgets match, the one earliest in the tree wins, so callers pass the
// smallest root they can. The root must not be null.
template <class Pred>
GtkWidget* find(GtkWidget* w, const Pred& pred) {
  if (pred(w)) return w;
  for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = find(c, pred)) return found;
  return nullptr;
}

// Matches the whole label, so "Sign Out…" in a row and "Sign Out" in the dialog are different
// buttons. A button with an icon or a custom child has no label; the null check keeps it out of
// the string comparison.
GtkWidget* find_button(GtkWidget* root, const std::string& label) {
  return find(root, [&](GtkWidget* w) {
    return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
           label == gtk_button_get_label(GTK_BUTTON(w));
  });
}

// The entry inside the row with this title.
GtkWidget* entry_of(GtkWidget* row) {
  // An entry row is itself editable, so that test alone would stop at the row. Asking for GtkText
  // as well goes down to the inner widget that holds the text.
  return find(row, [](GtkWidget* w) { return GTK_IS_EDITABLE(w) && GTK_IS_TEXT(w); });
}

// A widget's own flag stays true inside a hidden parent, so every ancestor is asked too. A null
// widget counts as shown, because the loop then has nothing to object to.
bool is_shown(GtkWidget* w) {
  for (; w; w = gtk_widget_get_parent(w))
    if (!gtk_widget_get_visible(w)) return false;
  return true;
}

AdwMessageDialog* find_alert() {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    // The list model hands out a new reference. It can be dropped at once, since GTK keeps its own
    // on every toplevel until the window is destroyed.
    g_object_unref(w);
    if (ADW_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w)) return ADW_MESSAGE_DIALOG(w);
  }
  return nullptr;
}

// Runs the real settings window on the test's own thread, with secrets in memory and a scripted
// token check. Nothing moves by itself: GLib's events and the manual executor advance only in
// spin(), and a check on the pool is waited for with settle(). A test saves the accounts it starts
// with and then calls open().
class AccountsPaneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { adw_init(); }

  void SetUp() override {
    char tmpl[] = "/tmp/settings-accounts-XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why the template is a writable array
    // and not a string literal.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    defaults = std::make_unique<settings::DefaultsStore>(root / "defaults.json", main);
    tokens = std::make_unique<forge::ForgeTokens>(secrets, *defaults, hosts);
    routing = std::make_unique<forge::AccountRouting>(*defaults);
    // Records the hosts whose local data would be deleted; the sign-out tests compare this list to
    // tell a last account from one of several.
    remote.host_steps.push_back([this](const std::string& host) { removed_hosts.push_back(host); });
    themes = std::make_unique<settings::ThemeLibrary>((root / "Themes").string(), fake, main, pool,
                                                      settings::ThemeFolderWatch{});
  }
  void TearDown() override {
    // The window goes first, because it holds pointers to services and stores that the fixture
    // still owns. Dialogs left behind by a failed test are destroyed after it, so that
    // find_alert() can't pick them up in the next one.
    window.reset();
    while (AdwMessageDialog* d = find_alert()) gtk_window_destroy(GTK_WINDOW(d));
    spin();
    // The overload with an error code doesn't throw, so a folder that can't be removed won't fail
    // a test that passed.
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void open() {
    // The last entry replaces the server: "good" belongs to ann, "second" to bob, and any other
    // token is refused in the name of the host. It records each token exactly as received, which
    // lets a test see that it was trimmed beforehand.
    services = std::make_unique<AccountServices>(
        AccountServices{*tokens, remote, *routing, main, pool,
                        [this](const std::string& token, RemoteForge,
                               const std::string& host) -> forge::ForgeResult<std::string> {
                          checked.push_back(token);
                          if (token == "good") return std::string("ann");
                          if (token == "second") return std::string("bob");
                          return std::unexpected(forge::ForgeError::with_host(
                              forge::ForgeError::Kind::unauthorized, host));
                        }});
    SettingsServices s{*defaults, *themes, fonts, fake, system};
    // A plain pointer into the fixture, so the services must live longer than the window. Because
    // the window sees the same object, a test can still set sign_in on it after open().
    s.accounts = services.get();
    s.open_url = [this](const std::string& url) { opened.push_back(url); };
    window = std::make_unique<SettingsWindow>(s);
    window->present();
    spin();
  }
  // Alternates between the two queues because work in one may post to the other. Both counts are
  // bounded and no iteration blocks, so a source that is always ready, such as a running
  // animation, can't keep the test here for good.
  void spin() {
    for (int round = 0; round < 20; ++round) {
      for (int i = 0; i < 50 && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
      main.run_until_idle();
    }
  }
  // Until the check on the pool has answered and its outcome is shown.
  void settle() {
    for (int i = 0; i < 2000 && gtk_widget_get_visible(spinner()); ++i) {
      std::this_thread::sleep_for(5ms);
      spin();
    }
    spin();
  }
  GtkWidget* pane() { return window->pane("accounts"); }
  GtkWidget* add_button() { return find_button(pane(), "Add Account"); }
  GtkWidget* spinner() {
    return find(pane(), [](GtkWidget* w) { return GTK_IS_SPINNER(w); });
  }
  GtkWidget* host_row() { return window->row("accounts", "Host"); }
  void type(const char* row_title, const std::string& text) {
    gtk_editable_set_text(GTK_EDITABLE(entry_of(window->row("accounts", row_title))), text.c_str());
  }
  std::string typed(const char* row_title) {
    return gtk_editable_get_text(GTK_EDITABLE(entry_of(window->row("accounts", row_title))));
  }
  void pick_server(const char* title) { ASSERT_TRUE(window->choose("accounts", "Server", title)); }
  std::string labels() { return window->describe_json("accounts"); }
  // Types the token and presses the button, for the server already picked. The signal would reach
  // the handler even on a disabled button, so the sensitivity is asserted first. On return the
  // check has been answered.
  void add(const std::string& token) {
    type("Token", token);
    ASSERT_TRUE(gtk_widget_get_sensitive(add_button()));
    g_signal_emit_by_name(add_button(), "clicked");
    settle();
  }
  // Only opens the question; the account stays until the test answers the dialog.
  void sign_out(const std::string& row_title) {
    GtkWidget* row = window->row("accounts", row_title);
    ASSERT_NE(row, nullptr) << row_title;
    g_signal_emit_by_name(find_button(row, "Sign Out…"), "clicked");
    spin();
  }

  fs::path root;
  // Members are destroyed from the bottom up, so the window goes before the services, and these
  // before the stores and executors they refer to. New members belong below whatever they use.
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
  core_bindings::RealCore core;
  core_api::FakeCore fake;
  NoFonts fonts;
  settings::NoSystemAccent system;
  forge::MemorySecretStore secrets;
  // Host names go through the real core's rule, so the accepted and refused hosts in the tests are
  // the ones the application sees. The rest of the settings window gets the fake core.
  forge::ForgeHost hosts{[this](const std::string& h) { return core.normalize_host(h); }, {}};
  forge_clients::RemoteAccounts remote{hosts};
  // Held by pointer because they can only be built in SetUp, once the temporary folder has a name.
  std::unique_ptr<settings::DefaultsStore> defaults;
  std::unique_ptr<forge::ForgeTokens> tokens;
  std::unique_ptr<forge::AccountRouting> routing;
  std::unique_ptr<settings::ThemeLibrary> themes;
  std::unique_ptr<AccountServices> services;
  std::unique_ptr<SettingsWindow> window;
  std::vector<std::string> checked, opened, removed_hosts;
};

TEST_F(AccountsPaneTest, NoAccountsSaySoAndBlanksKeepAddDisabled) {
  open();
  EXPECT_NE(labels().find(accounts_pane::kNoAccounts), std::string::npos) << labels();
  EXPECT_FALSE(is_shown(host_row())) << "GitHub hides Host";
  // Spaces and tabs alone don't count as a token; the " x " further down shows that surrounding
  // blanks do no harm.
  for (const char* blank : {"", " ", " \t  "}) {
    type("Token", blank);
    EXPECT_FALSE(gtk_widget_get_sensitive(add_button())) << '"' << blank << '"';
  }
  type("Token", " x ");
  EXPECT_TRUE(gtk_widget_get_sensitive(add_button()));
  EXPECT_NE(labels().find("Signing in opens GitHub in your browser"), std::string::npos);
}

TEST_F(AccountsPaneTest, HostTableOfTheGitLabServerKind) {
  open();
  pick_server("GitLab server");
  EXPECT_TRUE(is_shown(host_row()));
  type("Token", "good");
  struct Case {
    const char* typed;
    bool accepted;
  };
  // A pasted address with scheme, port and path is accepted, as is a bare host with or without a
  // port. An underscore, a colon without a port and a port with a letter in it are refused.
  const Case cases[] = {
      {"https://GitLab.Example.COM:443/group/project", true},
      {"git.example.org", true},
      {"git.example.org:8443", true},
      {"", false},
      {"_", false},
      {"git_lab.example.org", false},
      {"git.example.org:", false},
      {"git.example.org:8x", false},
  };
  // Looked up once and kept: switching the kind changes this button's label from glab to gh but
  // not the widget, and it has to follow the same host rule as Add Account.
  GtkWidget* import = find_button(pane(), "Use My glab Login…");
  ASSERT_NE(import, nullptr);
  for (const auto& c : cases) {
    type("Host", c.typed);
    EXPECT_EQ(gtk_widget_get_sensitive(add_button()), c.accepted) << c.typed;
    EXPECT_EQ(gtk_widget_get_sensitive(import), c.accepted) << c.typed;
  }
  // Whatever Host holds, the public kinds need none.
  type("Host", "_");
  // The invalid host stays in the hidden field, yet both buttons must be enabled, as the public
  // kinds bring their own host.
  pick_server("GitHub");
  EXPECT_FALSE(is_shown(host_row()));
  EXPECT_TRUE(gtk_widget_get_sensitive(add_button()));
  EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(import))), "Use My gh Login…");
  EXPECT_TRUE(gtk_widget_get_sensitive(import));

  pick_server("GitLab server");
  type("Host", "https://GitLab.Example.COM:443/group/project");
  add("good");
  ASSERT_EQ(tokens->accounts().size(), 1u);
  // Stored under the normalised host: the scheme, the path, the port 443 and the capitals are
  // gone. Later lookups by host depend on this one spelling.
  EXPECT_EQ(tokens->accounts()[0],
            (ForgeAccount{"gitlab.example.com", RemoteForge::gitlab, "ann", {}}));
}

TEST_F(AccountsPaneTest, RefusedTokenSaysSoAndGoodOneIsAddedLast) {
  // Saved before the window opens, so the list starts with one account and the newcomer's place
  // after it can be checked.
  ASSERT_TRUE(tokens->save("t0", {"github.com", RemoteForge::github, "zed", {}}));
  open();
  EXPECT_EQ(labels().find(accounts_pane::kNoAccounts), std::string::npos);
  add("bad-token");
  EXPECT_NE(labels().find("github.com didn't accept this token. Check it and its scopes."),
            std::string::npos)
      << labels();
  EXPECT_EQ(typed("Token"), "bad-token") << "the fields keep their text";
  EXPECT_EQ(tokens->accounts().size(), 1u);

  // The blanks and the line end must be gone before the token is checked, and not just before it
  // is stored; both are verified below.
  add("  good\n");
  EXPECT_EQ(checked.back(), "good");
  EXPECT_EQ(typed("Token"), "");
  EXPECT_EQ(labels().find("didn't accept"), std::string::npos) << "a new add clears the error";
  const auto listed = tokens->accounts();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].login, "ann");
  EXPECT_EQ(tokens->token(listed[1]), "good") << "stored trimmed";
  const std::string json = labels();
  // Compares where the two rows stand in the description: the account added later must come after
  // the earlier one.
  EXPECT_LT(json.find(R"("title":"zed","kind":"row","subtitle":"github.com")"),
            json.find(R"("title":"ann","kind":"row","subtitle":"github.com")"))
      << json;
  // No token in a label or field after saving.
  EXPECT_EQ(json.find("good"), std::string::npos) << json;
}

TEST_F(AccountsPaneTest, SigningOutOfOneOfTwoThenTheLast) {
  // Two accounts on one server. The one labelled "Work" is listed by its login but named by its
  // label in the question.
  ASSERT_TRUE(tokens->save("t1", {"gitlab.com", RemoteForge::gitlab, "ann", {}}));
  ASSERT_TRUE(tokens->save("t2", {"gitlab.com", RemoteForge::gitlab, "bob", "Work"}));
  open();
  struct Case {
    const char* row;
    const char* title;
    const char* message;
    std::vector<std::string> removed;
  };
  // The order of the cases counts. Signing out bob leaves ann on the server, so no host data is
  // removed; signing out ann then takes the last account, which changes the message and reports
  // gitlab.com.
  const Case cases[] = {
      {"bob",
       "Sign out of Work on gitlab.com?",
       "The token is deleted from this computer. Other accounts on this server keep their "
       "copies.",
       {}},
      {"ann",
       "Sign out of ann on gitlab.com?",
       "The token is deleted from this computer. Copies downloaded from this server and your "
       "notes on its documents are deleted, including copies kept offline. Its favorites stay "
       "listed.",
       {"gitlab.com"}},
  };
  for (const auto& c : cases) {
    sign_out(c.row);
    AdwMessageDialog* d = find_alert();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(adw_message_dialog_get_heading(d)), c.title);
    EXPECT_EQ(std::string(adw_message_dialog_get_body(d)), c.message);
    // On GitLab there is no revoke choice; the next test finds it on GitHub as response "1".
    EXPECT_FALSE(adw_message_dialog_has_response(d, "2")) << "GitLab: Sign Out and Cancel";
    g_signal_emit_by_name(find_button(GTK_WIDGET(d), "Sign Out"), "clicked");
    spin();
    EXPECT_EQ(removed_hosts, c.removed) << c.row;
    EXPECT_EQ(window->row("accounts", c.row), nullptr) << c.row;
  }
  EXPECT_TRUE(tokens->accounts().empty());
  // The account list and the secret store are separate, so both are checked: a token must not
  // outlive its row.
  EXPECT_TRUE(secrets.items().empty());
  EXPECT_NE(labels().find(accounts_pane::kNoAccounts), std::string::npos);
}

TEST_F(AccountsPaneTest, CancelKeepsTheAccountAndRevokeOpensThePageEvenOnFailure) {
  ASSERT_TRUE(tokens->save("t1", {"github.com", RemoteForge::github, "ann", {}}));
  open();
  sign_out("ann");
  AdwMessageDialog* d = find_alert();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::string(adw_message_dialog_get_response_label(d, "1")),
            "Sign Out and Revoke on GitHub…");
  // Closing the window counts as cancelling: the account stays and no page is opened.
  gtk_window_close(GTK_WINDOW(d));  // Escape
  spin();
  EXPECT_EQ(tokens->accounts().size(), 1u);
  EXPECT_TRUE(opened.empty());

  // From here on the secret store fails, so the token can't be deleted. The page for revoking it
  // must open all the same, since revoking there doesn't depend on the local store, and the row
  // must stay because the token is still held.
  secrets.set_down(true);
  sign_out("ann");
  d = find_alert();
  ASSERT_NE(d, nullptr);
  g_signal_emit_by_name(find_button(GTK_WIDGET(d), "Sign Out and Revoke on GitHub…"), "clicked");
  spin();
  EXPECT_EQ(opened, std::vector<std::string>{"https://github.com/settings/apps/authorizations"});
  EXPECT_NE(window->row("accounts", "ann"), nullptr) << "a failed sign-out leaves the row";
  EXPECT_EQ(tokens->accounts().size(), 1u);
  // The store's own message, as removing the host again gives it.
  const auto again = tokens->remove_host("github.com");
  ASSERT_FALSE(again);
  EXPECT_NE(labels().find(again.error().message()), std::string::npos) << labels();
}

// Finds a visible toplevel by its exact title. A window may have no title, so the pointer is
// tested before it is compared.
GtkWindow* find_window(const std::string& title) {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    g_object_unref(w);
    const char* t = gtk_window_get_title(GTK_WINDOW(w));
    if (gtk_widget_get_visible(w) && t && title == t) return GTK_WINDOW(w);
  }
  return nullptr;
}

// Only counts a label that is really on screen, so text waiting on a hidden page of the sheet
// doesn't pass for the current step.
GtkWidget* find_text(GtkWidget* root, const std::string& text) {
  return find(root, [&](GtkWidget* w) {
    return GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w)) && is_shown(w);
  });
}

// A device sign-in whose approval the test gives.
struct Approval {
  std::mutex mutex;
  bool approved = false;
  std::optional<std::string> application_id = "quarnel-app";
};

// Scripts a whole device sign-in without a server: a fixed code is handed out at once, the wait
// for the token lasts until the test approves or the sign-in is cancelled, and the account is then
// always ann.
forge_clients::SignInModel::Steps sign_in_steps(std::shared_ptr<Approval> a) {
  using Model = forge_clients::SignInModel;
  Model::Steps steps;
  steps.client_id = [a] {
    std::lock_guard lock(a->mutex);
    return a->application_id;
  };
  steps.authorizer = [a](const std::string&) {
    return Model::Authorizer{
        [](const runtime::CancellationToken&)
            -> std::expected<forge::DeviceCode, forge::DeviceError> {
          forge::DeviceCode code;
          code.user_code = "ABCD-1234";
          code.verification_url = "https://git.example.org/oauth/device";
          // Far longer than the ten seconds or so for which a test waits, so the code can't expire
          // in between.
          code.expires_at = std::chrono::system_clock::now() + 10min;
          code.interval = 1;
          code.device_code = "device";
          return code;
        },
        [a](const forge::DeviceCode&, const runtime::CancellationToken& cancel)
            -> std::expected<forge::GrantedToken, forge::DeviceError> {
          for (;;) {
            // Cancelling is looked at before the approval on every turn. If both have happened by
            // the time the worker wakes, the answer is still cancelled and no token is granted.
            if (cancel.is_cancelled())
              return std::unexpected(forge::DeviceError{forge::DeviceError::Kind::cancelled});
            {
              // The lock is released before the sleep, so the test can get in to set the approval.
              std::lock_guard lock(a->mutex);
              if (a->approved) break;
            }
            std::this_thread::sleep_for(5ms);
          }
          forge::GrantedToken token;
          token.access_token = "oauth-token";
          return token;
        }};
  };
  steps.who_am_i = [](const forge::GrantedToken&) -> forge::ForgeResult<std::string> {
    return std::string("ann");
  };
  steps.installed = [](const forge::GrantedToken&) {
    return std::optional<std::vector<std::string>>{};
  };
  return steps;
}

// The import's steps over a clipboard and an add that the test answers.
struct ImportRig {
  std::optional<std::string> clipboard;
  int clears = 0;
  std::vector<std::string> added_tokens;
  std::function<void(CliTokenImport::Outcome)> pending;
  // What the clipboard holds once the check has answered (the reader copied something).
  std::optional<std::optional<std::string>> copied_meanwhile;

  std::unique_ptr<CliTokenImport> make(CliTokenImport::Server server, std::string host) {
    return std::make_unique<CliTokenImport>(
        server, std::move(host), CliTokenImport::Session::x11,
        CliTokenImport::Clipboard{
            [this](std::function<void(std::optional<std::string>)> got) { got(clipboard); },
            [this] {
              ++clears;
              clipboard.reset();
            }},
        [this](const std::string& token, CliTokenImport::Server, const std::string&,
               std::function<void(CliTokenImport::Outcome)> done) {
          added_tokens.push_back(token);
          pending = std::move(done);
        });
  }
  void answer(CliTokenImport::Outcome outcome) {
    // The change comes before the outcome is delivered, because the import decides on clearing the
    // clipboard when it hears the outcome.
    if (copied_meanwhile) clipboard = *copied_meanwhile;
    // Empties pending before the call, so a new check started from within the callback isn't
    // overwritten. Needs a check in progress; calling an empty function throws.
    std::exchange(pending, {})(std::move(outcome));
  }
};

TEST(CliTokenImport, CommandsForEachKindAndSession) {
  using S = CliTokenImport::Session;
  struct Case {
    CliTokenImport::Server server;
    const char* host;
    S session;
    const char* command;
  };
  // The commands let the token be pasted once and then give up the clipboard: -loops 1 does so for
  // xclip, --paste-once for wl-copy. A port stays part of the host that glab is asked about.
  const Case cases[] = {
      {CliTokenImport::Server::github, "github.com", S::x11,
       "gh auth token -h github.com | xclip -selection clipboard -loops 1"},
      {CliTokenImport::Server::gitlab_com, "gitlab.com", S::wayland,
       "glab config get token -h gitlab.com | wl-copy --paste-once"},
      {CliTokenImport::Server::gitlab_server, "git.example.org:8443", S::x11,
       "glab config get token -h git.example.org:8443 | xclip -selection clipboard -loops 1"},
  };
  for (const auto& c : cases) {
    // Clipboard and add callback are empty, as the command is built from the server kind, the host
    // and the session alone.
    CliTokenImport import(c.server, c.host, c.session, {}, {});
    EXPECT_EQ(import.command(), c.command);
  }
  CliTokenImport gh(CliTokenImport::Server::github, "github.com", S::x11, {}, {});
  EXPECT_EQ(gh.title(), "Use My gh Login");
  EXPECT_EQ(gh.explanation(),
            "Run this in Terminal. It copies the token gh holds for github.com to the clipboard:");
}

TEST(CliTokenImport, ClipboardCasesBeforeAnyCheck) {
  ImportRig rig;
  auto import = rig.make(CliTokenImport::Server::github, "github.com");
  struct Case {
    std::optional<std::string> clipboard;
    const char* error;
  };
  // An empty clipboard, blanks only, a text one character over the longest token, and the command
  // copied back instead of its result. Each is turned down without a check, and the clipboard is
  // left as it was, since it may hold something of the reader's.
  const Case cases[] = {
      {std::nullopt, cli_token_import::kEmpty},
      {" \n\t", cli_token_import::kEmpty},
      {std::string(CliTokenImport::kLongestToken + 1, 'x'), cli_token_import::kEmpty},
      {import->command() + "\n", cli_token_import::kCommandItself},
  };
  for (const auto& c : cases) {
    rig.clipboard = c.clipboard;
    import->paste();
    EXPECT_EQ(import->error(), c.error);
    EXPECT_FALSE(import->checking());
    EXPECT_EQ(rig.clipboard, c.clipboard) << "left alone";
  }
  EXPECT_TRUE(rig.added_tokens.empty()) << "nothing reached the server";
}

TEST(CliTokenImport, SuccessClearsTheTokenAndRefusalOnlyTheSameToken) {
  const ForgeAccount ann{"github.com", RemoteForge::github, "ann", {}};
  using RA = forge_clients::RemoteAccounts;
  struct Case {
    CliTokenImport::Outcome outcome;
    std::optional<std::optional<std::string>> copied_meanwhile;
    std::optional<std::string> error;
    std::optional<std::string> left;
    bool imported;
  };
  // A success and a refusal both clear the token. A refusal leaves the clipboard alone if it holds
  // other text by then, and so does an add that gave no outcome at all, where the token was never
  // tried.
  const Case cases[] = {
      {RA::Outcome{RA::Added{ann}}, {}, std::nullopt, std::nullopt, true},
      {RA::Outcome{RA::Failed{"github.com didn't accept this token. Check it and its scopes."}},
       {},
       "github.com didn't accept this token. Check it and its scopes.",
       std::nullopt,
       false},
      {RA::Outcome{RA::Failed{"refused"}}, std::optional<std::string>("other text"), "refused",
       "other text", false},
      {std::nullopt, {}, cli_token_import::kNoHost, "tok-123\n", false},
  };
  for (const auto& c : cases) {
    ImportRig rig;
    auto import = rig.make(CliTokenImport::Server::github, "github.com");
    int changes = 0;
    import->changed = [&] { ++changes;
  };
  // The line end is there on purpose: the add receives "tok-123", and after a refusal the
  // clipboard must still be recognised as holding the same token.
  rig.clipboard = "tok-123\n";
  rig.copied_meanwhile = c.copied_meanwhile;
  import->paste();
  EXPECT_TRUE(import->checking());
  ASSERT_EQ(rig.added_tokens, std::vector<std::string>{"tok-123"}) << "trimmed";
  import->paste();  // a second paste while checking starts nothing
  EXPECT_EQ(rig.added_tokens.size(), 1u);
  rig.answer(c.outcome);
  EXPECT_FALSE(import->checking());
  EXPECT_EQ(import->error(), c.error);
  EXPECT_EQ(rig.clipboard, c.left);
  EXPECT_EQ(import->imported().has_value(), c.imported);
  // At least two notifications, one as the check starts and one as it ends, so a view can show and
  // hide its progress.
  EXPECT_GE(changes, 2);
  if (c.imported) {
    EXPECT_EQ(import->added_text(), "Added ann. The clipboard was cleared.");
    // A new token on the clipboard is ignored after a success, so the count stays at one.
    rig.clipboard = "again";
    import->paste();
    EXPECT_EQ(rig.added_tokens.size(), 1u) << "an import ends with its account";
  }
}
}  // namespace

TEST_F(AccountsPaneTest, BrowserSignInShowsTheCodeAndListsTheAccount) {
  auto approval = std::make_shared<Approval>();
  open();
  // Set on the services the window already points to, and before the button is pressed, since the
  // sign-in needs its steps then.
  services->sign_in = sign_in_steps(approval);
  pick_server("GitHub");
  EXPECT_FALSE(is_shown(find_button(pane(), "Sign in with GitHub…")))
      << "only a self-hosted server signs in here";
  pick_server("GitLab server");
  GtkWidget* sign_in = find_button(pane(), "Sign in with GitLab…");
  ASSERT_TRUE(is_shown(sign_in));
  EXPECT_FALSE(gtk_widget_get_sensitive(sign_in)) << "no host yet";
  type("Host", "git.example.org");
  ASSERT_TRUE(gtk_widget_get_sensitive(sign_in));
  g_signal_emit_by_name(sign_in, "clicked");
  GtkWindow* sheet = nullptr;
  // The sheet appears first and the code later, from the worker, so the loop waits for both and
  // looks the sheet up afresh each time. It gives up after about ten seconds.
  for (int i = 0; i < 2000 && !(sheet && find_text(GTK_WIDGET(sheet), "ABCD-1234")); ++i) {
    std::this_thread::sleep_for(5ms);
    spin();
    sheet = find_window("Sign in with GitLab");
  }
  ASSERT_NE(sheet, nullptr);
  ASSERT_NE(find_text(GTK_WIDGET(sheet), "Enter this code on git.example.org:"), nullptr);
  // The host is remembered while the sign-in is still waiting for approval, before any account
  // exists for it.
  EXPECT_EQ(forge_clients::RemoteAccounts::known_gitlab_hosts(*defaults, {}),
            std::vector<std::string>{"git.example.org"})
      << "remembered as a GitLab server";
  g_signal_emit_by_name(find_button(GTK_WIDGET(sheet), "Copy Code and Open GitLab"), "clicked");
  EXPECT_EQ(opened, std::vector<std::string>{"https://git.example.org/oauth/device"});
  {
    // The block ends the lock before the loop below; holding it longer would keep the worker from
    // ever seeing the approval.
    std::lock_guard lock(approval->mutex);
    approval->approved = true;
  }
  for (int i = 0; i < 2000 && !find_text(GTK_WIDGET(sheet), "Signed in as ann."); ++i) {
    std::this_thread::sleep_for(5ms);
    spin();
  }
  ASSERT_NE(find_text(GTK_WIDGET(sheet), "Signed in as ann."), nullptr);
  g_signal_emit_by_name(find_button(GTK_WIDGET(sheet), "Done"), "clicked");
  spin();
  EXPECT_EQ(find_window("Sign in with GitLab"), nullptr);
  EXPECT_NE(window->row("accounts", "ann"), nullptr);
  ASSERT_EQ(tokens->accounts().size(), 1u);
  EXPECT_EQ(tokens->accounts()[0].host, "git.example.org");
}

TEST_F(AccountsPaneTest, CancelWhileWaitingSavesNothingEvenWhenApprovedLater) {
  auto approval = std::make_shared<Approval>();
  open();
  services->sign_in = sign_in_steps(approval);
  pick_server("GitLab server");
  type("Host", "git.example.org");
  g_signal_emit_by_name(find_button(pane(), "Sign in with GitLab…"), "clicked");
  GtkWindow* sheet = nullptr;
  for (int i = 0; i < 2000 && !(sheet && find_text(GTK_WIDGET(sheet), "ABCD-1234")); ++i) {
    std::this_thread::sleep_for(5ms);
    spin();
    sheet = find_window("Sign in with GitLab");
  }
  ASSERT_NE(sheet, nullptr);
  // Cancelling has to close the sheet and also stop the worker, which otherwise keeps polling for
  // an approval.
  g_signal_emit_by_name(find_button(GTK_WIDGET(sheet), "Cancel"), "clicked");
  spin();
  EXPECT_EQ(find_window("Sign in with GitLab"), nullptr);
  {
    std::lock_guard lock(approval->mutex);
    approval->approved = true;
  }
  // Forty rounds of 5 ms give the worker some 200 ms to notice the cancellation and any late
  // result the chance to be delivered. There is no event to wait for, as nothing is supposed to
  // happen.
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(5ms);
    spin();
  }
  EXPECT_TRUE(tokens->accounts().empty());
  EXPECT_TRUE(secrets.items().empty());
}

TEST_F(AccountsPaneTest, UnknownApplicationIdShowsItsForm) {
  auto approval = std::make_shared<Approval>();
  // Without an ID for this server the sheet has to ask for one before it can request a code.
  approval->application_id.reset();
  open();
  services->sign_in = sign_in_steps(approval);
  pick_server("GitLab server");
  type("Host", "git.example.org");
  g_signal_emit_by_name(find_button(pane(), "Sign in with GitLab…"), "clicked");
  spin();
  GtkWindow* sheet = find_window("Sign in with GitLab");
  ASSERT_NE(sheet, nullptr);
  GtkWidget* field = find(GTK_WIDGET(sheet), [](GtkWidget* w) { return ADW_IS_ENTRY_ROW(w); });
  ASSERT_NE(field, nullptr);
  GtkWidget* go = find_button(GTK_WIDGET(sheet), "Continue");
  ASSERT_NE(go, nullptr);
  struct Case {
    const char* typed;
    bool enabled;
  };
  // Blank input keeps Continue disabled, while " abc " shows that blanks around an ID don't
  // matter.
  for (const auto& c : {Case{"", false}, Case{"  \t", false}, Case{" abc ", true}}) {
    gtk_editable_set_text(GTK_EDITABLE(field), c.typed);
    EXPECT_EQ(gtk_widget_get_sensitive(go), c.enabled) << '"' << c.typed << '"';
  }
  gtk_editable_set_text(GTK_EDITABLE(field), " ");
  // Enter in the field doesn't pass through the button, so its disabled state is no protection
  // here; the handler has to turn away a blank ID itself, and the form must still be there.
  g_signal_emit_by_name(field, "entry-activated");
  spin();
  EXPECT_NE(find_button(GTK_WIDGET(sheet), "Continue"), nullptr) << "a blank ID changes nothing";
  gtk_window_close(sheet);
  spin();
}

TEST(AccountsPaneTexts, RowTitlesAndTokens) {
  // With neither login nor label, the host takes the place of the name, which is why it appears
  // twice in the question.
  const ForgeAccount bare{"git.example.org", RemoteForge::gitlab, std::nullopt, std::nullopt};
  EXPECT_EQ(accounts_pane::row_title(bare), "git.example.org");
  EXPECT_EQ(accounts_pane::sign_out_title(bare), "Sign out of git.example.org on git.example.org?");
  const ForgeAccount labelled{"github.com", RemoteForge::github, "ann", "Work"};
  EXPECT_EQ(accounts_pane::row_title(labelled), "ann") << "the label is for the question only";
  struct Case {
    const char* typed;
    bool has;
    const char* cleaned;
  };
  // The two functions treat line ends differently: "\n" counts as having a token, yet cleaning it
  // leaves an empty string. Cleaning strips blanks and line ends at both ends only, so "a b" keeps
  // its inner space.
  const Case cases[] = {{"", false, ""},           {" \t", false, ""},   {"\n", true, ""},
                        {" abc\r\n", true, "abc"}, {"a b", true, "a b"}, {"\tx\t", true, "x"}};
  for (const auto& c : cases) {
    EXPECT_EQ(accounts_pane::has_token(c.typed), c.has) << c.typed;
    EXPECT_EQ(accounts_pane::cleaned_token(c.typed), c.cleaned) << c.typed;
  }
}

}  // namespace quarnel::app::gtk
}  // namespace quarnel::app::gtk
