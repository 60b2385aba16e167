/*
 * Keeps track of which previews show which file, and of the place to return to after one document
 * replaced another. Previews are held weakly, so the registry never keeps a closed window alive.
 * Within a file's list the most recently activated one stands last, which is the one lookups
 * prefer.
 */
#include "quarnel/app/document_registry.hpp"

namespace quarnel::app::model {

// Paths that reach the same file through symbolic links give one key, so the file is recognised
// under each of them.
std::string DocumentRegistry::key(const files::Url& file) {
  return file.resolving_symlinks().standardized().path();
}

// Drops dead entries along with the given controller, and files left with no entry. A null
// controller removes just the dead ones.
void DocumentRegistry::compact(const DocumentPreview* controller) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    auto& list = it->second;
    std::erase_if(list, [controller](const std::weak_ptr<DocumentPreview>& w) {
      auto c = w.lock();
      return !c || c.get() == controller;
    });
    it = list.empty() ? windows_.erase(it) : std::next(it);
  }
}

void DocumentRegistry::register_document(const files::Url& file,
                                         const std::shared_ptr<DocumentPreview>& controller) {
  if (!controller) return;
  // Removing it first keeps a controller in one place at most, even when its window now shows
  // another file.
  compact(controller.get());
  windows_[key(file)].push_back(controller);
}

void DocumentRegistry::unregister(const DocumentPreview& controller) { compact(&controller); }

void DocumentRegistry::activated(const DocumentPreview& controller) {
  for (auto& [path, list] : windows_) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      auto c = it->lock();
      if (c.get() != &controller) continue;
      std::weak_ptr<DocumentPreview> entry = *it;
      list.erase(it);
      list.push_back(std::move(entry));
      // The erase and push above may have invalidated the iterators, so the loop must not go on.
      return;
    }
  }
}

std::shared_ptr<DocumentPreview> DocumentRegistry::controller_for(const files::Url& file) const {
  auto it = windows_.find(key(file));
  if (it == windows_.end()) return nullptr;
  for (auto w = it->second.rbegin(); w != it->second.rend(); ++w)
    if (auto c = w->lock()) return c;
  return nullptr;
}

std::vector<std::shared_ptr<DocumentPreview>> DocumentRegistry::controllers() const {
  std::vector<std::shared_ptr<DocumentPreview>> out;
  for (const auto& [path, list] : windows_)
    for (const auto& w : list)
      if (auto c = w.lock()) out.push_back(std::move(c));
  return out;
}

void DocumentRegistry::remember_replaced(const files::Url& file,
                                         std::optional<files::DocumentPlace> way_back) {
  // The whole memory goes at once rather than the oldest entry: it only serves the way
  // back of recent replacements.
  if (replaced_.size() > kMaxReplaced - 1) replaced_.clear();
  // Without a way back, an older entry is erased, so that it cannot be mistaken for the latest
  // replacement.
  if (way_back)
    replaced_.insert_or_assign(key(file), std::move(*way_back));
  else
    replaced_.erase(key(file));
}

// Gives each entry out once: a second call for the same file returns nothing.
std::optional<files::DocumentPlace> DocumentRegistry::take_replaced(const files::Url& file) {
  auto it = replaced_.find(key(file));
  if (it == replaced_.end()) return std::nullopt;
  files::DocumentPlace place = std::move(it->second);
  replaced_.erase(it);
  return place;
}

}  // namespace quarnel::app::model
