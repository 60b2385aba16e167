/*
 * Picks a handler by the first word of the command line and runs it to an exit status: 0 when
 * done, 1 when the operation failed, 2 when the command line or an address in it is wrong.
 * Handlers check their options first, then build a Context, which holds the host rules, defaults,
 * keyring and token store that the forge clients and the mirror store work on by reference.
 * Results go to out, mostly as tab-separated lines, and messages to err. Changed defaults are
 * flushed when the Context goes out of scope, so early returns are covered too.
 */
#include "quarnel/app/forge_command.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <istream>
#include <iterator>
#include <ostream>
#include <thread>

#include "quarnel/util/text.hpp"

#include "quarnel/app/account_routing.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/device_sign_in.hpp"
#include "quarnel/app/forge_http.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/forges.hpp"
#include "quarnel/app/remote_accounts.hpp"
#include "quarnel/app/request_info.hpp"
#include "quarnel/app/sign_in_model.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/mirror_finder.hpp"
#include "quarnel/app/remote_mirrors.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/secret_service_store.hpp"
#include "quarnel/app/token_renewal.hpp"

namespace quarnel::app::forge_cli {
namespace {

using namespace forge;

constexpr const char* usage =
    "usage: quarnel-forge accounts list\n"
    "       quarnel-forge accounts servers\n"
    "       quarnel-forge accounts add HOST --forge github|gitlab [--label TEXT] --token-stdin\n"
    "       quarnel-forge accounts add HOST --server gitHub|gitLabCom|gitLabServer --token-stdin\n"
    "       quarnel-forge accounts remove ACCOUNT\n"
    "       quarnel-forge accounts read-as URL [ACCOUNT]\n"
    "       quarnel-forge get URL [--accept TYPE] [--ca-file FILE]\n"
    "       quarnel-forge resolve|tree|branches|request URL\n"
    "       quarnel-forge cat URL PATH\n"
    "       quarnel-forge history URL [--limit N|--page N]\n"
    "       quarnel-forge compare|progress URL FROM TO\n"
    "       quarnel-forge sign-in gitlab HOST --app-id ID\n"
    "       quarnel-forge mirror list\n"
    "       quarnel-forge mirror open URL\n"
    "       quarnel-forge mirror refresh|pin|unpin ID\n"
    "       quarnel-forge mirror fetch ID PATH\n"
    "       quarnel-forge mirror prune [--days N]\n"
    "       quarnel-forge mirror remove-host HOST\n";

// Test builds run against local servers when QUARNEL_STUDIO_TEST=1: another CA file and
// other hosts. A release build has neither.
bool test_mode() {
#ifdef QUARNEL_FORGE_TEST_BUILD
  // getenv gives null for an unset variable, so that is tested before the string view is made.
  // Only the exact value 1 turns test mode on.
  const char* v = std::getenv("QUARNEL_STUDIO_TEST");
  return v && std::string_view(v) == "1";
#else
  return false;
#endif
}

Endpoints endpoints() {
  Endpoints e = Endpoints::from_build();
  if (!test_mode()) return e;
  // Each pair joins a variable's name to a pointer into the local e, so the assignment changes the
  // copy being returned. An unset or empty variable leaves the built-in host in place.
  for (auto [name, into] : {std::pair{"QUARNEL_FORGE_GITHUB_API_HOST", &e.github_api},
                            std::pair{"QUARNEL_FORGE_GITHUB_WEB_HOST", &e.github_web},
                            std::pair{"QUARNEL_FORGE_GITHUB_RAW_HOST", &e.github_raw},
                            std::pair{"QUARNEL_FORGE_GITLAB_COM_HOST", &e.gitlab_com}})
    if (const char* v = std::getenv(name); v && *v) *into = v;
  return e;
}

// The words after a command, sorted out. Keys in values keep their leading dashes, as in
// "--label". A non-empty problem means parsing stopped early and the other fields are incomplete,
// so callers test it first.
struct Options {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::vector<std::string> flags;
  std::string problem;
};

// Sorts args, starting at index from, by the two lists of known options. For "accounts add h
// --label x" with from 2, positional is {h} and values maps --label to x. A from beyond the end
// gives empty Options, which lets callers parse before they have checked the word count.
Options parse(const std::vector<std::string>& args, std::size_t from,
              const std::vector<std::string>& with_value, const std::vector<std::string>& flags) {
  Options o;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (std::find(with_value.begin(), with_value.end(), a) != with_value.end()) {
      if (i + 1 >= args.size()) {
        o.problem = a + " needs a value";
        return o;
      }
      // Takes the next word whatever it looks like, even one starting with dashes, and steps past
      // it. When an option is repeated, the last value wins.
      o.values[a] = args[++i];
    } else if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
      o.flags.push_back(a);
    } else if (a.starts_with("--")) {
      o.problem = "unknown option " + a;
      return o;
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

// What every command shares: the core's host rule, the defaults, the keyring.
struct Context {
  // Declaration order matters, because members are built from top to bottom and destroyed in
  // reverse: hosts calls core, defaults is given main, and tokens works on keyring, defaults and
  // hosts. The lambda in hosts keeps this, so a Context has to stay where it was built and is
  // passed by reference.
  runtime::ManualExecutor main;
  core_bindings::RealCore core;
  ForgeHost hosts{[this](const std::string& h) { return core.normalize_host(h); }, endpoints()};
  settings::DefaultsStore defaults{settings::DefaultsStore::default_file(), main};
  secrets::SecretServiceStore keyring;
  ForgeTokens tokens{keyring, defaults, hosts};

  // Reconciling in the constructor puts it ahead of any read of the accounts by a command.
  Context() { tokens.reconcile_once(); }
  // The result of the flush is dropped, so a failure to write the defaults does not change the
  // command's exit status.
  ~Context() { (void)defaults.flush(); }
};

std::string describe(const ForgeAccount& a) {
  std::string line = a.key() + "\t" + forge_name(a.forge);
  if (a.label) line += "\t" + *a.label;
  return line;
}

// A link as the reader's known GitLab servers let the core read it.
std::optional<core_api::RemoteLinkRecord> parse_link(Context& c, std::string url) {
  const Endpoints& e = c.hosts.endpoints();
  // A test build may put GitHub's web host on a local server: its links read as GitHub's.
  if (test_mode() && c.hosts.authority(url) == e.github_web) {
    // Swaps only the authority part. With the scheme http the separator is at index 4, so the host
    // starts at 7 and runs to the next slash; the port, if any, goes with it. A URL with no slash
    // after the host makes find return npos, which min cuts back to the string's length.
    if (const auto scheme = url.find("://"); scheme != std::string::npos) {
      const auto end = std::min(url.find('/', scheme + 3), url.size());
      url.replace(scheme + 3, end - scheme - 3, "github.com");
    }
  }
  return c.core.parse_remote_link(
      url, forge_clients::RemoteAccounts::known_gitlab_hosts(c.defaults, c.tokens.accounts()));
}

// The copies' store, below.
std::unique_ptr<mirrors::RemoteMirrors> mirror_store(Context& c, forge_clients::Forges* forges);

// Which of a host's accounts reads a link's repository, or (given one) reads it from now on.
int read_as(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The caller has already checked for three or four words, so args[2] is the link and args[3],
  // when there is one, is an account key.
  Context c;
  const auto link = parse_link(c, args[2]);
  if (!link) {
    err << "That is not a link to a GitHub or GitLab repository.\n";
    return 2;
  }
  forge_clients::RemoteAccounts remote(c.hosts);
  AccountRouting routing(c.defaults);
  const auto choice = remote.read_as(*link, c.tokens, routing);
  // Only a key among the accounts offered for this link is accepted. The choice is stored for the
  // first match; a key that is not on the list changes nothing and exits with 1.
  if (args.size() == 4) {
    for (const auto& a : choice.accounts) {
      if (a.key() != args[3]) continue;
      forge_clients::RemoteAccounts::read(*link, a, routing);
      out << "Reading as " << forge_clients::RemoteAccounts::name(a) << "\n";
      return 0;
    }
    err << "Not one of the accounts to choose from: " << args[3] << "\n";
    return 1;
  }
  for (const auto& a : choice.accounts)
    out << (a == choice.current ? "* " : "  ") << a.key() << "\t"
        << forge_clients::RemoteAccounts::name(a) << "\n";
  return 0;
}

// Subcommands are tried from top to bottom. One whose word count does not fit, such as remove
// without an account, falls through to the usage text at the end.
int accounts(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err) {
  if (args.size() < 2) {
    err << usage;
    return 2;
  }
  const std::string& what = args[1];
  if (what == "list") {
    Context c;
    for (const auto& a : c.tokens.accounts()) out << describe(a) << "\n";
    return 0;
  }
  using Server = forge_clients::RemoteAccounts::Server;
  if (what == "servers" && args.size() == 2) {
    for (const Server s : forge_clients::RemoteAccounts::all_servers)
      out << forge_clients::RemoteAccounts::raw_value(s) << "\t"
          << forge_clients::RemoteAccounts::title(s) << "\n";
    return 0;
  }
  if (what == "read-as" && (args.size() == 3 || args.size() == 4)) return read_as(args, out, err);
  if (what == "add") {
    const auto o = parse(args, 2, {"--forge", "--server", "--login", "--label", "--ca-file"},
                         {"--token-stdin", "--unchecked"});
    // Comparing the two contains results rejects both cases at once: --forge and --server
    // together, and neither of them. --token-stdin is required although it is the only source, so
    // the command line states that the token will come from standard input.
    if (!o.problem.empty() || o.positional.size() != 1 ||
        o.values.contains("--forge") == o.values.contains("--server") ||
        std::find(o.flags.begin(), o.flags.end(), "--token-stdin") == o.flags.end()) {
      err << (o.problem.empty() ? std::string() : o.problem + "\n") << usage;
      return 2;
    }
    std::optional<Server> chosen;
    if (o.values.contains("--server")) {
      chosen = forge_clients::RemoteAccounts::server_named(o.values.at("--server"));
      if (!chosen) {
        err << "--server is gitHub, gitLabCom or gitLabServer\n";
        return 2;
      }
    }
    // With --server, every choice but gitHub is a GitLab server. With --forge the name is parsed,
    // and an unknown name leaves this empty for the check below.
    const auto forge = chosen ? std::optional(*chosen == Server::github ? RemoteForge::github
                                                                        : RemoteForge::gitlab)
                              : parse_forge_name(o.values.at("--forge"));
    if (!forge) {
      err << "--forge is github or gitlab\n";
      return 2;
    }
    // Test builds may keep an account for a server that is not there; the login is then
    // the one given.
    const bool unchecked =
        std::find(o.flags.begin(), o.flags.end(), "--unchecked") != o.flags.end();
    if ((unchecked || o.values.contains("--ca-file") || o.values.contains("--login")) &&
        !test_mode()) {
      err << "--unchecked, --login and --ca-file are for test builds run with "
             "QUARNEL_STUDIO_TEST=1.\n";
      return 2;
    }
    if (unchecked && !o.values.contains("--login")) {
      err << "--unchecked needs --login\n";
      return 2;
    }
    // Reads standard input to its end, line break included. It comes after all the option checks,
    // so a wrong command line is reported without waiting for a token.
    const std::string token((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Context c;
    forge_clients::RemoteAccounts remote(c.hosts);
    if (o.values.contains("--ca-file")) remote.session.ca_file = o.values.at("--ca-file");
    const std::string& typed = o.positional[0];
    // The default holds for --forge gitlab with any host but the configured gitlab.com one. A
    // typed address that cannot be normalized also keeps it, and add below then has the last word
    // on the address.
    Server server = Server::gitlab_server;
    if (chosen) {
      server = *chosen;
    } else if (*forge == RemoteForge::github) {
      server = Server::github;
    } else if (c.hosts.normalize(typed) == c.hosts.endpoints().gitlab_com) {
      server = Server::gitlab_com;
    }
    // The account is added as the accounts pane adds it: trimmed, checked, then saved.
    forge_clients::RemoteAccounts::Check check;
    // Left empty, check makes add use its own way of checking. With --unchecked it returns the
    // given login and looks at neither host nor token; login is copied into the lambda.
    if (unchecked)
      check = [login = o.values.at("--login")](const std::string&, RemoteForge,
                                               const std::string&) -> ForgeResult<std::string> {
        return login;
      };
    // There are three ways out: an empty outcome means the address was not usable, Failed carries
    // a message for the user, and Added carries the account as it was saved.
    const auto outcome = remote.add(token, server, typed, c.tokens, check);
    if (!outcome) {
      err << "That is not a server address.\n";
      return 2;
    }
    if (const auto* failed = std::get_if<forge_clients::RemoteAccounts::Failed>(&*outcome)) {
      err << failed->message << "\n";
      return 1;
    }
    ForgeAccount account = std::get<forge_clients::RemoteAccounts::Added>(*outcome).account;
    // add takes no label, so a labelled account is saved a second time. token still holds the raw
    // input, so it is trimmed again here: "abc" followed by a line break must be stored as "abc".
    if (o.values.contains("--label")) {
      account.label = o.values.at("--label");
      const std::string trimmed(util::text::trim(token, util::text::Space::Ascii));
      if (auto saved = c.tokens.save(trimmed, account); !saved) {
        err << saved.error().message() << "\n";
        return 1;
      }
    }
    out << "Added " << account.key() << "\n";
    return 0;
  }
  if (what == "remove" && args.size() == 3) {
    Context c;
    for (const auto& a : c.tokens.accounts()) {
      if (a.key() != args[2]) continue;
      AccountRouting routing(c.defaults);
      forge_clients::RemoteAccounts remote(c.hosts);
      // The last account of a host takes the host's copies with it; GitHub's files may
      // have come from its raw-content host.
      const auto store = mirror_store(c, nullptr);
      // The step runs inside remove below and holds store and c by reference; both live until this
      // block returns. It has to be registered before remove is called.
      remote.host_steps.push_back([&](const std::string& host) {
        store->remove_all(host);
        if (host == c.hosts.endpoints().github_web)
          store->remove_all(c.hosts.endpoints().github_raw);
      });
      if (auto removed = remote.remove(a, c.tokens, routing); !removed) {
        err << removed.error().message() << "\n";
        return 1;
      }
      out << "Removed " << a.key() << "\n";
      return 0;
    }
    err << "No account " << args[2] << ".\n";
    return 1;
  }
  err << usage;
  return 2;
}

int get(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto o = parse(args, 1, {"--accept", "--ca-file"}, {});
  if (!o.problem.empty() || o.positional.size() != 1) {
    err << (o.problem.empty() ? std::string() : o.problem + "\n") << usage;
    return 2;
  }
  if (o.values.contains("--ca-file") && !test_mode()) {
    err << "--ca-file is for test builds run with QUARNEL_STUDIO_TEST=1.\n";
    return 2;
  }
  const std::string& url = o.positional[0];
  Context c;
  const Endpoints& e = c.hosts.endpoints();
  ForgeHttp http;
  http.hosts = &c.hosts;
  if (o.values.contains("--ca-file")) http.session.ca_file = o.values.at("--ca-file");
  // The API host of the URL's forge: GitHub's web and raw hosts are read with its API's
  // credential rules; any other server is its own API host.
  const std::string authority = c.hosts.authority(url).value_or("");
  // Matching any of GitHub's three hosts is enough. For a URL on the raw host, api_host becomes
  // the API host and token_host the web host, so the accounts stored under the web host are found.
  // A URL with no readable authority gives an empty string here.
  const bool github =
      authority == e.github_api || authority == e.github_web || authority == e.github_raw;
  http.api_host = github ? e.github_api : authority;
  http.token_host = github ? e.github_web : c.hosts.account_host(authority);
  std::optional<ForgeAccount> account;
  std::vector<ForgeAccount> candidates;
  for (const auto& a : c.tokens.accounts())
    if (a.host == http.token_host) candidates.push_back(a);
  // The first account stored for the host is used. The routing that read-as sets is not consulted
  // by this command.
  if (!candidates.empty()) account = candidates.front();
  std::optional<ForgeCredential> credential;
  if (account) credential = c.tokens.credential(*account);
  // The private-token form is kept for GitLab accounts whose credential did not come from OAuth,
  // and a missing credential counts as such. Everything else, a request without an account
  // included, is set to bearer.
  http.auth = account && account->forge == RemoteForge::gitlab && !(credential && credential->oauth)
                  ? ForgeAuth::private_token
                  : ForgeAuth::bearer;
  // Looks the token up in the store at each call instead of capturing it once, so a call made
  // after a renewal gets the token stored by then.
  http.tokens = [&](const std::string&) -> std::optional<std::string> {
    if (!account) return std::nullopt;
    return c.tokens.token(*account);
  };
  TokenRenewal renewal;
  // credential is only ever set when account is, so testing it first also guards account->forge. A
  // GitLab credential qualifies by being OAuth, a GitHub one only if it has a refresh token.
  const bool renewable =
      credential &&
      (account->forge == RemoteForge::gitlab ? credential->oauth : credential->refresh.has_value());
  if (renewable) {
    renewal.account = *account;
    renewal.host = account->host;
    renewal.store = &c.tokens;
    renewal.endpoints = e;
    // Copied after --ca-file has been applied to http.session, so renewal requests use the same CA
    // file as the read itself.
    renewal.session = http.session;
    const BuiltInClientIDs ids = BuiltInClientIDs::from_build();
    renewal.client_id = [&c, &ids, &e, acct = *account] {
      return client_id(acct.forge, acct.host, c.defaults, ids, e);
    };
    http.refresh = [&renewal](const std::optional<std::string>& held, bool rejected) {
      return renewal.fresh(held, rejected);
    };
    http.expiring_soon = [&renewal] { return renewal.expiring_soon(); };
  }
  const std::string accept = o.values.contains("--accept") ? o.values.at("--accept") : "*/*";
  const auto got = http.get(url, accept, RequestKind::api, max_api_bytes);
  if (!got) {
    err << got.error().message() << "\n";
    return 1;
  }
  // Prints the status and the size of the body, not the body. The next line appears only when the
  // response names a following page.
  out << got->response.status << " " << got->body.size() << " bytes\n";
  if (const auto next = next_link(got->response)) out << "next " << *next << "\n";
  return 0;
}

int sign_in(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto o = parse(args, 1, {"--app-id", "--ca-file"}, {});
  if (!o.problem.empty() || o.positional.size() != 2 || o.positional[0] != "gitlab" ||
      !o.values.contains("--app-id")) {
    err << (o.problem.empty() ? std::string() : o.problem + "\n") << usage;
    return 2;
  }
  if (o.values.contains("--ca-file") && !test_mode()) {
    err << "--ca-file is for test builds run with QUARNEL_STUDIO_TEST=1.\n";
    return 2;
  }
  Context c;
  const auto host = c.hosts.normalize(o.positional[1]);
  if (!host) {
    err << "That is not a server address.\n";
    return 2;
  }
  // The ID is stored before the model is built, because the model's first phase already shows
  // whether one is missing. It stays stored even if the sign-in then fails.
  set_gitlab_server_id(o.values.at("--app-id"), *host, c.defaults);
  net::HttpSession session = forge_session();
  if (o.values.contains("--ca-file")) session.ca_file = o.values.at("--ca-file");
  AccountRouting routing(c.defaults);
  // Holds the threads that run the model's jobs. Destroying a std::thread that was not joined ends
  // the program, so they are all joined before the result is reported.
  std::vector<std::thread> workers;
  using Kind = forge_clients::SignInModel::Phase::Kind;
  forge_clients::SignInModel model(
      RemoteForge::gitlab, *host, c.tokens, routing, c.defaults, c.hosts, c.main,
      [&workers](runtime::Job job) { workers.emplace_back(std::move(job)); }, {}, session);
  // Set before start, so that no phase change is missed. The flush matters because the program
  // then waits for the user to act on this line.
  model.on_change = [&model, &out] {
    if (model.phase().kind == Kind::waiting && model.phase().code)
      out << "Enter the code " << model.phase().code->user_code << " at "
          << model.phase().code->verification_url << "\n"
          << std::flush;
  };
  // Checked before start, while no worker has been launched, so returning here leaves nothing to
  // join.
  if (model.phase().kind == Kind::needs_application_id) {
    err << "The Application ID is empty.\n";
    return 2;
  }
  model.start();
  // Names the three phases still in progress, so any other one, failures included, ends the wait.
  auto settled = [&model] {
    const Kind k = model.phase().kind;
    return k != Kind::starting && k != Kind::waiting && k != Kind::finishing;
  };
  // The device code bounds the wait; the day is only a backstop.
  c.main.run_until(settled, std::chrono::hours(24));
  for (auto& w : workers) w.join();
  const auto& phase = model.phase();
  // Reached after settling or after the time limit, so the default branch also covers a phase
  // still in progress, which may have no message of its own.
  switch (phase.kind) {
    case Kind::done:
      out << "Signed in to " << *host << " as " << phase.account->login.value_or("") << "\n";
      return 0;
    case Kind::unsupported:
      err << forge::DeviceError{forge::DeviceError::Kind::unsupported, {}}.message() << "\n";
      return 1;
    case Kind::application_id_rejected:
      err << forge::DeviceError{forge::DeviceError::Kind::rejected_client, {}}.message() << "\n";
      return 1;
    default:
      err << (phase.message.empty() ? "Sign-in did not finish." : phase.message) << "\n";
      return 1;
  }
}

// A link's repository read through the clients the studio uses, with the stored accounts.
int read_link(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string& what = args[0];
  const auto o = parse(args, 1, {"--ca-file", "--limit", "--page"}, {});
  // Counts the words after the command: cat takes URL and PATH, compare and progress take URL,
  // FROM and TO, and the rest only a URL.
  const std::size_t wanted = what == "cat" ? 2 : (what == "compare" || what == "progress") ? 3 : 1;
  const bool paged = o.values.contains("--limit") || o.values.contains("--page");
  if (!o.problem.empty() || o.positional.size() != wanted || (paged && what != "history") ||
      (o.values.contains("--limit") && o.values.contains("--page"))) {
    err << (o.problem.empty() ? std::string() : o.problem + "\n") << usage;
    return 2;
  }
  if (o.values.contains("--ca-file") && !test_mode()) {
    err << "--ca-file is for test builds run with QUARNEL_STUDIO_TEST=1.\n";
    return 2;
  }
  // One variable serves both options, as the check above lets only one of them through: a number
  // of entries for --limit, a page number for --page. With neither, history asks for 30 entries.
  std::int64_t count = 30;
  for (const char* name : {"--limit", "--page"}) {
    if (!o.values.contains(name)) continue;
    const std::string& v = o.values.at(name);
    // Digits only and at most nine of them, so the largest value is 999999999 and stoll can
    // neither throw nor overflow. Signs and spaces are turned away here.
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) {
      err << name << " takes a whole number\n";
      return 2;
    }
    count = std::stoll(v);
  }
  Context c;
  const auto link = parse_link(c, o.positional[0]);
  if (!link) {
    err << "That is not a link to a GitHub or GitLab repository.\n";
    return 2;
  }
  // Done before any request, so the server is remembered even when the read that follows fails.
  if (link->forge == RemoteForge::gitlab)
    forge_clients::RemoteAccounts::remember_gitlab_host(link->host, c.defaults);
  AccountRouting routing(c.defaults);
  forge_clients::Forges forges(c.hosts, c.tokens, routing, c.defaults,
                               [&c](const std::vector<std::string>& segments) {
                                 return c.core.remote_ref_candidates(segments);
                               });
  if (o.values.contains("--ca-file")) forges.session.ca_file = o.values.at("--ca-file");
  const auto client = forges.make(*link);
  auto failed = [&err](const ForgeError& error) {
    err << error.message() << "\n";
    return 1;
  };
  // One line per changed file: status, path and, where there is a previous path, that path as a
  // third column.
  auto status_of = [](const ForgeChangedFile& f) {
    std::string line = status_name(f.status) + "\t" + f.path;
    if (f.previous_path) line += "\t" + *f.previous_path;
    return line;
  };

  if (what == "request") {
    if (!link->request) {
      err << "That link names no pull or merge request.\n";
      return 2;
    }
    const auto got = client->request(static_cast<std::int64_t>(*link->request));
    if (!got) return failed(got.error());
    out << to_json(RequestInfo::from(*got, link->forge)).dump() << "\n";
    return 0;
  }
  if (what == "branches") {
    const auto got = client->branches();
    if (!got) return failed(got.error());
    if (got->default_branch) out << "default\t" << *got->default_branch << "\n";
    for (const auto& name : got->names) out << name << "\n";
    return 0;
  }
  if (what == "compare") {
    // The result has two layers. An error in the outer one fails the command; an empty inner one
    // means the forge gave no comparison, which is reported as a normal result with exit status 0.
    const auto got = client->compare_files(o.positional[1], o.positional[2]);
    if (!got) return failed(got.error());
    if (!*got) {
      out << "no comparison\n";
      return 0;
    }
    for (const auto& f : (*got)->files) out << status_of(f) << "\n";
    out << "commits\t" << (*got)->commits << "\n";
    for (const auto& a : (*got)->authors) out << "author\t" << a << "\n";
    if ((*got)->capped) out << "capped\n";
    return 0;
  }
  if (what == "progress") {
    const auto got = client->progress(o.positional[1], o.positional[2]);
    if (!got) return failed(got.error());
    if (got->kind == ReviewProgress::Kind::same) out << "same\n";
    if (got->kind == ReviewProgress::Kind::ahead) out << "ahead\t" << got->commits << "\n";
    if (got->kind == ReviewProgress::Kind::rewritten) out << "rewritten\n";
    return 0;
  }
  // request, branches, compare and progress have returned by now, as they need no commit. The
  // commands below all work on the commit found here, so they read one fixed state even if the
  // branch moves meanwhile.
  const auto resolved = client->resolve(*link);
  if (!resolved) return failed(resolved.error());
  if (what == "resolve") {
    out << resolved->ref << "\t" << resolved->commit << "\t" << resolved->path;
    if (resolved->committed) out << "\t" << forge_clients::format_forge_date(*resolved->committed);
    out << "\n";
    return 0;
  }
  if (what == "tree") {
    const auto got = client->tree(resolved->commit, resolved->path);
    if (!got) return failed(got.error());
    for (const auto& entry : got->entries) {
      out << entry.path << "\t" << entry.blob;
      if (entry.size) out << "\t" << *entry.size;
      out << "\n";
    }
    if (got->truncated) out << "(truncated)\n";
    return 0;
  }
  if (what == "cat") {
    // The commit comes from the link but the path from the command line; the link's own path is
    // not used. The content goes out as it is, with no line break added.
    const auto got = client->file(resolved->commit, o.positional[1]);
    if (!got) return failed(got.error());
    out << *got;
    return 0;
  }
  // history
  const auto got = o.values.contains("--page")
                       ? client->history_page(resolved->path, resolved->commit, std::nullopt, count)
                       : client->history(resolved->path, resolved->commit, std::nullopt, count);
  // This is what remains once every other word has returned, so read_link relies on run to pass it
  // only words it knows.
  if (!got) return failed(got.error());
  for (const auto& entry : *got) {
    // A missing date leaves its column empty but keeps the tab, so author and summary stay in the
    // same columns.
    out << entry.id << "\t" << (entry.date ? forge_clients::format_forge_date(*entry.date) : "")
        << "\t" << entry.author << "\t" << entry.summary << "\n";
  }
  return 0;
}

// The copies' store as the studio makes it: the reader's accounts, the core's rules.
std::unique_ptr<mirrors::RemoteMirrors> mirror_store(Context& c, forge_clients::Forges* forges) {
  // Each rule passes its question on to the core and holds c by reference, as does normalize_host
  // below. The store must therefore not outlive the Context; callers create it after c in the same
  // scope.
  mirrors::MirrorFileRules rules;
  rules.wants_file = [&c](const std::vector<std::string>& relative, bool images) {
    return c.core.mirror_wants_file(relative, images);
  };
  rules.is_config = [&c](const std::string& name) { return c.core.mirror_is_config(name); };
  rules.inherit_target = [&c](const std::string& config, const std::string& text) {
    return c.core.mirror_inherit_target(config, text);
  };
  rules.review_sidecar = [&c](const std::string& document) {
    return c.core.mirror_review_sidecar(document);
  };
  rules.is_listed_document = [&c](const std::vector<std::string>& relative) {
    return c.core.mirror_is_listed_document(relative);
  };
  auto store = std::make_unique<mirrors::RemoteMirrors>(
      mirrors::MirrorFinder::default_base(), mirrors::MirrorLimits{},
      [forges](const core_api::RemoteLinkRecord& l) {
        // Without forges the store gets a null client. Callers pass null where they only delete or
        // prune copies; those that open, refresh or fetch pass a real one, which has to outlive
        // the store as well.
        return forges ? forges->make(l) : std::shared_ptr<forge::Forge>();
      },
      std::move(rules), [] { return std::chrono::system_clock::now(); });
  store->normalize_host = [&c](const std::string& h) { return c.hosts.normalize(h); };
  return store;
}

// The remote copies on disk, and a link opened as one through the studio's own store.
int mirror(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Reads the copies straight from disk without a Context, so listing touches neither the keyring
  // nor the defaults. SIZE_MAX asks for all of them.
  if (args.size() == 2 && args[1] == "list") {
    const mirrors::MirrorFinder finder(mirrors::MirrorFinder::default_base());
    for (const auto& m : finder.recent(SIZE_MAX)) out << mirrors::describe(m) << "\n";
    return 0;
  }
  if (args.size() >= 2 && (args[1] == "prune" || args[1] == "remove-host")) {
    const auto o = parse(args, 2, {"--days"}, {});
    const bool prune = args[1] == "prune";
    // prune takes no positional word and remove-host exactly one. --days is refused with
    // remove-host, where it would have no effect.
    if (!o.problem.empty() || o.positional.size() != (prune ? 0u : 1u) ||
        (!prune && o.values.contains("--days"))) {
      err << (o.problem.empty() ? std::string() : o.problem + "\n") << usage;
      return 2;
    }
    std::int64_t days = 7;
    if (o.values.contains("--days")) {
      const std::string& v = o.values.at("--days");
      // At most six digits and nothing else, which keeps stoll from throwing on text or on a
      // number too large for it.
      if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos) {
        err << "--days takes a whole number\n";
        return 2;
      }
      days = std::stoll(v);
    }
    Context c;
    const auto store = mirror_store(c, nullptr);
    if (prune)
      store->prune(std::chrono::days(days), {});
    else
      store->remove_all(o.positional[0]);
    return 0;
  }
  if (args.size() >= 2 &&
      (args[1] == "pin" || args[1] == "unpin" || args[1] == "refresh" || args[1] == "fetch")) {
    const auto o = parse(args, 2, {"--ca-file"}, {});
    // fetch needs an ID and a path, the other three only an ID. Here --ca-file outside test mode
    // is answered with the usage text alone.
    if (!o.problem.empty() || o.positional.size() != (args[1] == "fetch" ? 2u : 1u) ||
        (o.values.contains("--ca-file") && !test_mode())) {
      err << (o.problem.empty() ? std::string() : o.problem + "\n") << usage;
      return 2;
    }
    Context c;
    AccountRouting routing(c.defaults);
    forge_clients::Forges forges(c.hosts, c.tokens, routing, c.defaults,
                                 [&c](const std::vector<std::string>& segments) {
                                   return c.core.remote_ref_candidates(segments);
                                 });
    if (o.values.contains("--ca-file")) forges.session.ca_file = o.values.at("--ca-file");
    const auto store = mirror_store(c, &forges);
    if (args[1] == "fetch") {
      const auto fetched = store->fetch_missing(o.positional[0], o.positional[1]);
      if (!fetched) {
        err << fetched.error().message() << "\n";
        return 1;
      }
      out << fetched->path() << "\n";
      return 0;
    }
    if (args[1] == "refresh") {
      const auto refreshed = store->refresh(o.positional[0]);
      if (!refreshed) {
        err << refreshed.error().message() << "\n";
        return 1;
      }
      // The counts are printed only when something was updated; an unchanged copy also exits with
      // 0.
      if (refreshed->updated)
        out << "changed " << refreshed->changed << ", removed " << refreshed->removed << "\n";
      else
        out << "up to date\n";
      return 0;
    }
    // Only pin and unpin get this far, so the comparison gives true for pin and false for unpin.
    const auto done = store->set_pinned(o.positional[0], args[1] == "pin");
    if (!done) {
      err << done.error().message() << "\n";
      return 1;
    }
    out << mirrors::describe(*done) << "\n";
    return 0;
  }
  const auto o = parse(args, 2, {"--ca-file"}, {});
  // The size is tested first, so args[1] is not read when the command is just "mirror". Any
  // unknown mirror word also ends here, with the usage text.
  if (args.size() < 2 || args[1] != "open" || !o.problem.empty() || o.positional.size() != 1) {
    err << (o.problem.empty() ? std::string() : o.problem + "\n") << usage;
    return 2;
  }
  if (o.values.contains("--ca-file") && !test_mode()) {
    err << "--ca-file is for test builds run with QUARNEL_STUDIO_TEST=1.\n";
    return 2;
  }
  Context c;
  const auto link = parse_link(c, o.positional[0]);
  if (!link) {
    err << "That is not a link to a GitHub or GitLab repository.\n";
    return 2;
  }
  if (link->forge == RemoteForge::gitlab)
    forge_clients::RemoteAccounts::remember_gitlab_host(link->host, c.defaults);
  AccountRouting routing(c.defaults);
  forge_clients::Forges forges(c.hosts, c.tokens, routing, c.defaults,
                               [&c](const std::vector<std::string>& segments) {
                                 return c.core.remote_ref_candidates(segments);
                               });
  if (o.values.contains("--ca-file")) forges.session.ca_file = o.values.at("--ca-file");
  auto store = mirror_store(c, &forges);
  // The store asks forges for a client when it needs one, so the CA file had to be set on
  // forges.session before this call.
  const auto opened = store->open(*link);
  if (!opened) {
    err << opened.error().message() << "\n";
    return 1;
  }
  out << mirrors::describe(*opened) << "\n";
  return 0;
}

}  // namespace

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
  if (args.empty()) {
    err << usage;
    return 2;
  }
  if (args[0] == "accounts") return accounts(args, in, out, err);
  if (args[0] == "get") return get(args, out, err);
  if (args[0] == "sign-in") return sign_in(args, out, err);
  if (args[0] == "mirror") return mirror(args, out, err);
  // read_link tells its commands apart by the same first word and treats whatever it does not
  // recognise as history. A word added to this list therefore needs its own branch there too.
  for (const char* read :
       {"resolve", "tree", "branches", "request", "cat", "history", "compare", "progress"})
    if (args[0] == read) return read_link(args, out, err);
  err << usage;
  return 2;
}

}  // namespace quarnel::app::forge_cli
