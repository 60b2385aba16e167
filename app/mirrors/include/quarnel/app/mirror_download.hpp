#pragma once
// Fetching a list of repository files into a copy's tree: six at a time, within the copy's
// file and byte limits, the blob map kept in step with what was written. Limits apply twice:
// to the listing's sizes before a byte is fetched, and to the real lengths before a file is
// written. A file the forge no longer has is reported; one that another file of the copy
// already occupies (by letter case or composition) is skipped.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quarnel/app/forge.hpp"
#include "quarnel/app/mirror_disk.hpp"
#include "quarnel/app/mirror_records.hpp"

namespace quarnel::app::mirrors {

struct MirrorLimits {
  std::int64_t files = 2000;
  std::int64_t bytes = 209'715'200;
};

struct MirrorDownload {
  static constexpr std::size_t batch_size = 6;
  static constexpr std::int64_t max_file_bytes = 10'485'760;

  // One client per download in flight: a client serves one request at a time.
  using MakeForge = std::function<std::shared_ptr<forge::Forge>()>;
  using Write = std::function<MirrorDisk::Result(
      const files::Url& tree, const std::vector<std::string>& components, std::string_view)>;

  MirrorLimits limits;
  Write write = MirrorDisk::write;

  struct Run {
    const std::vector<forge::TreeEntry>& entries;
    const std::string& commit;
    const files::Url& tree;
    MirrorBlobs& blobs;
    bool& capped;                          // set, never cleared, when a limit keeps a file out
    std::vector<std::string>& missing;     // paths the forge reports gone
    const std::set<std::string>& freeing;  // paths the caller removes or replaces meanwhile
  };
  // The paths written, in the order written. Any failure but a file that is gone or too
  // large ends the run: what earlier batches wrote stays, this batch's nothing.
  forge::ForgeResult<std::vector<std::string>> run(const Run& run, const MakeForge& forges) const;
};

}  // namespace quarnel::app::mirrors
