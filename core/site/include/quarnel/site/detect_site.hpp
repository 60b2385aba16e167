#pragma once
// Applying the site configuration above an opened folder to the workspace: which folder is
// scanned, which site applies, and which configuration file change polling watches.

#include <filesystem>
#include <optional>
#include <string>

#include "quarnel/site/site.hpp"
#include "quarnel/site/stamps.hpp"

namespace quarnel::site {

struct SiteDetection {
  std::filesystem::path scan_root;        // the folder the workspace scans and shows
  std::optional<site::Site> site;         // the site that applies to the opened folder
  std::optional<std::string> site_error;  // why a configuration found was not applied
};

// `folder` is the opened folder, canonical. A site in the folder itself scans its docs
// folder when that exists; a site in an ancestor applies only to folders inside its docs
// folder. Never fails: a configuration that cannot be used gives the folder itself.
SiteDetection detect_site(const std::filesystem::path& folder);

// `stamps` with the loaded configuration file added when it is not yet a key, so that a
// configuration in an enclosing folder is watched too. An existing entry is kept.
ConfigStamps with_site_config(ConfigStamps stamps,
                              const std::optional<std::filesystem::path>& config);

// A path from outside written the way the index writes its keys: canonical where it
// resolves; a link, or a file that no longer exists, keeps its own name under its
// canonical folder; anything else unchanged.
std::filesystem::path normalize(const std::filesystem::path& path);

}  // namespace quarnel::site
