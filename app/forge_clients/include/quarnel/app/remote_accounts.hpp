#pragma once
// The reader's forge accounts above the token store: a token is checked against its
// server (who owns it) before it is kept, and removing the last account of a host removes
// what the application keeps for that host, through steps the stores register.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarnel/app/account_routing.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/rest_forge.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}

namespace quarnel::app::forge_clients {

struct RemoteAccounts {
  // The order the server picker lists them in; the raw values are stored.
  enum class Server { github, gitlab_com, gitlab_server };
  static constexpr Server all_servers[] = {Server::github, Server::gitlab_com,
                                           Server::gitlab_server};
  static std::string_view raw_value(Server server);  // "gitHub", "gitLabCom", "gitLabServer"
  static std::optional<Server> server_named(std::string_view raw);
  static std::string_view title(Server server);  // "GitHub", "GitLab.com", "GitLab server"

  // Where the user sees and revokes the application's GitHub sign-in.
  static constexpr const char* authorizations_path = "/settings/apps/authorizations";
  static constexpr const char* gitlab_hosts_key = "remote.gitlabHosts";

  struct Target {
    core_api::RemoteForge forge;
    std::string host;
  };
  struct Added {
    forge::ForgeAccount account;
  };
  struct Failed {
    std::string message;
  };
  using Outcome = std::variant<Added, Failed>;
  // A token and its forge and host → the login of its owner.
  using Check = std::function<ForgeResult<std::string>(
      const std::string& token, core_api::RemoteForge forge, const std::string& host)>;
  // What else the application keeps for a host, removed with its last account in the order
  // registered (favorites, notes, mirrors).
  using HostStep = std::function<void(const std::string& host)>;

  explicit RemoteAccounts(const forge::ForgeHost& h) : hosts(h) {}

  const forge::ForgeHost& hosts;
  net::HttpSession session = forge::forge_session();
  std::vector<HostStep> host_steps;

  std::optional<Target> target(Server server, const std::string& typed_host) const;
  // A typed or pasted address cut to what may be a host; user information and a port stay
  // for the host rule to judge.
  static std::string bare_host(std::string_view typed);
  // The label, else the login, else the host.
  static std::string name(const forge::ForgeAccount& account);
  std::string github_authorizations_url() const;
  // Asks the server who owns the token; nothing stored, no stored token used.
  ForgeResult<std::string> check(const std::string& token, core_api::RemoteForge forge,
                                 const std::string& host, bool signed_in) const;
  // The owners the GitHub App's installations cover, for a token; none when unreadable.
  std::optional<std::vector<std::string>> installation_owners(const std::string& token) const;
  static std::string check_message(const ForgeError& error, const std::string& host);
  // None when the server kind and host name no server.
  std::optional<Outcome> add(const std::string& token, Server server, const std::string& host,
                             forge::ForgeTokens& tokens, const Check& check = {}) const;
  // The account alone while another account of its host remains, else the whole host.
  forge::ForgeTokens::Result remove(const forge::ForgeAccount& account, forge::ForgeTokens& tokens,
                                    forge::AccountRouting& routing) const;
  forge::ForgeTokens::Result remove_host(const std::string& host, forge::ForgeTokens& tokens) const;

  // The accounts that may read a link's repository, when there is a choice (two or more on
  // its host), and the one that reads it now.
  struct ReadAs {
    std::vector<forge::ForgeAccount> accounts;
    std::optional<forge::ForgeAccount> current;
  };
  ReadAs read_as(const core_api::RemoteLinkRecord& link, forge::ForgeTokens& tokens,
                 const forge::AccountRouting& routing) const;
  // From now on the link's owner on that host is read as this account.
  static void read(const core_api::RemoteLinkRecord& link, const forge::ForgeAccount& account,
                   forge::AccountRouting& routing);

  // The GitLab accounts' hosts in account order, then the remembered hosts; a host in both
  // is listed twice.
  static std::vector<std::string> known_gitlab_hosts(
      const settings::DefaultsStore& defaults, const std::vector<forge::ForgeAccount>& accounts);
  // Kept as given, once, in the order first seen; never pruned.
  static void remember_gitlab_host(const std::string& host, settings::DefaultsStore& defaults);
};

}  // namespace quarnel::app::forge_clients
