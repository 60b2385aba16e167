// Quick open: documents and headings ranked by the fuzzy score.

#include <algorithm>

#include "quarnel/folder/fuzzy.hpp"
#include "quarnel/folder/scan.hpp"
#include "quarnel/folder/workspace.hpp"
#include "white_space.hpp"

namespace quarnel::workspace {
namespace fs = std::filesystem;

std::vector<search::QuickHit> Workspace::quick_open(std::string_view query, const std::optional<fs::path>& current,
                                                    std::span<const fs::path> recent) const {
  using search::QuickHit;
  std::vector<QuickHit> hits;
  if (detail::trim_white_space(query).empty()) {
    for (const DocEntry* entry : scan::candidates(docs, {recent, std::span<const fs::path>(order)})) {
      if (hits.size() == search::kMaxQuickHits) break;
      hits.push_back(QuickHit{entry->path, std::nullopt, entry->title, std::nullopt, 0});
    }
    return hits;
  }
  for (const fs::path& path : order) {
    const auto it = docs.find(path);
    if (it == docs.end()) continue;
    const DocEntry& entry = it->second;
    if (const auto s = fuzzy::fuzzy_score(query, entry.title))
      hits.push_back(QuickHit{entry.path, std::nullopt, entry.title, std::nullopt, 2 * *s + 1});
    const std::int64_t bonus = current && path_eq(*current, entry.path) ? 100000 : 0;
    for (const IndexedHeading h : entry.headings) {
      if (h.level == 1 && h.text == entry.title) continue;
      if (const auto s = fuzzy::fuzzy_score(query, h.text))
        hits.push_back(QuickHit{entry.path, std::string(h.id), entry.title, std::string(h.text), bonus + 2 * *s});
    }
  }
  std::stable_sort(hits.begin(), hits.end(), [](const QuickHit& a, const QuickHit& b) { return a.score > b.score; });
  if (hits.size() > search::kMaxQuickHits) hits.resize(search::kMaxQuickHits);
  return hits;
}

}  // namespace quarnel::workspace
