#include "quarnel/app/remote_accounts.hpp"

#include "quarnel/util/text.hpp"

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

// A host typed with a scheme, a path or user information left over.
std::string bare_host(std::string text) {
  text = trimmed(text);
  if (const auto scheme = text.find("://"); scheme != std::string::npos) text.erase(0, scheme + 3);
  if (const auto at = text.find('@'); at != std::string::npos && at < text.find('/'))
    text.erase(0, at + 1);
  if (const auto slash = text.find_first_of("/?#"); slash != std::string::npos) text.resize(slash);
  return text;
}

}  // namespace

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

}  // namespace quarnel::app::forge_clients
