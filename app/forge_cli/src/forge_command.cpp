#include "quarnel/app/forge_command.hpp"

#include <cstdlib>
#include <istream>
#include <iterator>
#include <ostream>

#include "quarnel/app/account_routing.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/device_sign_in.hpp"
#include "quarnel/app/forge_http.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/secret_service_store.hpp"
#include "quarnel/app/token_renewal.hpp"

namespace quarnel::app::forge_cli {
namespace {

using namespace forge;

constexpr const char* usage =
    "usage: quarnel-forge accounts list\n"
    "       quarnel-forge accounts add HOST --forge github|gitlab [--login NAME] [--label TEXT] "
    "--token-stdin\n"
    "       quarnel-forge accounts remove ACCOUNT\n"
    "       quarnel-forge get URL [--accept TYPE] [--ca-file FILE]\n"
    "       quarnel-forge sign-in gitlab HOST --app-id ID\n";

// Test builds run against local servers when QUARNEL_STUDIO_TEST=1: another CA file and
// other hosts. A release build has neither.
bool test_mode() {
#ifdef QUARNEL_FORGE_TEST_BUILD
  const char* v = std::getenv("QUARNEL_STUDIO_TEST");
  return v && std::string_view(v) == "1";
#else
  return false;
#endif
}

Endpoints endpoints() {
  Endpoints e = Endpoints::from_build();
  if (!test_mode()) return e;
  for (auto [name, into] : {std::pair{"QUARNEL_FORGE_GITHUB_API_HOST", &e.github_api},
                            std::pair{"QUARNEL_FORGE_GITHUB_WEB_HOST", &e.github_web},
                            std::pair{"QUARNEL_FORGE_GITHUB_RAW_HOST", &e.github_raw},
                            std::pair{"QUARNEL_FORGE_GITLAB_COM_HOST", &e.gitlab_com}})
    if (const char* v = std::getenv(name); v && *v) *into = v;
  return e;
}

struct Options {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::vector<std::string> flags;
  std::string problem;
};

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
  runtime::ManualExecutor main;
  core_bindings::RealCore core;
  ForgeHost hosts{[this](const std::string& h) { return core.normalize_host(h); }, endpoints()};
  settings::DefaultsStore defaults{settings::DefaultsStore::default_file(), main};
  secrets::SecretServiceStore keyring;
  ForgeTokens tokens{keyring, defaults, hosts};

  Context() { tokens.reconcile_once(); }
  ~Context() { (void)defaults.flush(); }
};

std::string describe(const ForgeAccount& a) {
  std::string line = a.key() + "\t" + forge_name(a.forge);
  if (a.label) line += "\t" + *a.label;
  return line;
}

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
  if (what == "add") {
    const auto o = parse(args, 2, {"--forge", "--login", "--label"}, {"--token-stdin"});
    if (!o.problem.empty() || o.positional.size() != 1 || !o.values.contains("--forge") ||
        o.flags.empty()) {
      err << (o.problem.empty() ? std::string() : o.problem + "\n") << usage;
      return 2;
    }
    const auto forge = parse_forge_name(o.values.at("--forge"));
    if (!forge) {
      err << "--forge is github or gitlab\n";
      return 2;
    }
    const std::string token((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Context c;
    ForgeAccount account;
    account.host = o.positional[0];
    account.forge = *forge;
    if (o.values.contains("--login")) account.login = o.values.at("--login");
    if (o.values.contains("--label")) account.label = o.values.at("--label");
    if (auto saved = c.tokens.save(token, account); !saved) {
      err << saved.error().message() << "\n";
      return 1;
    }
    const auto host = c.hosts.normalize(account.host).value_or(account.host);
    account.host = host;
    out << "Added " << account.key() << "\n";
    return 0;
  }
  if (what == "remove" && args.size() == 3) {
    Context c;
    for (const auto& a : c.tokens.accounts()) {
      if (a.key() != args[2]) continue;
      if (auto removed = c.tokens.remove(a); !removed) {
        err << removed.error().message() << "\n";
        return 1;
      }
      AccountRouting(c.defaults).forget(a);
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
  const bool github =
      authority == e.github_api || authority == e.github_web || authority == e.github_raw;
  http.api_host = github ? e.github_api : authority;
  http.token_host = github ? e.github_web : c.hosts.account_host(authority);
  std::optional<ForgeAccount> account;
  std::vector<ForgeAccount> candidates;
  for (const auto& a : c.tokens.accounts())
    if (a.host == http.token_host) candidates.push_back(a);
  if (!candidates.empty()) account = candidates.front();
  std::optional<ForgeCredential> credential;
  if (account) credential = c.tokens.credential(*account);
  http.auth = account && account->forge == RemoteForge::gitlab && !(credential && credential->oauth)
                  ? ForgeAuth::private_token
                  : ForgeAuth::bearer;
  http.tokens = [&](const std::string&) -> std::optional<std::string> {
    if (!account) return std::nullopt;
    return c.tokens.token(*account);
  };
  TokenRenewal renewal;
  const bool renewable =
      credential &&
      (account->forge == RemoteForge::gitlab ? credential->oauth : credential->refresh.has_value());
  if (renewable) {
    renewal.account = *account;
    renewal.host = account->host;
    renewal.store = &c.tokens;
    renewal.endpoints = e;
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
  set_gitlab_server_id(o.values.at("--app-id"), *host, c.defaults);
  const auto id = client_id(RemoteForge::gitlab, *host, c.defaults, BuiltInClientIDs::from_build(),
                            c.hosts.endpoints());
  if (!id) {
    err << "The Application ID is empty.\n";
    return 2;
  }
  auto auth = DeviceAuthorization::make(RemoteForge::gitlab, *host, *id, c.hosts.endpoints());
  if (o.values.contains("--ca-file")) auth.session.ca_file = o.values.at("--ca-file");
  const auto code = auth.start();
  if (!code) {
    err << code.error().message() << "\n";
    return 1;
  }
  out << "Enter the code " << code->user_code << " at " << code->verification_url << "\n"
      << std::flush;
  const auto granted = auth.poll(*code);
  if (!granted) {
    err << granted.error().message() << "\n";
    return 1;
  }
  ForgeAccount account{*host, RemoteForge::gitlab, std::nullopt, std::nullopt};
  if (auto saved = c.tokens.save(credential_of(*granted, RemoteForge::gitlab).stored(), account);
      !saved) {
    err << saved.error().message() << "\n";
    return 1;
  }
  out << "Signed in to " << *host << "\n";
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
  err << usage;
  return 2;
}

}  // namespace quarnel::app::forge_cli
