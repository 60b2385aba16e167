#pragma once
// The core's export records as the front end sees them: the choice lists the export sheet
// offers, the settings an export would resolve to, and the reader's own presets.

#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_workspace.hpp"

namespace quarnel::app::core_api {

struct ExportChoice {
  std::string id;
  std::string title;
  friend bool operator==(const ExportChoice&, const ExportChoice&) = default;
};

// The built-in presets, export themes and paper sizes, in the core's order.
struct ExportMenus {
  std::vector<ExportChoice> presets;
  std::vector<ExportChoice> themes;
  std::vector<ExportChoice> papers;
  friend bool operator==(const ExportMenus&, const ExportMenus&) = default;
};

struct SettingValue {
  std::string key;
  std::string value;
  friend bool operator==(const SettingValue&, const SettingValue&) = default;
};

// What an export of a document would use, resolved by the core before it runs.
struct ExportPreview {
  std::optional<std::string> preset;
  std::vector<std::string> presets;
  std::string theme;
  std::string paper;
  std::vector<std::string> header;  // left, centre, right
  std::vector<std::string> footer;
  std::optional<std::string> watermark;
  std::vector<SettingValue> values;
  std::vector<std::string> warnings;
  std::optional<std::string> refusal;  // why the export would be refused
  std::vector<std::string> sources;
  friend bool operator==(const ExportPreview&, const ExportPreview&) = default;
};

struct UserPreset {
  std::string name;
  std::vector<SettingOverride> values;
  friend bool operator==(const UserPreset&, const UserPreset&) = default;
};

}  // namespace quarnel::app::core_api
