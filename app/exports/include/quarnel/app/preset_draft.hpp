#pragma once
// A preset being edited: the editor works on a draft and hands the store a finished preset
// only on Save.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/preset_store.hpp"

namespace quarnel::app::exports {

// One field of the editor: the setting's key, its title and the hint shown while empty.
struct PresetField {
  std::string key;
  std::string title;
  std::string placeholder;
};
// The editor's twelve fields, the theme and paper hints naming the core's ids.
const std::vector<PresetField>& preset_fields(core_api::CoreApi& core);
// "a", "a or b", "a, b or c".
std::string ids_list(const std::vector<core_api::ExportChoice>& choices);

// The name without surrounding spaces and tabs (Unicode space separators included; line
// breaks stay).
std::string trimmed_name(const std::string& name);

struct PresetDraft {
  std::string name;
  std::map<std::string, std::string> values;  // a key given twice keeps the later value
  std::optional<std::string> original;        // the user preset being edited
  std::set<std::string> cleared_keys;         // keys the preset held with an empty value

  static PresetDraft of(const core_api::UserPreset& preset,
                        std::optional<std::string> original = std::nullopt);
  // The preset Save stores: emptied fields of the editor dropped unless they were empty
  // already, other keys kept as they are, sorted by key.
  core_api::UserPreset build(core_api::CoreApi& core) const;
  // Taken by another user preset or a built-in one; a preset may keep its own name.
  bool name_taken(const PresetStore& store, core_api::CoreApi& core) const;
  bool can_save(const PresetStore& store, core_api::CoreApi& core) const {
    return !trimmed_name(name).empty() && !name_taken(store, core);
  }
};

// The process's one preset store, made (and the file read) on first use.
PresetStore& shared_presets(core_api::CoreApi& core);

}  // namespace quarnel::app::exports
