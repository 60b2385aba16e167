/*
 * Keeps the recent folders in the defaults as a list of paths, newest first. Paths are normalized
 * when stored and again when loaded, so that duplicates can be found by plain string comparison.
 */
#include "quarnel/app/recent_folders.hpp"

#include <algorithm>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"

namespace quarnel::app::docfiles {
namespace {

std::vector<std::string> stored(const settings::DefaultsStore& defaults) {
  std::vector<std::string> list = defaults.strings(settings::defaults::key::recent_folders)
                                      .value_or(std::vector<std::string>{});
  for (std::string& p : list) p = RecentFolders::normalized(p);
  return list;
}

}  // namespace

void RecentFolders::add(const files::Url& folder, settings::DefaultsStore& defaults) {
  const std::string path = normalized(folder.path());
  std::vector<std::string> list = stored(defaults);
  // Erasing first turns a repeated add into a move to the front: with A, B, C stored, adding C
  // gives C, A, B. Only then is the list cut, so the folder just added is kept.
  std::erase(list, path);
  list.insert(list.begin(), path);
  if (list.size() > kLimit) list.resize(kLimit);
  defaults.set_strings(settings::defaults::key::recent_folders, list);
}

void RecentFolders::remove(const files::Url& folder, settings::DefaultsStore& defaults) {
  const std::string path = normalized(folder.path());
  std::vector<std::string> list = stored(defaults);
  std::erase(list, path);
  defaults.set_strings(settings::defaults::key::recent_folders, list);
}

std::vector<files::Url> RecentFolders::list(const settings::DefaultsStore& defaults) {
  std::vector<files::Url> out;
  std::vector<std::string> seen;
  for (std::string& p : stored(defaults)) {
    // Different stored spellings can normalize to one path; the first, which is the most recent,
    // wins and keeps its place.
    if (std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
    seen.push_back(p);
    out.push_back(files::Url::file(std::move(p)));
    // Only an add can make the list longer than this; anything more was not written by us.
    if (out.size() == kLimit) break;
  }
  return out;
}

}  // namespace quarnel::app::docfiles
