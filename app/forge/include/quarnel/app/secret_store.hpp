#pragma once
// Where forge credentials are kept: items of one service, each named by an account key.
// The desktop's Secret Service stands behind it (app/secrets); tests use the fake below.
// Nothing here ever falls back to a file.

#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::app::forge {

struct SecretError {
  enum class Kind {
    unavailable,  // no Secret Service, or its keyring is locked and stays locked
    failed,
  };
  Kind kind = Kind::failed;
  std::string detail;  // for the log; never holds a secret
  friend bool operator==(const SecretError&, const SecretError&) = default;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // None when no item has that key.
  virtual std::expected<std::optional<std::string>, SecretError> lookup(
      const std::string& service, const std::string& account) = 0;
  // Replaces the item's secret and label, or adds the item.
  virtual std::expected<void, SecretError> store(const std::string& service,
                                                 const std::string& account,
                                                 const std::string& label,
                                                 const std::string& secret) = 0;
  // Replaces the secret of an existing item; false when there is none.
  virtual std::expected<bool, SecretError> replace(const std::string& service,
                                                   const std::string& account,
                                                   const std::string& secret) = 0;
  // False when there was no item.
  virtual std::expected<bool, SecretError> clear(const std::string& service,
                                                 const std::string& account) = 0;
  // The account keys of every item of the service.
  virtual std::expected<std::vector<std::string>, SecretError> accounts(
      const std::string& service) = 0;
};

// In memory, for tests; `down` makes every call fail as a missing Secret Service would.
class MemorySecretStore final : public SecretStore {
 public:
  struct Item {
    std::string label;
    std::string secret;
  };
  std::expected<std::optional<std::string>, SecretError> lookup(
      const std::string& service, const std::string& account) override;
  std::expected<void, SecretError> store(const std::string& service, const std::string& account,
                                         const std::string& label,
                                         const std::string& secret) override;
  std::expected<bool, SecretError> replace(const std::string& service, const std::string& account,
                                           const std::string& secret) override;
  std::expected<bool, SecretError> clear(const std::string& service,
                                         const std::string& account) override;
  std::expected<std::vector<std::string>, SecretError> accounts(
      const std::string& service) override;

  std::map<std::pair<std::string, std::string>, Item> items() const;
  void set_down(bool down);
  int lookups() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Item> items_;
  bool down_ = false;
  int lookups_ = 0;
};

}  // namespace quarnel::app::forge
