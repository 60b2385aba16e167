#include "quarnel/app/preset_store.hpp"

#include <algorithm>

#include "quarnel/app/natural_order.hpp"
#include "quarnel/app/xdg.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::app::exports {

namespace fs = std::filesystem;

PresetStore::PresetStore(core_api::CoreApi& core, std::optional<fs::path> file)
    : core_(core), file_(file ? *file : runtime::xdg::app_data_dir() / kPresetsFile) {
  load();
}

void PresetStore::load() {
  auto text = util::fsutil::read_limited(file_, kPresetsLimit);
  if (!text) {
    // No file is no error: the reader simply has no presets yet. One that is there but
    // cannot be read (too large, not a file) is kept from the next write.
    std::error_code ec;
    unreadable_ = fs::exists(file_, ec);
    core_.set_user_config(std::nullopt);
    presets_.clear();
    error_.reset();
    return;
  }
  unreadable_ = false;
  core_.set_user_config(*text);
  auto parsed = core_.parse_user_presets(*text);
  if (!parsed) {
    presets_.clear();
    error_ = parsed.error().message;
    return;
  }
  presets_ = std::move(*parsed);
  error_.reset();
}

void PresetStore::save(const core_api::UserPreset& preset,
                       const std::optional<std::string>& replacing) {
  const std::string& replaced = replacing ? *replacing : preset.name;
  std::vector<core_api::UserPreset> kept;
  for (const auto& p : presets_)
    if (p.name != replaced && p.name != preset.name) kept.push_back(p);
  kept.push_back(preset);
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    return settings::natural_less(a.name, b.name);
  });
  write(kept);
}

void PresetStore::remove(const std::string& name) {
  std::vector<core_api::UserPreset> kept;
  for (const auto& p : presets_)
    if (p.name != name) kept.push_back(p);
  write(kept);
}

std::string PresetStore::free_name(const std::string& base) {
  auto usable = [this](const std::string& name) {
    for (const auto& p : presets_)
      if (p.name == name) return false;
    return !core_.is_builtin_preset(name);
  };
  std::string candidate = base + " copy";
  for (int n = 2; !usable(candidate); ++n) candidate = base + " copy " + std::to_string(n);
  return candidate;
}

void PresetStore::write(const std::vector<core_api::UserPreset>& presets) {
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  // A file the core could not parse holds the reader's own text, which the list (empty
  // then) would replace: it is set aside first, once.
  if (error_ || unreadable_) fs::rename(file_, file_.parent_path() / kUnreadablePresetsFile, ec);
  // Failures show in the reload: the list is what the file holds afterwards.
  (void)util::fsutil::atomic_write(file_, core_.write_user_presets(presets));
  load();
}

}  // namespace quarnel::app::exports
