/*
 * Keeps each forge account in two places: the list of accounts is JSON in the defaults store, and
 * each token is an item in the secret store under a key built from host and login. A call that
 * changes a token takes the lock, reads the list and goes to the secret store, and only then
 * writes the list if it changes, so a refusing keyring leaves the list as it was. List elements
 * that cannot be decoded are carried along as raw text and written back. Reconciling first moves
 * tokens from host keys to login keys, then clears items that no entry accounts for.
 */
#include "quarnel/app/forge_tokens.hpp"

#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/forge_http.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::app::forge {
namespace {

// Cuts white space at both ends only; a space inside the token stays. The result is a view into
// the argument, so it must not outlive it. For " abc\n", first is 1 and the last kept position is
// 3, which gives 3 - 1 + 1 = 3 characters. Text of nothing but white space gives an empty view,
// which save reports as an empty token.
std::string_view trim_token(std::string_view s) {
  constexpr std::string_view space = " \t\r\n\v\f";
  const std::size_t first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// The label of an item names its account, never what it holds.
std::string item_label(const std::string& key) { return "Quarnel Studio forge account " + key; }

// A missing or wrongly typed field refuses the whole element instead of giving a half-read
// account. parse_account_list then keeps that element as raw text.
std::optional<ForgeAccount> decode_account(const nlohmann::ordered_json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto host = element.find("host");
  const auto forge = element.find("forge");
  if (host == element.end() || !host->is_string() || forge == element.end() || !forge->is_string())
    return std::nullopt;
  const auto kind = parse_forge_name(forge->get<std::string>());
  if (!kind) return std::nullopt;
  ForgeAccount account{host->get<std::string>(), *kind, std::nullopt, std::nullopt};
  // The pairs hold pointers into account, so one loop fills both optional fields. A missing or
  // null value leaves the field unset, while a value of another type, such as a number, refuses
  // the element.
  for (auto [name, into] :
       {std::pair{"login", &account.login}, std::pair{"label", &account.label}}) {
    const auto it = element.find(name);
    if (it == element.end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    *into = it->get<std::string>();
  }
  return account;
}

// An unset login or label is left out rather than written as null; decode_account reads both forms
// the same way.
nlohmann::json encode_account(const ForgeAccount& a) {
  nlohmann::json out = {{"host", a.host}, {"forge", forge_name(a.forge)}};
  if (a.login) out["login"] = *a.login;
  if (a.label) out["label"] = *a.label;
  return out;
}

}  // namespace

// Gives "git.example ann" for a login and plain "git.example" when the login is unset or empty.
// Stored items are found by this exact text, and clean_up_locked cuts it at the space to get the
// host back, so a change of format would lose track of tokens already stored.
std::string ForgeAccount::key() const {
  if (login && !login->empty()) return host + " " + *login;
  return host;
}

std::string forge_name(RemoteForge forge) {
  return forge == RemoteForge::gitlab ? "gitlab" : "github";
}

// Matches the exact lower-case names that forge_name writes. Another spelling gives nothing, and
// decode_account then refuses the element.
std::optional<RemoteForge> parse_forge_name(std::string_view name) {
  if (name == "github") return RemoteForge::github;
  if (name == "gitlab") return RemoteForge::gitlab;
  return std::nullopt;
}

// A credential with neither the oauth flag nor a refresh token is stored as the bare access token.
// Version and expiry are written only in the JSON form.
std::string ForgeCredential::stored() const {
  if (!oauth && !refresh) return access;
  nlohmann::json out = {{"version", version}, {"access", access}, {"oauth", oauth}};
  if (refresh) out["refresh"] = *refresh;
  if (expires) {
    // The expiry is written as seconds after reference_epoch, and from_stored adds that epoch
    // back. The two must use the same constant, or each stored expiry would shift.
    const double seconds =
        std::chrono::duration<double>(expires->time_since_epoch()).count() - reference_epoch;
    out["expires"] = seconds;
  }
  // By default dump throws on text that is not valid UTF-8; the replace handler puts a replacement
  // character there instead.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Does not report failure: text that is not a complete JSON form is taken, whole, as the access
// token. This is how bare tokens written by stored() come back. A partly valid object also falls
// back to plain, so no mixture of the two readings is returned.
ForgeCredential ForgeCredential::from_stored(std::string_view text) {
  ForgeCredential plain{1, std::string(text), std::nullopt, std::nullopt, false};
  if (!text.starts_with('{')) return plain;
  const auto value = parse_json(text);
  if (!value || !value->is_object()) return plain;
  const auto& o = *value;
  const auto version = o.find("version");
  const auto access = o.find("access");
  const auto oauth = o.find("oauth");
  if (version == o.end() || !version->is_number_integer() || access == o.end() ||
      !access->is_string() || oauth == o.end() || !oauth->is_boolean())
    return plain;
  ForgeCredential c;
  const auto v = version->get<std::int64_t>();
  // The range is tested while the value is still 64 bits wide, because the cast below would
  // otherwise silently change a number that does not fit an int.
  if (v < INT32_MIN || v > INT32_MAX) return plain;
  c.version = static_cast<int>(v);
  c.access = access->get<std::string>();
  c.oauth = oauth->get<bool>();
  // Missing and null both mean that there is no refresh token. A value of another type makes the
  // whole text count as plain, and the expiry below follows the same rule.
  if (const auto r = o.find("refresh"); r != o.end() && !r->is_null()) {
    if (!r->is_string()) return plain;
    c.refresh = r->get<std::string>();
  }
  if (const auto e = o.find("expires"); e != o.end() && !e->is_null()) {
    if (!e->is_number()) return plain;
    const double seconds = e->get<double>();
    const auto expires = instant_after(Instant{}, seconds + reference_epoch);
    if (!std::isfinite(seconds) || !expires) return plain;
    c.expires = expires;
  }
  return c;
}

// Fails only when the text as a whole is too deep, is not JSON or is not an array. A single bad
// element does not fail the list; it becomes a raw entry in its place, so the order of the list is
// kept.
std::optional<std::vector<AccountEntry>> parse_account_list(std::string_view json,
                                                            const NormalizeHost& normalize) {
  // Ordered, so that an element kept as it was keeps its keys in their order.
  if (!util::text::json_depth_within(json, max_json_depth)) return std::nullopt;
  // The last argument turns exceptions off, so a syntax error comes back as a discarded value.
  const auto value = nlohmann::ordered_json::parse(json, nullptr, false);
  if (value.is_discarded() || !value.is_array()) return std::nullopt;
  std::vector<AccountEntry> entries;
  for (const auto& element : value) {
    AccountEntry entry;
    auto account = decode_account(element);
    // Lookups normalize the host before they build a key. An element whose host is not already in
    // normal form would have a key that no lookup asks for, so it is kept raw rather than listed
    // as known.
    if (account && normalize(account->host) == account->host) {
      entry.known = std::move(account);
    } else {
      entry.raw = element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      // Even an unreadable element may name its host. remove_host uses that to drop the element,
      // and clean_up_locked uses it to spare the tokens of that host.
      if (element.is_object()) {
        const auto host = element.find("host");
        if (host != element.end() && host->is_string())
          entry.raw_host = normalize(host->get<std::string>());
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string write_account_list(const std::vector<AccountEntry>& entries) {
  std::string out = "[";
  for (const auto& e : entries) {
    // The text starts as "[", of size 1, so the first element gets no comma and each later one
    // does. An empty list gives "[]".
    if (out.size() > 1) out += ',';
    out += e.known ? encode_account(*e.known).dump() : e.raw;
  }
  return out + "]";
}

// The secret field is looked at only for the keyring kind; the other failures are built with an
// empty one.
std::string ForgeTokens::Failure::message() const {
  switch (kind) {
    case Kind::keyring:
      if (secret.kind == SecretError::Kind::unavailable)
        return "No keyring is available to keep the token. Start or unlock the desktop's keyring "
               "(Secret Service) and try again.";
      return "The keyring refused to keep the token.";
    case Kind::invalid_host:
      return "That is not a server address.";
    case Kind::empty_token:
      return "The token is empty.";
    case Kind::accounts_unreadable:
      return "The list of accounts in the settings cannot be read, so it is left as it is.";
    case Kind::not_listed:
      return "That account is not listed.";
  }
  return "The account could not be changed.";
}

ForgeTokens::ForgeTokens(SecretStore& secrets, settings::DefaultsStore& defaults,
                         const ForgeHost& hosts, std::string service)
    : secrets_(secrets), defaults_(defaults), hosts_(hosts), service_(std::move(service)) {}

// Tells a list that was never written from one that cannot be read. With no data under the key,
// has() decides: nothing there gives an empty list, while a value of another kind sets unreadable
// and gives nullopt. Callers that write must stop on nullopt, or they would replace the user's
// list with a new one.
std::optional<std::vector<AccountEntry>> ForgeTokens::read_list(bool& unreadable) const {
  unreadable = false;
  const auto data = defaults_.data(accounts_key);
  if (!data) {
    unreadable = defaults_.has(accounts_key);
    if (unreadable) return std::nullopt;
    return std::vector<AccountEntry>{};
  }
  auto entries =
      parse_account_list(*data, [this](const std::string& h) { return hosts_.normalize(h); });
  if (!entries) unreadable = true;
  return entries;
}

// Replaces the whole list, so the caller must hold lock_ from its read_list up to this call, or a
// change made in between would be lost.
void ForgeTokens::write_list(const std::vector<AccountEntry>& entries) {
  defaults_.set_data(accounts_key, write_account_list(entries));
}

// Leaves out raw entries. An unreadable list gives an empty result, the same as a list with no
// accounts.
std::vector<ForgeAccount> ForgeTokens::accounts() const {
  bool unreadable = false;
  std::vector<ForgeAccount> out;
  if (auto entries = read_list(unreadable))
    for (auto& e : *entries)
      if (e.known) out.push_back(*e.known);
  return out;
}

// Normalizes the host first, so that an account with its host as typed finds the same item as the
// listed one.
std::optional<std::string> ForgeTokens::key_of(const ForgeAccount& account) const {
  const auto host = hosts_.normalize(account.host);
  if (!host) return std::nullopt;
  ForgeAccount a = account;
  a.host = *host;
  return a.key();
}

// The account must be in the list before the secret store is asked, so an item left behind for an
// unlisted account is not handed out.
std::optional<ForgeCredential> ForgeTokens::credential(const ForgeAccount& account) {
  const auto found = key_of(account);
  if (!found) return std::nullopt;
  const std::string& key = *found;
  std::lock_guard lock(lock_);
  bool unreadable = false;
  const auto entries = read_list(unreadable);
  if (!entries) return std::nullopt;
  bool listed = false;
  for (const auto& e : *entries) listed = listed || (e.known && e.known->key() == key);
  if (!listed) return std::nullopt;
  const auto text = secrets_.lookup(service_, key);
  // The outer test is for an error of the store and the inner one for an item that does not exist;
  // both give nullopt.
  if (!text || !*text) return std::nullopt;
  return ForgeCredential::from_stored(**text);
}

std::optional<std::string> ForgeTokens::token(const ForgeAccount& account) {
  if (auto c = credential(account)) return c->access;
  return std::nullopt;
}

// The first listed account of the host decides. If it has no token, the answer is nullopt and
// later accounts of the same host are not tried.
std::optional<std::string> ForgeTokens::token_for_host(const std::string& host) {
  const auto h = hosts_.normalize(host);
  if (!h) return std::nullopt;
  for (const auto& a : accounts())
    if (a.host == *h) return token(a);
  return std::nullopt;
}

ForgeTokens::Result ForgeTokens::save(const std::string& token, const ForgeAccount& account) {
  using K = Failure::Kind;
  const auto host = hosts_.normalize(account.host);
  if (!host) return std::unexpected(Failure{K::invalid_host, {}});
  const std::string_view trimmed = trim_token(token);
  if (trimmed.empty()) return std::unexpected(Failure{K::empty_token, {}});
  ForgeAccount listed = account;
  listed.host = *host;
  const std::string key = listed.key();
  std::lock_guard lock(lock_);
  bool unreadable = false;
  auto entries = read_list(unreadable);
  if (!entries) return std::unexpected(Failure{K::accounts_unreadable, {}});
  // The token goes to the keyring before the list is written. If the keyring refuses, the list
  // does not gain an account without a token.
  if (auto stored = secrets_.store(service_, key, item_label(key), std::string(trimmed)); !stored)
    return std::unexpected(Failure{K::keyring, stored.error()});
  bool replaced = false;
  // An entry with the same key is replaced where it stands, which keeps its place in the list;
  // token_for_host depends on that order.
  for (auto& e : *entries) {
    if (e.known && e.known->key() == key) {
      e.known = listed;
      replaced = true;
      break;
    }
  }
  if (!replaced) entries->push_back(AccountEntry{listed, {}, {}});
  write_list(*entries);
  return {};
}

// Stores a renewed credential only for an account that is still listed and still has an item. An
// account removed while its renewal was under way therefore does not come back. The list itself is
// not written.
ForgeTokens::Result ForgeTokens::replace_credential(const ForgeCredential& credential,
                                                    const ForgeAccount& account) {
  using K = Failure::Kind;
  const auto found = key_of(account);
  if (!found) return std::unexpected(Failure{K::invalid_host, {}});
  const std::string& key = *found;
  std::lock_guard lock(lock_);
  bool unreadable = false;
  const auto entries = read_list(unreadable);
  bool listed = false;
  if (entries)
    for (const auto& e : *entries) listed = listed || (e.known && e.known->key() == key);
  if (!listed) return std::unexpected(Failure{K::not_listed, {}});
  const auto replaced = secrets_.replace(service_, key, credential.stored());
  if (!replaced) return std::unexpected(Failure{K::keyring, replaced.error()});
  // A false result means that there was no item to replace, which is a different case from the
  // keyring error above.
  if (!*replaced) return std::unexpected(Failure{K::not_listed, {}});
  return {};
}

ForgeTokens::Result ForgeTokens::remove(const ForgeAccount& account) {
  using K = Failure::Kind;
  const auto found = key_of(account);
  if (!found) return std::unexpected(Failure{K::invalid_host, {}});
  const std::string& key = *found;
  std::lock_guard lock(lock_);
  bool unreadable = false;
  auto entries = read_list(unreadable);
  if (!entries) return std::unexpected(Failure{K::accounts_unreadable, {}});
  // The item is cleared first, so after a keyring error the account is still listed and the
  // removal can be tried again. Clearing an item that does not exist is not an error here, since
  // only the failure case is tested.
  if (auto cleared = secrets_.clear(service_, key); !cleared)
    return std::unexpected(Failure{K::keyring, cleared.error()});
  std::erase_if(*entries, [&](const AccountEntry& e) { return e.known && e.known->key() == key; });
  write_list(*entries);
  return {};
}

ForgeTokens::Result ForgeTokens::remove_host(const std::string& host_text) {
  using K = Failure::Kind;
  const auto host = hosts_.normalize(host_text);
  if (!host) return std::unexpected(Failure{K::invalid_host, {}});
  std::lock_guard lock(lock_);
  bool unreadable = false;
  auto entries = read_list(unreadable);
  if (!entries) return std::unexpected(Failure{K::accounts_unreadable, {}});
  std::vector<std::string> keys;
  for (const auto& e : *entries)
    if (e.known && e.known->host == *host) keys.push_back(e.known->key());
  // A token may still sit under the bare host from before migrate_locked moved it, so that key is
  // cleared too. For an account without a login the key is then in the vector twice, and the
  // second clear finds nothing.
  keys.push_back(*host);
  for (const auto& key : keys)
    if (auto cleared = secrets_.clear(service_, key); !cleared)
      return std::unexpected(Failure{K::keyring, cleared.error()});
  // Raw entries go as well when their host could be read and matches. A raw entry without a host
  // compares unequal and stays.
  std::erase_if(*entries, [&](const AccountEntry& e) {
    return e.known ? e.known->host == *host : e.raw_host == *host;
  });
  write_list(*entries);
  return {};
}

// Moves a token kept under the bare host to the key with the login. The caller must hold lock_. It
// skips accounts without a login and those that already have an item of their own.
void ForgeTokens::migrate_locked() {
  bool unreadable = false;
  const auto entries = read_list(unreadable);
  if (!entries) return;
  const auto listed = secrets_.accounts(service_);
  if (!listed) return;
  const std::set<std::string> stored(listed->begin(), listed->end());
  if (stored.empty()) return;
  for (const auto& e : *entries) {
    if (!e.known || !e.known->login || e.known->login->empty()) continue;
    const ForgeAccount& a = *e.known;
    if (!stored.contains(a.host) || stored.contains(a.key())) continue;
    // The set of names was read before the loop and is not updated. With "h ann" and "h bob"
    // listed and one item "h", ann takes the token and "h" is cleared; for bob the set still holds
    // "h", but this lookup finds nothing.
    const auto data = secrets_.lookup(service_, a.host);
    if (!data || !*data) continue;
    // Clearing comes only after a successful store, so a failure leaves the token under the host
    // key.
    if (secrets_.store(service_, a.key(), item_label(a.key()), **data))
      (void)secrets_.clear(service_, a.host);
  }
}

// Clears items that no entry accounts for. The caller must hold lock_. If either the list or the
// item names cannot be read, it returns at once, because an unreadable list taken as empty would
// clear every token.
void ForgeTokens::clean_up_locked() {
  bool unreadable = false;
  const auto entries = read_list(unreadable);
  if (!entries) return;
  const auto listed = secrets_.accounts(service_);
  if (!listed) return;
  std::set<std::string> kept, protected_hosts;
  for (const auto& e : *entries) {
    if (e.known) {
      kept.insert(e.known->key());
      // The bare host is kept even for an account with a login, so a token that migrate_locked
      // could not move survives.
      kept.insert(e.known->host);
    } else if (e.raw_host) {
      protected_hosts.insert(*e.raw_host);
    }
  }
  for (const auto& name : *listed) {
    if (kept.contains(name)) continue;
    // Takes the host out of an item name. For "git.example ann", start is 0 and the space is at
    // 11, which gives "git.example". Without a space, find returns npos and substr stops at the
    // end of the name.
    const std::size_t start = name.find_first_not_of(' ');
    const std::string first = start == std::string::npos
                                  ? std::string()
                                  : name.substr(start, name.find(' ', start) - start);
    if (protected_hosts.contains(first)) continue;
    (void)secrets_.clear(service_, name);
  }
}

// The order matters: tokens must reach their login keys before the clean-up. The lock is released
// between the two steps, so other calls may run there, and clean_up_locked reads the list afresh.
void ForgeTokens::reconcile() {
  {
    std::lock_guard lock(lock_);
    migrate_locked();
  }
  std::lock_guard lock(lock_);
  clean_up_locked();
}

// Callers that arrive during the first run wait for it to finish. If that run throws, the flag
// stays unset and the next call tries again.
void ForgeTokens::reconcile_once() {
  std::call_once(reconciled_, [this] { reconcile(); });
}

}  // namespace quarnel::app::forge
