// Which groups the tombstones of a merge remove.
#include <algorithm>
#include <map>

#include "quarnel/review/merge.hpp"

namespace quarnel::review::merge {
namespace {

constexpr std::size_t kAkaLimit = 64;

}  // namespace

// Removal spreads in rounds: a tombstone's names find groups, it learns the names of the groups it
// gets, and those find further groups. Returns the indices of the dropped groups and rewrites the
// aka lists.
std::set<std::size_t> apply_deletions(const std::vector<Group>& groups,
                                      std::vector<Removed>& tombstones) {
  // The keys are views into the names in groups, so groups must stay unchanged while this map is
  // in use.
  std::map<std::string_view, std::vector<std::size_t>> holders;
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (const auto& n : groups[g].names) holders[n].push_back(g);

  std::vector<std::set<std::string>> learned(tombstones.size());
  std::vector<std::vector<std::string>> frontier(tombstones.size());
  for (std::size_t k = 0; k < tombstones.size(); ++k) {
    if (!tombstones[k].uid.empty()) learned[k].insert(tombstones[k].uid);
    for (const auto& a : tombstones[k].aka)
      if (!a.empty()) learned[k].insert(a);
    frontier[k].assign(learned[k].begin(), learned[k].end());
  }

  std::set<std::string> expanded;
  std::set<std::size_t> dropped;
  while (true) {
    std::map<std::string, std::vector<std::size_t>> pending;
    for (std::size_t k = 0; k < tombstones.size(); ++k) {
      for (auto& n : frontier[k]) {
        if (expanded.contains(n) || !holders.contains(n)) continue;
        pending[std::move(n)].push_back(k);
      }
      frontier[k].clear();
    }
    std::map<std::size_t, std::size_t> assigned;
    for (auto& [n, ks] : pending) {
      // The lowest tombstone index that reaches a group in a round gets it. With tombstone 0
      // naming x, tombstone 1 naming y and one group holding x, y and z, tombstone 0 learns y and
      // z while 1 learns nothing.
      const std::size_t kmin = *std::min_element(ks.begin(), ks.end());
      for (const std::size_t g : holders.find(n)->second) {
        if (dropped.contains(g)) continue;
        auto [it, fresh] = assigned.emplace(g, kmin);
        if (!fresh) it->second = std::min(it->second, kmin);
      }
      expanded.insert(n);
    }
    // A round that goes on drops at least one group, so the loop ends.
    if (assigned.empty()) break;
    for (const auto& [g, k] : assigned) {
      dropped.insert(g);
      for (const auto& n : groups[g].names)
        if (learned[k].insert(n).second) frontier[k].push_back(n);
    }
  }

  for (std::size_t k = 0; k < tombstones.size(); ++k) {
    learned[k].erase(tombstones[k].uid);
    auto& aka = tombstones[k].aka;
    aka.clear();
    // The set is sorted, so past the limit the names that sort last are left out.
    for (const auto& n : learned[k]) {
      if (aka.size() == kAkaLimit) break;
      aka.push_back(n);
    }
  }
  return dropped;
}

}  // namespace quarnel::review::merge
