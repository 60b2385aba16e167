#include "quarnel/app/remote_accounts.hpp"

#include <algorithm>

#include "quarnel/util/text.hpp"

#include "quarnel/app/defaults_store.hpp"

#include "quarnel/app/github_forge.hpp"
#include "quarnel/app/gitlab_forge.hpp"

namespace quarnel::app::forge_clients {
namespace {

using K = ForgeError::Kind;
using core_api::RemoteForge;
constexpr const char* placeholder_project = "-/-";

// C's white space at both ends, as a pasted token or id brings it.
std::string trimmed(std::string_view text) {
  return std::string(util::text::trim(text, util::text::Space::Ascii));
}

}  // namespace

std::string_view RemoteAccounts::raw_value(Server server) {
  switch (server) {
    case Server::github:
      return "gitHub";
    case Server::gitlab_com:
      return "gitLabCom";
    case Server::gitlab_server:
      return "gitLabServer";
  }
  return {};
}

std::optional<RemoteAccounts::Server> RemoteAccounts::server_named(std::string_view raw) {
  for (const Server s : all_servers)
    if (raw_value(s) == raw) return s;
  return std::nullopt;
}

std::string_view RemoteAccounts::title(Server server) {
  switch (server) {
    case Server::github:
      return "GitHub";
    case Server::gitlab_com:
      return "GitLab.com";
    case Server::gitlab_server:
      return "GitLab server";
  }
  return {};
}

std::string RemoteAccounts::bare_host(std::string_view typed) {
  std::string text = trimmed(typed);
  if (const auto scheme = text.find("://"); scheme != std::string::npos) text.erase(0, scheme + 3);
  if (const auto slash = text.find('/'); slash != std::string::npos) text.resize(slash);
  return text;
}

std::string RemoteAccounts::name(const forge::ForgeAccount& account) {
  if (account.label) return *account.label;
  if (account.login) return *account.login;
  return account.host;
}

std::string RemoteAccounts::github_authorizations_url() const {
  return "https://" + hosts.endpoints().github_web + authorizations_path;
}

std::optional<RemoteAccounts::Target> RemoteAccounts::target(Server server,
                                                             const std::string& typed_host) const {
  switch (server) {
    case Server::github:
      return Target{RemoteForge::github, hosts.endpoints().github_web};
    case Server::gitlab_com:
      return Target{RemoteForge::gitlab, hosts.endpoints().gitlab_com};
    case Server::gitlab_server: {
      const auto host = hosts.normalize(bare_host(typed_host));
      if (!host) return std::nullopt;
      return Target{RemoteForge::gitlab, *host};
    }
  }
  return std::nullopt;
}

ForgeResult<std::string> RemoteAccounts::check(const std::string& token, RemoteForge forge,
                                               const std::string& host, bool signed_in) const {
  forge::ForgeHttp http;
  http.session = session;
  http.hosts = &hosts;
  http.tokens = [this, token, host](const std::string& asked) -> std::optional<std::string> {
    if (hosts.normalize(asked) == host) return token;
    return std::nullopt;
  };
  if (forge == RemoteForge::gitlab) {
    const std::string h = hosts.normalize(host).value_or(host);
    http.api_host = h;
    http.token_host = h;
    http.auth = signed_in ? forge::ForgeAuth::bearer : forge::ForgeAuth::private_token;
    return GitLabForge(h, placeholder_project, std::move(http), {}).who_am_i();
  }
  http.api_host = hosts.endpoints().github_api;
  http.token_host = hosts.endpoints().github_web;
  http.auth = forge::ForgeAuth::bearer;
  return GitHubForge(placeholder_project, std::move(http), hosts.endpoints(), {}).who_am_i();
}

std::optional<std::vector<std::string>> RemoteAccounts::installation_owners(
    const std::string& token) const {
  forge::ForgeHttp http;
  http.session = session;
  http.hosts = &hosts;
  http.api_host = hosts.endpoints().github_api;
  http.token_host = hosts.endpoints().github_web;
  http.tokens = [token, web = hosts.endpoints().github_web](
                    const std::string& asked) -> std::optional<std::string> {
    if (asked == web) return token;
    return std::nullopt;
  };
  auto owners = GitHubForge(placeholder_project, std::move(http), hosts.endpoints(), {})
                    .installation_owners();
  if (!owners) return std::nullopt;
  return std::move(*owners);
}

std::string RemoteAccounts::check_message(const ForgeError& error, const std::string& host) {
  if (error.kind == K::not_found || error.kind == K::unauthorized || error.kind == K::forbidden)
    return host + " didn't accept this token. Check it and its scopes.";
  return error.message();
}

std::optional<RemoteAccounts::Outcome> RemoteAccounts::add(const std::string& token, Server server,
                                                           const std::string& host,
                                                           forge::ForgeTokens& tokens,
                                                           const Check& check_with) const {
  const auto where = target(server, host);
  if (!where) return std::nullopt;
  const std::string clean = trimmed(token);
  auto login = check_with ? check_with(clean, where->forge, where->host)
                          : check(clean, where->forge, where->host, false);
  if (!login) return Outcome{Failed{check_message(login.error(), where->host)}};
  forge::ForgeAccount account{where->host, where->forge, *login, std::nullopt};
  if (auto saved = tokens.save(clean, account); !saved)
    return Outcome{Failed{saved.error().message()}};
  return Outcome{Added{account}};
}

forge::ForgeTokens::Result RemoteAccounts::remove_host(const std::string& host,
                                                       forge::ForgeTokens& tokens) const {
  if (auto removed = tokens.remove_host(host); !removed) return removed;
  for (const auto& step : host_steps) step(host);
  return {};
}

forge::ForgeTokens::Result RemoteAccounts::remove(const forge::ForgeAccount& account,
                                                  forge::ForgeTokens& tokens,
                                                  forge::AccountRouting& routing) const {
  bool others = false;
  for (const auto& a : tokens.accounts())
    if (a.host == account.host && !(a == account)) others = true;
  if (others) {
    if (auto removed = tokens.remove(account); !removed) return removed;
    routing.forget(account);
    return {};
  }
  if (auto removed = remove_host(account.host, tokens); !removed) return removed;
  routing.forget(account);
  return {};
}

RemoteAccounts::ReadAs RemoteAccounts::read_as(const core_api::RemoteLinkRecord& link,
                                               forge::ForgeTokens& tokens,
                                               const forge::AccountRouting& routing) const {
  const std::string host =
      link.forge == RemoteForge::github ? hosts.endpoints().github_web : link.host;
  ReadAs out;
  for (auto& a : tokens.accounts())
    if (a.host == host) out.accounts.push_back(std::move(a));
  if (out.accounts.size() < 2) return {};
  out.current =
      routing.account(host, forge::AccountRouting::owner_of_project(link.project), out.accounts);
  return out;
}

void RemoteAccounts::read(const core_api::RemoteLinkRecord& link,
                          const forge::ForgeAccount& account, forge::AccountRouting& routing) {
  routing.remember(account, forge::AccountRouting::owner_of_project(link.project), account.host);
}

std::vector<std::string> RemoteAccounts::known_gitlab_hosts(
    const settings::DefaultsStore& defaults, const std::vector<forge::ForgeAccount>& accounts) {
  std::vector<std::string> out;
  for (const auto& a : accounts)
    if (a.forge == RemoteForge::gitlab) out.push_back(a.host);
  for (auto& h : defaults.strings(gitlab_hosts_key).value_or(std::vector<std::string>{}))
    out.push_back(std::move(h));
  return out;
}

void RemoteAccounts::remember_gitlab_host(const std::string& host,
                                          settings::DefaultsStore& defaults) {
  auto known = defaults.strings(gitlab_hosts_key).value_or(std::vector<std::string>{});
  if (std::find(known.begin(), known.end(), host) != known.end()) return;
  known.push_back(host);
  defaults.set_strings(gitlab_hosts_key, known);
}

}  // namespace quarnel::app::forge_clients
