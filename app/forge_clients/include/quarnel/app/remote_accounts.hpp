#pragma once
// The reader's forge accounts above the token store: a token is checked against its
// server (who owns it) before it is kept, and removing the last account of a host removes
// what the application keeps for that host, through steps the stores register.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarnel/app/account_routing.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/rest_forge.hpp"

namespace quarnel::app::forge_clients {

struct RemoteAccounts {
  enum class Server { github, gitlab_com, gitlab_server };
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
};

}  // namespace quarnel::app::forge_clients
