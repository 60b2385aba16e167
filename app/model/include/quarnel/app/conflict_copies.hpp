#pragma once
// Conflicting copies of a file that a sync tool left beside it when two machines changed
// the file at once. Linux has no system store of file versions, so the copies the common
// sync tools name are the file's conflict versions:
//   Syncthing  <base>.sync-conflict-<YYYYMMDD>-<HHMMSS>-<device id><ext>
//   Nextcloud  <base> (conflicted copy <YYYY-MM-DD> <HHMMSS>)<ext>
//   Dropbox    <base> (<who>'s conflicted copy <YYYY-MM-DD>)<ext>
// where <base><ext> is the file's name and <ext> its last extension.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::model {

enum class SyncTool { syncthing, nextcloud, dropbox };

// Which tool's conflict copy of the file named `file_name` the name `candidate` is, if any.
// Names only: nothing on disk is consulted.
std::optional<SyncTool> conflict_copy_of(std::string_view file_name, std::string_view candidate);

struct ConflictCopy {
  std::string path;
  SyncTool tool = SyncTool::syncthing;
};

// More copies than this are left for a later write: each one is read in full.
inline constexpr std::size_t kMaxConflictCopies = 32;

// The conflict copies beside the file at `path`, oldest first (by modification time, then
// by name), at most kMaxConflictCopies. Links and other non-regular entries are listed too:
// whoever reads a copy must refuse them.
std::vector<ConflictCopy> list_conflict_copies(const std::string& path);

}  // namespace quarnel::app::model
