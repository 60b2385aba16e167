// Finding the mirror around a document and applying the guards that keep a real Git work
// tree from being taken for one.

#include "quarnel/remote/mirror_provenance.hpp"

#include <algorithm>
#include <system_error>

#include "quarnel/history/git.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::remote {
namespace fs = std::filesystem;
namespace {

// Whether `inner` is `outer` or lies below it; both canonical.
bool is_within(const fs::path& inner, const fs::path& outer) {
  auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return o == outer.end();
}

std::optional<history::Provenance> from_tree(const fs::path& tree) {
  if (!tree.has_parent_path() || tree.parent_path() == tree) return std::nullopt;
  const fs::path mirror = tree.parent_path();
  // A repository whose work tree is the mirror folder or inside it makes this a checkout
  // that happens to have a "tree" folder; one further up merely holds the mirror.
  if (auto repo = history::open(tree); repo && is_within(repo->root, mirror)) return std::nullopt;
  const fs::path metadata_path = mirror / std::string(kMetadataName);
  // Committed metadata belongs to someone's repository, not to a mirror the app made.
  if (history::is_tracked(metadata_path)) return std::nullopt;
  auto text = util::fsutil::read_limited(metadata_path, kMetadataLimit);
  if (!text) return std::nullopt;
  auto metadata = read_metadata(*text);
  if (!metadata) return std::nullopt;
  return provenance_from(*metadata, tree);
}

// `folder` canonical. The outermost mirror wins, so the walk goes on to the root.
std::optional<history::Provenance> from_ancestors(const fs::path& folder) {
  std::optional<history::Provenance> found;
  fs::path at = folder;
  while (true) {
    if (at.filename() == kTreeName) {
      if (auto p = from_tree(at)) found = std::move(p);
    }
    if (!at.has_parent_path() || at.parent_path() == at) break;
    at = at.parent_path();
  }
  return found;
}

}  // namespace

std::optional<history::Provenance> mirror_provenance(const fs::path& document) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(document, ec);
  if (ec || !canonical.has_parent_path()) return std::nullopt;
  return from_ancestors(canonical.parent_path());
}

std::optional<history::Provenance> folder_provenance(const fs::path& folder) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  return from_ancestors(canonical);
}

}  // namespace quarnel::remote
