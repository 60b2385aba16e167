#pragma once
// What the Accounts pane says and allows, apart from its widgets.

#include <string>
#include <vector>

#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/remote_accounts.hpp"

namespace quarnel::app::gtk::accounts_pane {

inline constexpr const char* kNoAccounts = "No accounts. Public repositories open without one.";

// The row's first line: the login, else the host.
std::string row_title(const forge::ForgeAccount& account);
// "Sign out of NAME on HOST?"
std::string sign_out_title(const forge::ForgeAccount& account);
// What signing out deletes: the account's token alone while another account of its host is
// listed, else everything kept for the host but its favorites.
std::string sign_out_message(const forge::ForgeAccount& account,
                             const std::vector<forge::ForgeAccount>& listed);
// The buttons of the sign-out question, "Cancel" last.
std::vector<std::string> sign_out_buttons(const forge::ForgeAccount& account);
std::string footer(forge_clients::RemoteAccounts::Server server);
// "Add Account" needs a token that is more than spaces and tabs.
bool has_token(std::string_view typed);
// The token as it is checked and kept: without surrounding white space and line breaks.
std::string cleaned_token(std::string_view typed);

}  // namespace quarnel::app::gtk::accounts_pane
