#pragma once
// Which copy holds a file, the stored copy of a link, and the copies last opened: answered
// from the copies' base folder on disk alone, so any thread may ask while the copies' own
// work is busy. Every failure reads as no copy.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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

  explicit MirrorFinder(files::Url base)
      : base_(files::Url::directory(base.path())), read_(std::make_shared<Read>()) {}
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
  // The metadata files last decoded, by folder, with the identity of the file they came
  // from: a file rewritten in place or replaced by a rename is read again.
  struct Identity {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modified_ns = 0, changed_ns = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  struct Kept {
    Identity identity;
    std::int64_t read_ns = 0;  // when it was read, on the clock file times are taken from
    MirrorMetadata metadata;
  };
  struct Read {
    std::mutex mutex;
    std::map<std::string, Kept> metadata;
  };
  static constexpr std::size_t kKeptReads = 64;
  static constexpr std::int64_t kTimeTickNs = 50'000'000;

  files::Url base_;
  std::shared_ptr<Read> read_;  // shared by copies of the finder
};

}  // namespace quarnel::app::mirrors
