/*
 * Decides what the workspace shows for an opened folder, by asking find_config for a configuration
 * and load for its contents. The result falls back to the plain folder when either gives nothing
 * usable. normalize and with_site_config then keep paths and stamps comparable for change polling.
 */
#include "quarnel/site/detect_site.hpp"

#include <sys/stat.h>

#include "quarnel/util/paths.hpp"

namespace quarnel::site {
namespace fs = std::filesystem;
namespace {

bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

bool is_folder(const fs::path& path) {
  struct stat st {};
  return !has_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_link(const fs::path& path) {
  struct stat st {};
  return !has_nul(path) && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

SiteDetection detect_site(const fs::path& folder) {
  SiteDetection none{folder, std::nullopt, std::nullopt};
  std::optional<fs::path> config = site::find_config(folder);
  if (!config) return none;
  auto loaded = site::load(*config);
  if (!loaded) {
    none.site_error = std::move(loaded.error().message);
    return none;
  }
  if (util::paths::same(config->parent_path(), folder)) {
    // load accepts a docs folder that does not exist; the opened folder is scanned then.
    fs::path root = is_folder(loaded->docs_dir) ? loaded->docs_dir : folder;
    return SiteDetection{std::move(root), std::move(*loaded), std::nullopt};
  }
  // A site above the folder covers only what lies inside its docs folder.
  if (!util::paths::starts_with(folder, loaded->docs_dir)) return none;
  return SiteDetection{folder, std::move(*loaded), std::nullopt};
}

ConfigStamps with_site_config(ConfigStamps stamps, const std::optional<fs::path>& config) {
  if (config && !stamps.contains(*config)) {
    stamps.emplace(*config, FileStamp::of(*config));
  }
  return stamps;
}

fs::path normalize(const fs::path& path) {
  // Resolving a link would replace its name by its target's, so links go to the parent branch
  // below.
  if (!is_link(path)) {
    if (auto canonical = util::paths::canonical(path)) return *canonical;
  }
  if (path.has_parent_path() && path.has_filename()) {
    if (auto parent = util::paths::canonical(path.parent_path())) return *parent / path.filename();
  }
  return path;
}

}  // namespace quarnel::site
