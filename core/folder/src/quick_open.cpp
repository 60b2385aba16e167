// Quick open: documents and headings ranked by the fuzzy score.

#include <algorithm>

#include "quarnel/folder/fuzzy.hpp"
#include "quarnel/folder/scan.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::folder {
namespace fs = std::filesystem;

std::vector<search::QuickHit> Workspace::quick_open(std::string_view query,
                                                    const std::optional<fs::path>& current,
                                                    std::span<const fs::path> recent) const {
  using search::QuickHit;
  std::vector<QuickHit> hits;
  if (quarnel::util::text::trim(query, quarnel::util::text::Space::White).empty()) {
    for (const DocEntry* entry :
         scan::candidates(docs, {recent, std::span<const fs::path>(order)})) {
      if (hits.size() == search::kMaxQuickHits) break;
      hits.push_back(QuickHit{entry->path, std::nullopt, entry->title, std::nullopt, 0});
    }
    return hits;
  }
  // Scores first, texts after: a short query matches most of a large folder, and copying a
  // path, a title and a heading per match only to keep fifty of them cost more than the
  // scoring itself.
  struct Scored {
    std::int64_t score;
    std::size_t seq;  // ties keep the order of the folder
    const DocEntry* entry;
    std::optional<IndexedHeading> heading;
  };
  std::vector<Scored> scored;
  for (const fs::path& path : order) {
    const auto it = docs.find(path);
    if (it == docs.end()) continue;
    const DocEntry& entry = it->second;
    if (const auto s = folder::fuzzy_score(query, entry.title))
      scored.push_back(Scored{2 * *s + 1, scored.size(), &entry, std::nullopt});
    const std::int64_t bonus = current && path_eq(*current, entry.path) ? 100000 : 0;
    for (const IndexedHeading h : entry.headings) {
      if (h.level == 1 && h.text == entry.title) continue;
      if (const auto s = folder::fuzzy_score(query, h.text))
        scored.push_back(Scored{bonus + 2 * *s, scored.size(), &entry, h});
    }
  }
  const auto better = [](const Scored& a, const Scored& b) {
    return a.score != b.score ? a.score > b.score : a.seq < b.seq;
  };
  const std::size_t kept = std::min(scored.size(), search::kMaxQuickHits);
  std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(kept),
                    scored.end(), better);
  hits.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    const Scored& s = scored[i];
    if (s.heading)
      hits.push_back(QuickHit{s.entry->path, std::string(s.heading->id), s.entry->title,
                              std::string(s.heading->text), s.score});
    else
      hits.push_back(QuickHit{s.entry->path, std::nullopt, s.entry->title, std::nullopt, s.score});
  }
  return hits;
}

}  // namespace quarnel::folder
