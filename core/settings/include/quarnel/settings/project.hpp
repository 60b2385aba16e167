#pragma once
// The name and version of the software project a document belongs to, read from the
// manifests in the folders around it. Every call reads the files again.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/toml/toml.hpp"

namespace quarnel::settings {

struct VersionSource {
  std::filesystem::path path;  // canonical; for an Xcode project its project.pbxproj
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> note;
  std::string_view kind;  // the label users see
  bool dynamic = false;   // the note says the version comes from the git tag

  bool offers_version() const { return version.has_value() || dynamic; }
};

struct ProjectInfo {
  std::optional<std::size_t> chosen;   // into `sources`
  std::vector<VersionSource> sources;  // in search order
  std::vector<std::string> warnings;
};

struct Fields {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> note;
};

inline constexpr std::uint64_t kManifestLimit = 1024 * 1024;

// Searches from `start` upward: up to and including `root` when given, else `start` and
// its parent only. `version_from` names the manifest whose version counts.
ProjectInfo find(const std::filesystem::path& start,
                 const std::optional<std::filesystem::path>& root,
                 const std::optional<std::filesystem::path>& version_from);

// One manifest, the reader chosen by its canonical file name.
std::optional<VersionSource> read_file(const std::filesystem::path& path);
std::optional<std::string> read_manifest(const std::filesystem::path& path);
bool is_manifest_name(std::string_view name);

Fields cargo(const std::filesystem::path& canonical_path, std::string_view text);
Fields pyproject(std::string_view text);
const toml::Value* str_at(const toml::Value& table, const std::vector<std::string_view>& keys);
// One value per field: the first non-empty text of a direct child of `element_path`.
std::vector<std::optional<std::string>> xml_fields(
    std::string_view text, const std::vector<std::string_view>& element_path,
    const std::vector<std::string_view>& fields);

}  // namespace quarnel::settings
