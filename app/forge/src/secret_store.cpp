/*
 * Keeps secrets in a map in memory, keyed by service and account, and can be switched to answer as
 * if no Secret Service were there. Each method takes the same mutex, so calls from several threads
 * do not mix.
 */
#include "quarnel/app/secret_store.hpp"

namespace quarnel::app::forge {
namespace {
const SecretError unavailable{SecretError::Kind::unavailable, "no Secret Service"};
}

// Has three outcomes: an error while down, an empty optional for a missing item, and the secret
// itself.
std::expected<std::optional<std::string>, SecretError> MemorySecretStore::lookup(
    const std::string& service, const std::string& account) {
  std::lock_guard lock(mutex_);
  // Counted before the test for down, so failed lookups are included in the count.
  ++lookups_;
  if (down_) return std::unexpected(unavailable);
  const auto it = items_.find({service, account});
  if (it == items_.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second.secret};
}

std::expected<void, SecretError> MemorySecretStore::store(const std::string& service,
                                                          const std::string& account,
                                                          const std::string& label,
                                                          const std::string& secret) {
  std::lock_guard lock(mutex_);
  if (down_) return std::unexpected(unavailable);
  // Overwrites an existing item, its label included, whereas replace below keeps the label.
  items_[{service, account}] = Item{label, secret};
  return {};
}

std::expected<bool, SecretError> MemorySecretStore::replace(const std::string& service,
                                                            const std::string& account,
                                                            const std::string& secret) {
  std::lock_guard lock(mutex_);
  if (down_) return std::unexpected(unavailable);
  const auto it = items_.find({service, account});
  // A missing item is reported as false and is not created.
  if (it == items_.end()) return false;
  it->second.secret = secret;
  return true;
}

// Returns false when there was nothing to erase; that is not an error.
std::expected<bool, SecretError> MemorySecretStore::clear(const std::string& service,
                                                          const std::string& account) {
  std::lock_guard lock(mutex_);
  if (down_) return std::unexpected(unavailable);
  return items_.erase({service, account}) > 0;
}

std::expected<std::vector<std::string>, SecretError> MemorySecretStore::accounts(
    const std::string& service) {
  std::lock_guard lock(mutex_);
  if (down_) return std::unexpected(unavailable);
  std::vector<std::string> out;
  // The map is sorted by service and then account, so the names come out in ascending order.
  for (const auto& [key, item] : items_)
    if (key.first == service) out.push_back(key.second);
  return out;
}

// Returns a copy made under the lock, and works even while the store is down.
std::map<std::pair<std::string, std::string>, MemorySecretStore::Item> MemorySecretStore::items()
    const {
  std::lock_guard lock(mutex_);
  return items_;
}

void MemorySecretStore::set_down(bool down) {
  std::lock_guard lock(mutex_);
  down_ = down;
}

int MemorySecretStore::lookups() const {
  std::lock_guard lock(mutex_);
  return lookups_;
}

}  // namespace quarnel::app::forge
