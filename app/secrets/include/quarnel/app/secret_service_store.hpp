#pragma once
// The SecretStore over the Secret Service: one item per account key, with the attributes
// "service" and "account"; the item's label names the account. Calls block on D-Bus; run
// them off the main executor.

#include "quarnel/app/secret_store.hpp"

namespace quarnel::app::secrets {

class SecretServiceStore final : public forge::SecretStore {
 public:
  std::expected<std::optional<std::string>, forge::SecretError> lookup(
      const std::string& service, const std::string& account) override;
  std::expected<void, forge::SecretError> store(const std::string& service,
                                                const std::string& account,
                                                const std::string& label,
                                                const std::string& secret) override;
  std::expected<bool, forge::SecretError> replace(const std::string& service,
                                                  const std::string& account,
                                                  const std::string& secret) override;
  std::expected<bool, forge::SecretError> clear(const std::string& service,
                                                const std::string& account) override;
  std::expected<std::vector<std::string>, forge::SecretError> accounts(
      const std::string& service) override;
};

}  // namespace quarnel::app::secrets
