#pragma once
// The core's records for keymaps, sections, agent references and report previews.

#include <string>
#include <vector>

namespace quarnel::app::core_api {

struct KeyHelpRow {
  std::string keys;
  std::string description;
  friend bool operator==(const KeyHelpRow&, const KeyHelpRow&) = default;
};

struct KeyHelpGroup {
  std::string title;
  std::vector<KeyHelpRow> rows;
  friend bool operator==(const KeyHelpGroup&, const KeyHelpGroup&) = default;
};

}  // namespace quarnel::app::core_api
