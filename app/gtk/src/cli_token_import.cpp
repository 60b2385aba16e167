/*
 * Takes over a token that the gh or glab command-line tool holds, by way of the clipboard. It
 * words the command to run, then paste() reads the clipboard, checks the text and hands it to
 * add_, and a second read clears the clipboard if the token is still there. checking_ stays set
 * until that second read is answered and imported_ is filled on success, so checks don't overlap
 * and none follows a success.
 */
#include "quarnel/app/cli_token_import.hpp"

#include <utility>

namespace quarnel::app::gtk {

namespace {

std::string trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  // For a blank, abc and a newline, first is 1 and the last match is 3, so three characters are
  // kept. The second search can't fail, as the first has found a character.
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

}  // namespace

CliTokenImport::CliTokenImport(Server server, std::string host, Session session,
                               Clipboard clipboard, Add add)
    : tool_(server == Server::github ? Tool::gh : Tool::glab),
      server_(server),
      host_(std::move(host)),
      session_(session),
      clipboard_(std::move(clipboard)),
      add_(std::move(add)) {}

std::string_view CliTokenImport::name(Tool tool) { return tool == Tool::gh ? "gh" : "glab"; }

std::string CliTokenImport::command(Tool tool, const std::string& host, Session session) {
  const std::string prefix = tool == Tool::gh ? "gh auth token -h " : "glab config get token -h ";
  // Both copy tools are told to serve a single paste and then let go, so the token doesn't stay
  // for later ones.
  const std::string copy = session == Session::wayland ? " | wl-copy --paste-once"
                                                       : " | xclip -selection clipboard -loops 1";
  return prefix + host + copy;
}

std::string CliTokenImport::title() const {
  return tool_ == Tool::gh ? "Use My gh Login" : "Use My glab Login";
}

std::string CliTokenImport::explanation() const {
  return "Run this in Terminal. It copies the token " + std::string(name(tool_)) + " holds for " +
         host_ + " to the clipboard:";
}

std::string CliTokenImport::note() const {
  return "Tokens from " + std::string(name(tool_)) +
         " usually allow writing too. Quarnel Studio only reads, but signing in gives it "
         "read-only access instead.";
}

std::optional<std::string> CliTokenImport::added_text() const {
  if (!imported_) return std::nullopt;
  const std::string who =
      imported_->login && !imported_->login->empty() ? *imported_->login : imported_->host;
  return "Added " + who + ". The clipboard was cleared.";
}

// Both fields are set before changed runs, so a listener doesn't see a new one beside an old one.
void CliTokenImport::set(bool checking, std::optional<std::string> error) {
  checking_ = checking;
  error_ = std::move(error);
  if (changed) changed();
}

void CliTokenImport::paste() {
  if (checking_ || imported_ || !clipboard_.read_text) return;
  std::weak_ptr<bool> alive = alive_;
  clipboard_.read_text([this, alive](std::optional<std::string> text) {
    if (!alive.expired()) pasted(std::move(text));
  });
}

void CliTokenImport::pasted(std::optional<std::string> text) {
  // Asked again because the clipboard answers later: two pastes may be waiting, and the first may
  // have started a check.
  if (checking_ || imported_) return;
  // The limit applies before trimming, and a text over it is treated like an empty one.
  const std::string token = text && text->size() <= kLongestToken ? trimmed(*text) : std::string();
  if (token.empty()) return set(false, std::string(cli_token_import::kEmpty));
  if (token == command()) return set(false, std::string(cli_token_import::kCommandItself));
  set(true, std::nullopt);
  std::weak_ptr<bool> alive = alive_;
  add_(token, server_, host_, [this, alive, token](Outcome outcome) {
    // A closed sheet still lets its check finish; the account it adds stays stored.
    if (alive.expired()) return;
    if (!outcome) return set(false, std::string(cli_token_import::kNoHost));
    // One of the two gets a value: the account, or the message of the failure. Without an account
    // imported_ stays empty and another paste is possible.
    std::optional<forge::ForgeAccount> account;
    std::optional<std::string> message;
    if (const auto* added = std::get_if<forge_clients::RemoteAccounts::Added>(&*outcome))
      account = added->account;
    else
      message = std::get<forge_clients::RemoteAccounts::Failed>(*outcome).message;
    // The token leaves the clipboard, but only the token: what was copied meanwhile stays.
    clipboard_.read_text([this, alive, token, account, message](std::optional<std::string> now) {
      if (alive.expired()) return;
      if (now && now->size() <= kLongestToken && trimmed(*now) == token && clipboard_.clear)
        clipboard_.clear();
      // Stored before set(), so that a listener called from there finds the account.
      imported_ = account;
      set(false, message);
    });
  });
}

}  // namespace quarnel::app::gtk
