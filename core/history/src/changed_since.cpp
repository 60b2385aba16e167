/*
 * Lists the documents of a folder that differ between a baseline commit and HEAD, with the commits
 * and authors that touched each. It first builds the first-parent chain from HEAD to the baseline,
 * then diffs each neighbouring pair of trees and tallies the changed paths. Status comes from
 * comparing the two ends of the chain, not from the steps between. Renames are then paired, and
 * the list is sorted and cut to the limit. The diff of one pair leaves its trees in a cache for
 * the next, so pairs are walked in order from HEAD.
 */
#include <algorithm>
#include <map>
#include <memory>

#include "quarnel/util/utf8.hpp"
#include "versions_internal.hpp"

namespace fs = std::filesystem;

namespace quarnel::history {
namespace {

using history::ObjectId;

struct TreeItem {
  ObjectId id;
  bool is_folder = false;
};
// Entry names in ascending byte order.
using TreeEntries = std::map<std::string, TreeItem>;
using SharedEntries = std::shared_ptr<const TreeEntries>;

// Trees of the newer commit of a pair (kept from the pair before) and of the older one
// being read; each tree of the chain is read from the repository once.
struct TreeCache {
  // Keys are object ids, so an entry cannot go stale; rotating just limits what stays in memory.
  std::map<ObjectId, SharedEntries> newer;
  std::map<ObjectId, SharedEntries> older;
  void rotate() {
    newer = std::move(older);
    // A moved-from map has unspecified contents, so it is emptied explicitly before the next pair
    // fills it.
    older.clear();
  }
};

SharedEntries read_entries(git_repository* repo, const ObjectId& id) {
  auto entries = std::make_shared<TreeEntries>();
  git_tree* raw = nullptr;
  const git_oid oid = history::lib::to_oid(id);
  if (lib::git().tree_lookup(&raw, repo, &oid) != 0) {
    lib::git().error_clear();
    // The result is empty but not null, so the cache slot counts as filled and the tree is not
    // tried again for that slot.
    return entries;  // unreadable: no entries
  }
  const history::lib::Tree tree(raw);
  const std::size_t count = lib::git().tree_entrycount(tree.get());
  for (std::size_t i = 0; i < count; ++i) {
    const git_tree_entry* e = lib::git().tree_entry_byindex(tree.get(), i);
    if (e == nullptr) continue;
    // The mask keeps three bits of the file type: a folder (040000) gives 0x4000, a submodule
    // (0160000) 0x6000, a link (0120000) 0x2000 and a regular file 0. A submodule is therefore
    // treated like a file and not entered.
    const bool folder = (lib::git().tree_entry_filemode_raw(e) & 0x7000) == 0x4000;
    // Git orders a folder as if its name ended in "/", which puts "a.md" before folder "a". The
    // map restores plain byte order, which the merge in diff_trees relies on.
    entries->insert_or_assign(util::utf8::lossy(lib::git().tree_entry_name(e)),
                              TreeItem{history::lib::to_id(*lib::git().tree_entry_id(e)), folder});
  }
  return entries;
}

// The depth of the watched folder's own tree: "" gives 0, "docs/guide" gives 2.
std::size_t component_count(std::string_view prefix) {
  return prefix.empty()
             ? 0
             : static_cast<std::size_t>(std::count(prefix.begin(), prefix.end(), '/')) + 1;
}

struct DiffContext {
  git_repository* repo;
  std::string_view prefix;
  std::size_t prefix_depth;
  const ScanRules& rules;
  std::vector<std::string>& changed;
  TreeCache& cache;
};

// True for the watched folder, what lies inside it and the folders leading to it. With prefix
// "docs/guide", "docs" and "docs/guide/a.md" pass but "docs/guidebook" does not, because a "/"
// must follow the shared part.
bool on_way(std::string_view child, std::string_view prefix) {
  if (prefix.empty() || child == prefix) return true;
  if (child.size() > prefix.size() && child.starts_with(prefix) && child[prefix.size()] == '/')
    return true;
  return prefix.size() > child.size() && prefix.starts_with(child) && prefix[child.size()] == '/';
}

// Appends the paths of files that differ between two trees, inside the watched folder and
// at most 8 folder levels below it.
void diff_trees(DiffContext& ctx, const std::optional<ObjectId>& old_tree,
                const std::optional<ObjectId>& new_tree, const std::string& path,
                std::size_t depth) {
  if (depth > ctx.prefix_depth + 8) return;
  // Equal ids mean equal contents, so an unchanged subtree is left without reading it.
  if (old_tree == new_tree) return;
  static const SharedEntries kNone = std::make_shared<TreeEntries>();
  SharedEntries new_entries = kNone;
  if (new_tree) {
    const auto hit = ctx.cache.newer.find(*new_tree);
    new_entries = hit != ctx.cache.newer.end() ? hit->second : read_entries(ctx.repo, *new_tree);
  }
  SharedEntries old_entries = kNone;
  if (old_tree) {
    auto& slot = ctx.cache.older[*old_tree];
    if (!slot) slot = read_entries(ctx.repo, *old_tree);
    old_entries = slot;
  }
  auto o = old_entries->begin();
  auto n = new_entries->begin();
  while (o != old_entries->end() || n != new_entries->end()) {
    const TreeItem* old_item = nullptr;
    const TreeItem* new_item = nullptr;
    std::string_view name;
    // Merge step over two sorted maps: the smaller name exists on one side only, equal names are
    // taken from both. The iterators advance here, so the continues below cannot stall the loop.
    // The name views a map key that the shared pointers keep alive.
    if (n == new_entries->end() || (o != old_entries->end() && o->first < n->first)) {
      name = o->first;
      old_item = &(o++)->second;
    } else if (o == old_entries->end() || n->first < o->first) {
      name = n->first;
      new_item = &(n++)->second;
    } else {
      name = o->first;
      old_item = &(o++)->second;
      new_item = &(n++)->second;
    }
    std::string child = path.empty() ? std::string(name) : path + "/" + std::string(name);
    if (!on_way(child, ctx.prefix)) continue;
    // Modes are not compared beyond file or folder, so a change of the executable bit alone is no
    // change.
    if (old_item && new_item && old_item->id == new_item->id &&
        old_item->is_folder == new_item->is_folder)
      continue;
    const bool old_folder = old_item && old_item->is_folder;
    const bool new_folder = new_item && new_item->is_folder;
    if (old_folder || new_folder) {
      // Folders on the way down to the watched one are entered whatever their names.
      if (!(depth >= ctx.prefix_depth && ctx.rules.skip_dir && ctx.rules.skip_dir(name))) {
        diff_trees(ctx, old_folder ? std::optional(old_item->id) : std::nullopt,
                   new_folder ? std::optional(new_item->id) : std::nullopt, child, depth + 1);
      }
    }
    // Not an else: when file "a" becomes folder "a", the folder's files are collected above and
    // "a" itself is added here. The child path is moved last because the recursion still needs it.
    if ((old_item && !old_item->is_folder) || (new_item && !new_item->is_folder))
      ctx.changed.push_back(std::move(child));
  }
}

struct Tally {
  std::uint32_t commits = 0;
  std::vector<std::string> authors;
  std::int64_t newest = 0;
};

// Returns at least one part, since an empty path gives one empty part. "a//b" gives an empty part
// in the middle.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (true) {
    const auto slash = path.find('/', pos);
    parts.push_back(
        path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos));
    if (slash == std::string_view::npos) return parts;
    pos = slash + 1;
  }
}

