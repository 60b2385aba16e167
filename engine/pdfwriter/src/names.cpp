// Name and number trees, built level by level without recursion.

#include "state.hpp"

namespace morvane::pdfw::detail {

// Leaves of at most 64 pairs, inner nodes of at most 64 kids: far inside every limit.
constexpr std::size_t kFanOut = 64;

Ref write_name_tree(File& file, std::vector<std::pair<Obj, Obj>> entries, bool numbers) {
  const char* key = numbers ? "Nums" : "Names";
  const Ref root = file.alloc();
  if (entries.size() <= kFanOut) {
    Array flat;
    for (auto& [k, v] : entries) {
      flat.push_back(std::move(k));
      flat.push_back(std::move(v));
    }
    file.write(root, Dict{{key, std::move(flat)}});
    return root;
  }
  struct Node {
    Ref ref;
    Obj first, last;
  };
  // The leaves numbered in order here, made and written on the workers: a tagged
  // document's parent tree has an entry per link besides one per page.
  std::vector<Node> level;
  for (std::size_t i = 0; i < entries.size(); i += kFanOut) {
    const std::size_t end = std::min(entries.size(), i + kFanOut);
    level.push_back(Node{file.alloc(), entries[i].first, entries[end - 1].first});
  }
  constexpr std::size_t kLeavesAlone = 8;
  file.write_each(
      level.size(), [&](std::size_t l) { return level[l].ref; },
      [&](std::size_t l) {
        const std::size_t i = l * kFanOut, end = std::min(entries.size(), i + kFanOut);
        Array flat;
        flat.reserve(2 * (end - i));
        for (std::size_t k = i; k < end; ++k) {
          flat.push_back(std::move(entries[k].first));
          flat.push_back(std::move(entries[k].second));
        }
        return Obj{Dict{{key, std::move(flat)}, {"Limits", Array{level[l].first, level[l].last}}}};
      },
      kLeavesAlone);
  while (level.size() > kFanOut) {
    std::vector<Node> up;
    for (std::size_t i = 0; i < level.size(); i += kFanOut) {
      const std::size_t end = std::min(level.size(), i + kFanOut);
      Node n{file.alloc(), level[i].first, level[end - 1].last};
      Array kids;
      for (std::size_t k = i; k < end; ++k) kids.push_back(level[k].ref);
      file.write(n.ref, Dict{{"Kids", std::move(kids)}, {"Limits", Array{n.first, n.last}}});
      up.push_back(std::move(n));
    }
    level = std::move(up);
  }
  Array kids;
  for (const auto& n : level) kids.push_back(n.ref);
  file.write(root, Dict{{"Kids", std::move(kids)}});
  return root;
}

}  // namespace morvane::pdfw::detail
