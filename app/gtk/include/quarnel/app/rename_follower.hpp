#pragma once
// Finds where a document went when it was renamed within its folder: the entry of the same
// folder with the same device and inode, once nothing is left under the old name.

#include <cstdint>
#include <optional>
#include <string>

namespace quarnel::app::gtk {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

  // Through links, as the document is read; nothing when the path cannot be inspected.
  static std::optional<FileIdentity> of(const std::string& path);
};

// The new path of the file that lived at `old_path`, or nothing while the old name still
// exists, when no other entry of the folder is that file, or when the folder cannot be read.
// Reads the folder: call it off the main loop.
std::optional<std::string> renamed_within_folder(const std::string& old_path,
                                                 const FileIdentity& identity);

}  // namespace quarnel::app::gtk
