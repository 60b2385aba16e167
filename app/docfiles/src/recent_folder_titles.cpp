/*
 * Builds short titles for a list of folders: the last path component, followed after a dash by as
 * many parent components as it takes to tell equal names apart. It also holds the normalized path
 * spelling by which recent folders are compared.
 */
#include "quarnel/app/recent_folders.hpp"

#include <algorithm>

namespace quarnel::app::docfiles {
namespace {

// Empty pieces are skipped, so "/work/docs/" gives work and docs, and "/" gives an empty list.
std::vector<std::string> components(const files::Url& url) {
  std::vector<std::string> out;
  const std::string path = url.standardized().path();
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t slash = path.find('/', i);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > i) out.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

}  // namespace

std::string RecentFolders::normalized(std::string_view path) {
  std::string p = files::Url::file(std::string(path)).standardized().path();
  // The size test keeps the root "/" from becoming an empty string.
  if (p.size() >= 2 && p.back() == '/') p.pop_back();
  return p;
}

std::vector<std::string> RecentFolders::titles(const std::vector<files::Url>& folders) {
  std::vector<std::vector<std::string>> parts;
  parts.reserve(folders.size());
  for (const files::Url& f : folders) parts.push_back(components(f));
  // How many trailing components each title shows, the folder's own name included.
  std::vector<std::size_t> depth(folders.size(), 1);
  auto make = [&] {
    std::vector<std::string> titles;
    titles.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const auto& c = parts[i];
      if (c.empty()) {
        titles.emplace_back("/");
        continue;
      }
      const std::size_t last = c.size() - 1;
      const std::size_t first = last >= depth[i] - 1 ? last - (depth[i] - 1) : 0;
      std::string t = c[last];
      if (first != last) {
        t += " \u2014 ";
        for (std::size_t k = first; k < last; ++k) {
          if (k > first) t += '/';
          t += c[k];
        }
      }
      titles.push_back(std::move(t));
    }
    return titles;
  };
  // Each pass deepens at least one title by a component it has, so the loop ends after
  // at most as many passes as there are components in all.
  for (;;) {
    std::vector<std::string> titles = make();
    bool changed = false;
    for (std::size_t i = 0; i < titles.size(); ++i) {
      const auto same = std::count(titles.begin(), titles.end(), titles[i]);
      // Counts within this pass's titles, so all folders sharing a title deepen together. The same
      // folder listed twice runs out of components and keeps two equal titles.
      if (same >= 2 && depth[i] < parts[i].size()) {
        ++depth[i];
        changed = true;
      }
    }
    if (!changed) return titles;
  }
}

}  // namespace quarnel::app::docfiles
