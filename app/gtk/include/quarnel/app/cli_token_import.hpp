#pragma once
// Reusing the login of the gh or glab command-line tool: the reader runs a command that puts
// the tool's token on the clipboard, then pastes it here; the token is checked, kept as an
// account, and taken off the clipboard again. The token is never shown, logged or kept
// here. Main thread only; without a toolkit, so that its steps can be tested alone.

#include <functional>
#include <optional>
#include <string>

#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/remote_accounts.hpp"

namespace quarnel::app::gtk {

class CliTokenImport {
 public:
  enum class Tool { gh, glab };
  // The program that puts a command's output on the clipboard.
  enum class Session { x11, wayland };
  using Server = forge_clients::RemoteAccounts::Server;
  using Outcome = std::optional<forge_clients::RemoteAccounts::Outcome>;

  // The clipboard as the import sees it: reading answers later (none: no text).
  struct Clipboard {
    std::function<void(std::function<void(std::optional<std::string>)>)> read_text;
    std::function<void()> clear;
  };
  // Checks and keeps a token for the server kind and host; answers on the main thread.
  using Add = std::function<void(const std::string& token, Server server, const std::string& host,
                                 std::function<void(Outcome)> done)>;

  // Clipboard text longer than this is no token.
  static constexpr std::size_t kLongestToken = 64 * 1024;

  CliTokenImport(Server server, std::string host, Session session, Clipboard clipboard, Add add);

  static std::string_view name(Tool tool);  // "gh", "glab"
  static std::string command(Tool tool, const std::string& host, Session session);

  Tool tool() const { return tool_; }
  const std::string& host() const { return host_; }
  std::string command() const { return command(tool_, host_, session_); }
  bool checking() const { return checking_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<forge::ForgeAccount>& imported() const { return imported_; }

  std::string title() const;
  std::string explanation() const;
  std::string note() const;
  // "Added LOGIN. The clipboard was cleared." once an account is added.
  std::optional<std::string> added_text() const;

  // Reads the clipboard and imports what it holds; every outcome ends in error() or
  // imported(). Nothing while a check runs or after an account was added.
  void paste();

  // Called after every change of checking(), error() or imported().
  std::function<void()> changed;

 private:
  void set(bool checking, std::optional<std::string> error);
  void pasted(std::optional<std::string> text);

  Tool tool_;
  Server server_;
  std::string host_;
  Session session_;
  Clipboard clipboard_;
  Add add_;
  bool checking_ = false;
  std::optional<std::string> error_;
  std::optional<forge::ForgeAccount> imported_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The import's messages.
namespace cli_token_import {
inline constexpr const char* kEmpty = "The clipboard is empty. Run the command in Terminal first.";
inline constexpr const char* kCommandItself =
    "Run the command in Terminal first: it copies the token to the clipboard.";
inline constexpr const char* kNoHost = "Enter the server's host first.";
}  // namespace cli_token_import

}  // namespace quarnel::app::gtk
