/*
 * Picks the account that serves a repository owner on a host, from two maps in the defaults store:
 * remembered owner-to-login choices and a list of owners for each account. account() consults the
 * first, then the second, then falls back to candidate order. remember(), set_installations() and
 * forget() change these maps by reading one whole, editing it and writing it back. Owner names are
 * lowered in ASCII before they are stored or looked up; hosts are used as given.
 */
#include "quarnel/app/account_routing.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/forge_http.hpp"
#include "ascii.hpp"

namespace quarnel::app::forge {
using detail::ascii_lower;

// Cuts at the last slash, so nested groups stay in the owner: "a/b/c" gives "a/b", and a path with
// no slash gives an empty owner.
std::string AccountRouting::owner_of_project(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::map<std::string, std::string> AccountRouting::routes() const {
  return defaults_.string_map(owners_key).value_or(std::map<std::string, std::string>{});
}

std::map<std::string, std::vector<std::string>> AccountRouting::installations() const {
  std::map<std::string, std::vector<std::string>> out;
  const auto text = defaults_.json(installations_key);
  if (!text) return out;
  const auto value = parse_json(*text);
  if (!value || !value->is_object()) return out;
  for (const auto& [key, list] : value->items()) {
    // One value that is not an array of strings empties the whole result, not only its own key.
    if (!list.is_array()) return {};
    std::vector<std::string> owners;
    for (const auto& owner : list) {
      if (!owner.is_string()) return {};
      owners.push_back(owner.get<std::string>());
    }
    out[key] = std::move(owners);
  }
  return out;
}

void AccountRouting::write_installations(
    const std::map<std::string, std::vector<std::string>>& value) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, owners] : value) out[key] = owners;
  (void)defaults_.set_json(installations_key,
                           out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<ForgeAccount> AccountRouting::account(
    const std::string& host, const std::string& owner,
    const std::vector<ForgeAccount>& candidates) const {
  std::vector<const ForgeAccount*> kept;
  for (const auto& c : candidates)
    if (c.host == host) kept.push_back(&c);
  if (kept.empty()) return std::nullopt;
  const std::string o = ascii_lower(owner);
  const auto r = routes();
  // A remembered login counts only while a candidate on this host still has it; otherwise the
  // search goes on to the owner lists.
  if (const auto it = r.find(host + " " + o); it != r.end()) {
    for (const auto* c : kept)
      if (c->login && *c->login == it->second) return *c;
  }
  const auto inst = installations();
  for (const auto* c : kept) {
    const auto it = inst.find(c->key());
    if (it != inst.end() && std::find(it->second.begin(), it->second.end(), o) != it->second.end())
      return *c;
  }
  // Nothing names this owner, so the caller's order decides.
  return *kept.front();
}

void AccountRouting::remember(const ForgeAccount& account, const std::string& owner,
                              const std::string& host) {
  auto r = routes();
  const std::string key = host + " " + ascii_lower(owner);
  // The map holds logins, so an account without one can only be recorded by having no route.
  if (account.login)
    r[key] = *account.login;
  else
    r.erase(key);
  defaults_.set_string_map(owners_key, r);
}

void AccountRouting::set_installations(const std::vector<std::string>& owners,
                                       const ForgeAccount& account) {
  auto inst = installations();
  std::vector<std::string> lowered;
  for (const auto& o : owners) lowered.push_back(ascii_lower(o));
  inst[account.key()] = std::move(lowered);
  write_installations(inst);
}

void AccountRouting::forget(const ForgeAccount& account) {
  auto r = routes();
  if (account.login) {
    // The trailing space ends the host, so forgetting on "git.example" leaves "git.example.org
    // team" alone.
    const std::string prefix = account.host + " ";
    std::erase_if(r, [&](const auto& entry) {
      return entry.first.starts_with(prefix) && entry.second == *account.login;
    });
  }
  defaults_.set_string_map(owners_key, r);
  auto inst = installations();
  inst.erase(account.key());
  write_installations(inst);
}

}  // namespace quarnel::app::forge
