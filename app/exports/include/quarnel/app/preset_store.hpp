#pragma once
// The reader's own export presets, kept in "presets.toml" in the app's data folder. The
// core reads the file's text as its user configuration for every export; the store is its
// only writer. Everything runs on the main thread; the file is read at creation and after
// each write, never watched.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::exports {

inline constexpr const char* kPresetsFile = "presets.toml";
// Where an unreadable presets file goes before a save writes the list over it.
inline constexpr const char* kUnreadablePresetsFile = "presets.toml.unreadable";
// A presets file larger than this is not read (nor handed to the core).
inline constexpr std::uintmax_t kPresetsLimit = 1024 * 1024;

class PresetStore {
 public:
  // `file` defaults to "presets.toml" in the app's data folder.
  explicit PresetStore(core_api::CoreApi& core, std::optional<std::filesystem::path> file = {});

  const std::vector<core_api::UserPreset>& presets() const { return presets_; }
  // The core's message while the file cannot be parsed.
  const std::optional<std::string>& error() const { return error_; }
  const std::filesystem::path& file() const { return file_; }

  void load();
  // Puts `preset` in place of the preset named `replacing` (its own name when none) and of
  // any preset already named like it, sorted as the file manager sorts names.
  void save(const core_api::UserPreset& preset, const std::optional<std::string>& replacing = {});
  void remove(const std::string& name);
  // "BASE copy", then "BASE copy 2", 3, ...: the first no user preset and no built-in one has.
  std::string free_name(const std::string& base);

 private:
  void write(const std::vector<core_api::UserPreset>& presets);

  core_api::CoreApi& core_;
  std::filesystem::path file_;
  std::vector<core_api::UserPreset> presets_;
  std::optional<std::string> error_;
  bool unreadable_ = false;  // a file is there that could not be read
};

}  // namespace quarnel::app::exports
