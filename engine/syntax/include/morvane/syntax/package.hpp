#pragma once
// How documents name packages ("@namespace/name:1.2.3") and how a package describes
// itself in its manifest. Every failure is a message.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/utils/hash.hpp"
#include "morvane/utils/version.hpp"

namespace morvane::syntax {

struct PackageVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  static std::expected<PackageVersion, std::string> from_str(std::string_view text);
  std::string str() const;
  friend bool operator==(const PackageVersion&, const PackageVersion&) = default;
};

struct VersionBound {
  std::uint32_t major = 0;
  std::optional<std::uint32_t> minor;
  std::optional<std::uint32_t> patch;
  static std::expected<VersionBound, std::string> from_str(std::string_view text);
  std::string str() const;
  friend bool operator==(const VersionBound&, const VersionBound&) = default;
};

struct PackageRef {
  std::string namespace_;
  std::string name;
  PackageVersion version;
  static std::expected<PackageRef, std::string> from_str(std::string_view text);
  std::string str() const;  // "@namespace/name:1.2.3"
  void hash(utils::StableHasher& h) const;
  friend bool operator==(const PackageRef&, const PackageRef&) = default;
};

struct PackageInfo {
  std::string name;
  PackageVersion version;
  std::string entrypoint;
  std::vector<std::string> authors;
  std::optional<std::string> license;
  std::optional<std::string> description;
  std::optional<std::string> homepage;
  std::optional<std::string> repository;
  std::vector<std::string> keywords;
  std::vector<std::string> categories;
  std::vector<std::string> disciplines;
  std::optional<VersionBound> compiler;
  std::vector<std::string> exclude;
  std::vector<std::string> unknown_fields;  // ascending byte order
};

struct TemplateInfo {
  std::string path;
  std::string entrypoint;
  std::optional<std::string> thumbnail;
  std::vector<std::string> unknown_fields;
};

struct ToolInfo {
  // Each tool's table, keys in ascending byte order, values as their TOML text.
  std::map<std::string, std::map<std::string, std::string>> sections;
};

struct PackageManifest {
  PackageInfo package;
  std::optional<TemplateInfo> template_;
  ToolInfo tool;
  std::vector<std::string> unknown_fields;

  // Reads a manifest's TOML text.
  static std::expected<PackageManifest, std::string> parse(std::string_view toml);
  // Checks the manifest against the package asked for and the engine's version.
  std::expected<void, std::string> validate(const PackageRef& ref) const;
  // The same against the engine version `current`.
  std::expected<void, std::string> validate(const PackageRef& ref,
                                            const utils::MorvaneVersion& current) const;
};

// Whether the engine version `major.minor.patch` meets `bound`.
bool version_meets(std::uint32_t major, std::uint32_t minor, std::uint32_t patch,
                   const VersionBound& bound);

}  // namespace morvane::syntax
