#pragma once
// What a path handed to the application is, decided from the file system's answer alone:
// nothing is opened here, so a FIFO or a device can never block the main loop.

#include <string>
#include <string_view>

namespace quarnel::app::studio {

enum class OpenTargetKind {
  document,     // a regular file (through any links): opened in a document window
  folder,       // a directory: handed to the folder windows
  archive,      // a regular file named "….zip": unpacked and shown in a folder window
  unavailable,  // missing, unreadable, a link loop, or not a regular file
};

struct OpenTarget {
  OpenTargetKind kind = OpenTargetKind::unavailable;
  // The canonical path for documents and folders (the key of a window); else the path given.
  std::string path;
  // For unavailable targets: the reason, for the alert's detail text.
  std::string error;
};

OpenTarget classify_open_target(std::string_view path);

// The alert title for a target that cannot be opened: "Couldn't open NAME", with the
// last path component shown (as valid UTF-8, control characters made visible).
std::string couldnt_open_title(std::string_view path);
// The same with the name in quotes: "Couldn't open “NAME”".
std::string couldnt_open_quoted_title(std::string_view path);

// A file name fit for a label or a window title: invalid UTF-8 becomes U+FFFD and line
// breaks and other control characters become spaces.
std::string displayable_name(std::string_view name);

}  // namespace quarnel::app::studio
