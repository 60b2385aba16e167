/*
 * Finds the theme files in a folder and loads each through the core, in natural name order and up
 * to a fixed number. `scan` uses no library state, so `reload` can run it on a pool thread.
 */
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "quarnel/app/theme_library.hpp"
#include "quarnel/app/xdg.hpp"

namespace quarnel::app::settings {

namespace theme_library {
std::string default_folder() { return (runtime::xdg::app_data_dir() / "Themes").string(); }
}  // namespace theme_library

namespace {

// Only the name's side is folded, and only for ASCII letters, so kExtension itself has to be lower
// case.
bool has_theme_extension(std::string_view name) {
  const auto ext = theme_library::kExtension;
  if (name.size() < ext.size()) return false;
  const auto tail = name.substr(name.size() - ext.size());
  return std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
    const char lower = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
    return lower == b;
  });
}

struct Entry {
  std::string key;
  std::string name;
};

// Keeps the first `limit` entries in order; trimming as the list grows bounds the memory
// a folder of many thousands of theme files can take.
void keep_first(std::vector<Entry>& entries, std::size_t limit) {
  auto less = [](const Entry& a, const Entry& b) {
    // The name decides between equal keys, so the same files are kept in the same order whatever
    // order the folder lists them in.
    return a.key != b.key ? a.key < b.key : a.name < b.name;
  };
  if (entries.size() > limit) {
    // Puts the `limit` smallest entries in front without sorting the rest, which are then cut off.
    std::nth_element(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(limit),
                     entries.end(), less);
    entries.resize(limit);
  }
  std::sort(entries.begin(), entries.end(), less);
}

}  // namespace

std::vector<ThemeFileLoad> ThemeLibrary::scan(const std::string& folder, core_api::CoreApi& core) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  // A folder that can't be opened gives the same empty result as one without themes.
  if (!dir) return {};
  std::vector<Entry> entries;
  // With a limit of m the list is cut from 4m back to m. An entry dropped early already has m
  // smaller ones before it, so it couldn't be in the final result.
  constexpr std::size_t kTrimAt = 4 * theme_library::kMaxFiles;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name.empty() || name.front() == '.') continue;
    // Some file systems don't report a type; such entries and links go on to the loader.
    if (e->d_type == DT_DIR) continue;
    if (!has_theme_extension(name)) continue;
    // The name is copied because the next readdir may overwrite the entry.
    entries.push_back({natural_key(name), std::string(name)});
    if (entries.size() >= kTrimAt) keep_first(entries, theme_library::kMaxFiles);
  }
  keep_first(entries, theme_library::kMaxFiles);

  std::vector<ThemeFileLoad> out;
  out.reserve(entries.size());
  for (auto& entry : entries) {
    ThemeFileLoad load;
    // The extension is cut by length, which keeps the case of the rest; has_theme_extension has
    // made sure the name is long enough.
    load.id = std::string(theme_library::kCustomPrefix) +
              entry.name.substr(0, entry.name.size() - theme_library::kExtension.size());
    load.load = core.load_theme_file(folder + "/" + entry.name);
    // Moved last, since the id and the path above are built from it.
    load.file_name = std::move(entry.name);
    out.push_back(std::move(load));
  }
  return out;
}

}  // namespace quarnel::app::settings
