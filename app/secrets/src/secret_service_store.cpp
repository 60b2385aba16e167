/*
 * Keeps account secrets in the Secret Service through libsecret's blocking calls. Each operation
 * builds a table of attributes that selects items under one schema, makes its call and turns a
 * GError into a SecretError. An item that isn't there is not an error: lookup gives an empty
 * optional, replace and clear give false, and accounts gives an empty list. The class has no state
 * of its own; replace finds the item's label and then goes through store.
 */
#include "quarnel/app/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace quarnel::app::secrets {
namespace {

using forge::SecretError;

// The schema is static because callers get a pointer to it. The entry with a null name ends the
// attribute list. With SECRET_SCHEMA_NONE the schema name takes part in matching, so changing it
// would leave stored items unfound.
const SecretSchema* schema() {
  static const SecretSchema s = {"studio.quarnel.ForgeToken",
                                 SECRET_SCHEMA_NONE,
                                 {
                                     {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

// The Secret Service's own errors carry no secret; a missing service, a locked keyring
// that stays locked and a refused prompt all mean no keyring is available.
SecretError failure(GError* error) {
  // Takes over the error and frees it on every return, after the message has been copied into the
  // result. A null error is never passed to the deleter.
  std::unique_ptr<GError, ErrorFree> owned(error);
  if (!error) return {SecretError::Kind::failed, "unknown"};
  // For D-Bus and GIO errors the domain alone decides, whatever the code. Of libsecret's own
  // errors only IS_LOCKED counts as unavailable; its others are reported as failed.
  const bool unavailable =
      error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
      (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  return {unavailable ? SecretError::Kind::unavailable : SecretError::Kind::failed,
          error->message ? error->message : ""};
}

// The table borrows its strings: it has no free functions and holds the c_str() pointers of both
// arguments. They must outlive the table and stay unchanged, so never pass a temporary string
// whose table is used in a later statement.
GHashTable* attributes(const std::string& service, const std::string& account) {
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  return table;
}

// Drops the reference made by g_hash_table_new; as the table owns no keys or values, the strings
// stay with the caller.
struct TableFree {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Table = std::unique_ptr<GHashTable, TableFree>;

}  // namespace

std::expected<std::optional<std::string>, SecretError> SecretServiceStore::lookup(
    const std::string& service, const std::string& account) {
  GError* error = nullptr;
  Table attrs(attributes(service, account));
  gchar* secret = secret_password_lookupv_sync(schema(), attrs.get(), nullptr, &error);
  // A null secret can mean either a failure or no match, so the error has to be checked before the
  // pointer.
  if (error) return std::unexpected(failure(error));
  if (!secret) return std::optional<std::string>{};
  std::string out(secret);
  // The returned buffer must go back through secret_password_free, which clears the memory before
  // freeing it; g_free would not.
  secret_password_free(secret);
  return std::optional<std::string>{std::move(out)};
}

std::expected<void, SecretError> SecretServiceStore::store(const std::string& service,
                                                           const std::string& account,
                                                           const std::string& label,
                                                           const std::string& secret) {
  GError* error = nullptr;
  Table attrs(attributes(service, account));
  // Storing with the same attributes replaces the item's secret and label.
  if (!secret_password_storev_sync(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.c_str(), nullptr, &error))
    return std::unexpected(failure(error));
  return {};
}

std::expected<bool, SecretError> SecretServiceStore::replace(const std::string& service,
                                                             const std::string& account,
                                                             const std::string& secret) {
  GError* error = nullptr;
  Table attrs(attributes(service, account));
  // SECRET_SEARCH_NONE asks for a single match and does not load its secret, which is enough to
  // learn whether the item exists and what its label is.
  GList* items =
      secret_password_searchv_sync(schema(), attrs.get(), SECRET_SEARCH_NONE, nullptr, &error);
  if (error) return std::unexpected(failure(error));
  // Without a match nothing is stored, so replace never creates an item for an account that store
  // has not added.
  if (!items) return false;
  // The item keeps its label: only what it holds changes.
  gchar* label = secret_retrievable_get_label(static_cast<SecretRetrievable*>(items->data));
  // Copied into a string before the label and the item are freed; an item without a label gets the
  // account name.
  const std::string kept = label ? label : account;
  g_free(label);
  g_list_free_full(items, g_object_unref);
  // Storing under the same attributes overwrites the item, so the old label has to be passed along
  // or it would be lost.
  if (auto stored = store(service, account, kept, secret); !stored)
    return std::unexpected(stored.error());
  return true;
}

std::expected<bool, SecretError> SecretServiceStore::clear(const std::string& service,
                                                           const std::string& account) {
  GError* error = nullptr;
  Table attrs(attributes(service, account));
  // False without an error means that nothing matched, which the caller gets as a plain false.
  const bool removed = secret_password_clearv_sync(schema(), attrs.get(), nullptr, &error);
  if (error) return std::unexpected(failure(error));
  return removed;
}

std::expected<std::vector<std::string>, SecretError> SecretServiceStore::accounts(
    const std::string& service) {
  GError* error = nullptr;
  // Only the service is set, so items of any account match. attributes() can't be used here
  // because it would add an account to the search.
  Table attrs(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attrs.get(), const_cast<char*>("service"),
                      const_cast<char*>(service.c_str()));
  // SECRET_SEARCH_ALL is needed for the full list; without it the search stops at one item.
  GList* items = secret_password_searchv_sync(
      schema(), attrs.get(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL), nullptr, &error);
  if (error) return std::unexpected(failure(error));
  std::vector<std::string> out;
  for (GList* l = items; l; l = l->next) {
    GHashTable* found = secret_retrievable_get_attributes(static_cast<SecretRetrievable*>(l->data));
    if (!found) continue;
    // The name belongs to the found table, so it is copied into out before the table is released.
    // An item without this attribute is left out.
    if (const auto* account = static_cast<const char*>(g_hash_table_lookup(found, "account")))
      out.emplace_back(account);
    g_hash_table_unref(found);
  }
  // Frees the list and drops the reference to each item; for an empty result the list is null and
  // this does nothing.
  g_list_free_full(items, g_object_unref);
  return out;
}

}  // namespace quarnel::app::secrets
