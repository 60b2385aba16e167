#pragma once
// Which copy holds a file, the stored copy of a link, and the copies last opened: answered
// from the copies' base folder on disk alone, so any thread may ask while the copies' own
// work is busy. Every failure reads as no copy.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/mirror_records.hpp"
#include "quarnel/app/remote_mirror_trees.hpp"

namespace quarnel::app::mirrors {

class MirrorFinder final : public files::RemoteMirrorTrees {
 public:
  // "$XDG_DATA_HOME/quarnel-studio/Remote".
  static files::Url default_base();

  explicit MirrorFinder(files::Url base) : base_(files::Url::directory(base.path())) {}
  const files::Url& base() const { return base_; }

  // The id of the copy whose "tree" folder is, or holds, the URL.
  std::optional<std::string> id_containing(const files::Url& url) const;
  std::optional<RemoteMirror> mirror_containing(const files::Url& url) const;
  std::optional<files::Url> tree_containing(const files::Url& url) const override;
  bool is_in_mirror(const files::Url& url) const { return id_containing(url).has_value(); }
  // Marked offline: they are what is on disk.
  std::optional<RemoteMirror> existing(const core_api::RemoteLinkRecord& link) const;
  std::vector<RemoteMirror> recent(std::size_t limit) const;

  // A copy folder's metadata; none when missing, unreadable, over the size limit or below
  // version 1. The file is opened without following a link.
  std::optional<MirrorMetadata> metadata(const files::Url& folder) const;
  std::optional<MirrorBlobs> blobs(const files::Url& folder) const;

 private:
  files::Url base_;
};

}  // namespace quarnel::app::mirrors