// Carries the object id next to the public record, for pairing renames by content.
struct Listed {
  ChangedDocument document;
  std::optional<ObjectId> id;
};

// Pairs an added document with a removed one of the same object id, so a file moved and edited
// stays as one added and one removed. Each removed document is used once: two added copies of one
// removed file give one rename and one addition. Commits and authors stay those of the new path.
std::vector<Listed> pair_renames(std::vector<Listed> listed) {
  std::vector<Listed> removed;
  std::vector<Listed> others;
  for (auto& l : listed)
    (l.document.status == ChangeStatus::Removed ? removed : others).push_back(std::move(l));
  for (auto& l : others) {
    if (l.document.status != ChangeStatus::Added || !l.id || removed.empty()) continue;
    const auto match =
        std::find_if(removed.begin(), removed.end(), [&](const Listed& r) { return r.id == l.id; });
    if (match == removed.end()) continue;
    l.document.status = ChangeStatus::Renamed;
    l.document.previous_path = match->document.path;
    l.document.newest = std::max(l.document.newest, match->document.newest);
    removed.erase(match);
  }
  for (auto& r : removed) others.push_back(std::move(r));
  return others;
}

}  // namespace

Answer<FolderChanges> changed_since(const fs::path& folder, std::string_view since,
                                    std::int64_t since_time, std::uint32_t limit,
                                    const ScanRules& rules) {
  const auto opened = detail::open_folder(folder);
  if (!opened) return std::unexpected(opened.error());
  git_repository* repo = opened->get();
  const auto head_id = detail::head(repo);
  if (!head_id) return std::unexpected(head_id.error());
  const history::lib::Odb odb = history::lib::odb_of(repo);
  auto head = detail::read(odb.get(), *head_id);
  if (!head) return std::unexpected(QueryError::GitFailed);

  // The chain from HEAD down to the baseline.
  std::vector<detail::CommitAt> chain;
  chain.push_back(std::move(*head));
  const auto known = history::lib::parse_full_id(since);
  bool exact = known && chain.front().id == *known;
  // Without an exact match the chain grows until no further parent is given or it holds kWalkLimit
  // commits, HEAD included.
  while (!exact && chain.size() < static_cast<std::size_t>(history::kWalkLimit)) {
    auto parent = detail::first_parent(odb.get(), chain.back());
    if (!parent) break;
    chain.push_back(std::move(*parent));
    exact = known && chain.back().id == *known;
  }
  if (!exact) {
    // Takes the first match going down from HEAD; commits without a readable time cannot serve as
    // baseline.
    const auto at_time = std::find_if(chain.begin(), chain.end(), [&](const detail::CommitAt& c) {
      return c.header.committer_time && *c.header.committer_time <= since_time;
    });
    if (at_time == chain.end()) return std::unexpected(QueryError::NotFound);
    // Later steps take chain.back() as the baseline, so it must stay last. If HEAD itself matches,
    // one commit remains, no pair is compared and the document list is empty.
    chain.erase(at_time + 1, chain.end());
  }

  const std::string& prefix = opened->relative;
  std::map<std::string, Tally> tally;
  TreeCache cache;
  std::vector<std::string> changed;
  DiffContext ctx{repo, prefix, component_count(prefix), rules, changed, cache};
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    const auto& newer = chain[i];
    const auto& older = chain[i + 1];
    changed.clear();
    diff_trees(ctx, older.header.tree, newer.header.tree, "", 0);
    // Comes before the early continue, so the older trees are handed on even when this pair
    // changed nothing in the folder.
    cache.rotate();
    if (changed.empty()) continue;
    const FileCommit fc = detail::file_commit(newer);
    for (const std::string& path : changed) {
      std::string_view inside = path;
      if (!prefix.empty()) {
        // The diff also reports a file that sits at the prefix itself or on the way to it; such a
        // path is not inside the folder.
        if (!(inside.size() > prefix.size() && inside.starts_with(prefix) &&
              inside[prefix.size()] == '/'))
          continue;
        inside.remove_prefix(prefix.size() + 1);
      }
      const auto parts = split(inside);
      // Nine parts are eight folder levels and a file name, the same depth diff_trees reaches.
      if (parts.empty() || parts.size() > 9) continue;
      bool skipped = false;
      for (std::size_t k = 0; k + 1 < parts.size() && !skipped; ++k)
        skipped = !parts[k].empty() && rules.skip_dir && rules.skip_dir(parts[k]);
      // Without an is_document rule nothing is listed, whereas without a skip_dir rule no folder
      // is passed over.
      if (skipped || !rules.is_document || !rules.is_document(parts.back())) continue;
      auto [it, created] = tally.try_emplace(path);
      // The walk starts at HEAD, so the first commit seen for a path is the nearest to HEAD, and
      // its time is kept.
      if (created) it->second.newest = fc.time;
      Tally& t = it->second;
      if (t.commits < UINT32_MAX) ++t.commits;
      if (t.authors.size() < 3 &&
          std::find(t.authors.begin(), t.authors.end(), fc.author) == t.authors.end())
        t.authors.push_back(fc.author);
    }
  }

  const detail::CommitAt& baseline = chain.back();
  const detail::CommitAt& tip = chain.front();
  std::vector<Listed> listed;
  for (auto& [path, t] : tally) {
    history::lib::PathLookup lookup(path);
    const auto before = detail::entry_at(repo, lookup, baseline);
    // A document edited in three commits and still different at the ends is one Modified entry
    // with a count of 3.
    const auto after = detail::entry_at(repo, lookup, tip);
    ChangeStatus status;
    if (before && after) {
      if (*before == *after) continue;  // changed and changed back
      status = ChangeStatus::Modified;
    } else if (before) {
      status = ChangeStatus::Removed;
    } else if (after) {
      status = ChangeStatus::Added;
    } else {
      continue;  // added and removed again
    }
    Listed l;
    l.document.path = prefix.empty() ? path : path.substr(prefix.size() + 1);
    l.document.status = status;
    l.document.commits = t.commits;
    l.document.authors = std::move(t.authors);
    l.document.newest = t.newest;
    l.id = before ? before : after;
    listed.push_back(std::move(l));
  }
  // Pairing precedes sorting and cutting, because it joins two entries into one and may raise the
  // newest time.
  listed = pair_renames(std::move(listed));
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    if (a.document.newest != b.document.newest) return a.document.newest > b.document.newest;
    return a.document.path < b.document.path;
  });

  FolderChanges out;
  out.baseline = history::to_hex(baseline.id);
  out.since_exact = exact;
  // With 12 documents and a limit of 10, more is 2 and ten stay; at exactly 10, more is 0.
  if (listed.size() >= limit) {
    out.more = static_cast<std::uint32_t>(std::min<std::size_t>(listed.size() - limit, UINT32_MAX));
    listed.resize(limit);
  }
  for (auto& l : listed) out.documents.push_back(std::move(l.document));
  return out;
}

}  // namespace quarnel::history
