#pragma once
// Which of several accounts on one server should read a repository owner's projects:
// routes learnt from reads that worked ("forge.accountOwners") and the owners each
// account's app installations cover ("forge.installations"), both in the user defaults.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/forge_tokens.hpp"

namespace quarnel::app::forge {

class AccountRouting {
 public:
  static constexpr const char* owners_key = "forge.accountOwners";
  static constexpr const char* installations_key = "forge.installations";

  explicit AccountRouting(settings::DefaultsStore& defaults) : defaults_(defaults) {}

  // The part of a project path before its last "/".
  static std::string owner_of_project(std::string_view path);

  std::optional<ForgeAccount> account(const std::string& host, const std::string& owner,
                                      const std::vector<ForgeAccount>& candidates) const;
  void remember(const ForgeAccount& account, const std::string& owner, const std::string& host);
  void set_installations(const std::vector<std::string>& owners, const ForgeAccount& account);
  void forget(const ForgeAccount& account);

 private:
  std::map<std::string, std::string> routes() const;
  std::map<std::string, std::vector<std::string>> installations() const;
  void write_installations(const std::map<std::string, std::vector<std::string>>& value);

  settings::DefaultsStore& defaults_;
};

}  // namespace quarnel::app::forge
