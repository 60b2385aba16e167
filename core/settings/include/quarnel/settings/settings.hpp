#pragma once
// The resolved export settings of one document: a byte-ordered map of dotted keys to
// texts, the accessors the exports read it through, the built-in presets, the user
// presets file, and the resolution that stacks every layer.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/history/provenance.hpp"
#include "quarnel/settings/export_theme.hpp"
#include "quarnel/settings/project.hpp"
#include "quarnel/toml/toml.hpp"

namespace quarnel::settings {

using Values = std::map<std::string, std::string>;  // byte order
using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

enum class DirtyPolicy { Mark, Warn, Refuse };

struct Settings {
  settings::ProjectInfo project;
  std::optional<history::Provenance> provenance;
  std::vector<std::filesystem::path> sources;  // settings files read, in reading order
  std::vector<std::string> warnings;           // sorted by bytes, no repeats
  std::vector<std::string> presets;            // offered to the user
  std::optional<std::string> preset;           // the preset applied
  Values values;

  settings::theme::Theme theme() const;
  settings::theme::Paper paper() const;
  std::optional<std::string> accent() const;
  std::optional<std::string> watermark() const;
  DirtyPolicy dirty_policy() const;
  std::optional<std::string> refusal() const;
  // Left, center and right templates of "header" or "footer"; none when missing (an empty
  // template still holds its place).
  std::array<std::optional<std::string>, 3> slots(std::string_view prefix) const;
};

inline constexpr std::string_view kRefusal =
    "the repository has uncommitted changes and the dirty policy is \"refuse\"; commit them, or export with "
    "--set dirty=mark";

// "default", "draft", "client" or "confidential", exactly; none for any other name.
std::optional<Pairs> builtin(std::string_view name);
std::optional<Values> builtin_preset(std::string_view name);
bool is_builtin_preset(std::string_view name);
std::string preset_title(std::string_view name);

struct Override {
  std::string key;
  std::string value;
  friend bool operator==(const Override&, const Override&) = default;
};
// Why an override or a presets file was refused.
struct SettingsError {
  enum class Kind : std::uint8_t { UnknownTheme, UnknownPaper, NotToml };
  Kind kind = Kind::NotToml;
  std::string message;  // shown as it is: "unknown paper \"legal\" (letter or a4)", …
};

// The override to apply, or why it cannot be.
std::expected<Override, SettingsError> validate_override(std::string_view key,
                                                         std::string_view value);

std::vector<std::string> tokens(std::string_view template_text);
void flatten(const toml::Value& table, std::string_view prefix, Values& out);
// A float as flatten writes it: shortest round-trip digits, no exponent.
std::string float_text(double number);

// --- the user presets file ---

struct UserPreset {
  std::string name;
  Values values;
  friend bool operator==(const UserPreset&, const UserPreset&) = default;
};

// NotToml with the TOML reader's message when the text does not read.
std::expected<std::vector<UserPreset>, SettingsError> parse_user_presets(std::string_view text);
std::string write_user_presets(const std::vector<UserPreset>& presets);
std::string quote(std::string_view text);

// --- resolution ---

// Where a document inside a local copy of a remote repository comes from, with the copy's
// root, which bounds every upward search. The copies are known above this library: the
// programs set the lookup before they resolve anything; until then no document lies in one.
using MirrorLookup =
    std::function<std::optional<history::Provenance>(const std::filesystem::path& document)>;
void set_mirror_lookup(MirrorLookup lookup);

inline constexpr std::uint64_t kSettingsFileLimit = 262144;

Settings resolve_with_user(const std::optional<std::filesystem::path>& document,
                           std::string_view markdown, const std::optional<std::string>& preset,
                           const std::vector<Override>& overrides,
                           const std::optional<std::string>& user_config);

struct ProjectConfig {
  std::filesystem::path path;
  std::optional<std::string> warning;
};
std::optional<ProjectConfig> find_project_config_within(
    const std::filesystem::path& start, const std::optional<std::filesystem::path>& root);
std::vector<std::filesystem::path> ancestors_within(
    const std::filesystem::path& start, const std::optional<std::filesystem::path>& root);

}  // namespace quarnel::settings
