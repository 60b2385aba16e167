/*
 * Reduces each origin to one canonical folder string, its root, which links the two tables:
 * origins by id, watchers by root. An update replaces the first table whole and then fits the
 * second to the roots now in use. An event reaches the callback with its root, which ids_watching
 * turns back into ids by exact string comparison.
 */
#include "quarnel/app/origin_watches.hpp"

#include <set>

#include "quarnel/app/canonical_path.hpp"

namespace quarnel::app::sent {

namespace fs = std::filesystem;

namespace {

// "/a/b//" becomes "/a/b", while "/" stays as it is, so that spellings of one folder give one key.
std::string without_final_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

OriginWatchSet::OriginWatchSet(files::WatcherFactory make_watcher, Changed changed,
                               files::AccessGrants& grants)
    : make_watcher_(std::move(make_watcher)),
      changed_(std::move(changed)),
      grants_(grants),
      self_(std::make_shared<OriginWatchSet*>(this)) {}

OriginWatchSet::~OriginWatchSet() {
  // Goes first, so that a handler called while the watches are torn down finds its weak pointer
  // expired.
  self_.reset();
  remove_all();
}

void OriginWatchSet::update(const std::map<std::string, Origin>& origins) {
  std::map<std::string, Watched> fresh;
  for (const auto& [id, origin] : origins) {
    // A document /a/b.md gives /a, a folder copy of /a also gives /a, and the two share a watch.
    const fs::path folder = origin.folder ? origin.path : origin.path.parent_path();
    Watched w;
    w.access = std::make_shared<files::ScopedAccess>(
        origin.folder ? files::Url::directory(origin.path.string())
                      : files::Url::file(origin.path.string()),
        grants_);
    w.path = origin.path;
    w.root = without_final_slash(files::CanonicalPath::of(files::Url::directory(folder.string())));
    fresh.emplace(id, std::move(w));
  }
  // The new accesses are open already, so an origin that stays keeps access without a gap.
  origins_ = std::move(fresh);

  std::set<std::string> wanted;
  for (const auto& [id, w] : origins_) wanted.insert(w.root);
  // A watch still wanted is left running, not made again.
  for (auto it = watchers_.begin(); it != watchers_.end();)
    it = wanted.contains(it->first) ? std::next(it) : watchers_.erase(it);
  for (const auto& root : wanted) {
    if (watchers_.contains(root) || !make_watcher_) continue;
    std::weak_ptr<OriginWatchSet*> weak = self_;
    // The root is captured by value because the handler outlives this loop's set.
    auto watcher = make_watcher_(root, [weak, root](std::vector<std::string> paths) {
      auto self = weak.lock();
      if (!self || !*self || !(*self)->changed_) return;
      (*self)->changed_(root, std::move(paths));
    });
    if (watcher) watchers_.emplace(root, std::move(watcher));
  }
}

std::vector<std::string> OriginWatchSet::ids_watching(const std::string& root) const {
  std::vector<std::string> ids;
  for (const auto& [id, w] : origins_)
    if (w.root == root) ids.push_back(id);
  return ids;
}

std::optional<fs::path> OriginWatchSet::path_of(const std::string& id) const {
  auto it = origins_.find(id);
  if (it == origins_.end()) return std::nullopt;
  return it->second.path;
}

void OriginWatchSet::remove_all() {
  // Watches go first, so none outlasts the access to its origins.
  watchers_.clear();
  origins_.clear();
}

}  // namespace quarnel::app::sent
