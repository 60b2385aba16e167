#pragma once
// The windows of the last run, kept so that the next launch brings them back: each document
// and folder window with its kind, its documents or coded folder targets in tab order, its
// size and whether it was maximised, the most recent window first. The file lives in the
// app's state folder and is replaced whole, so a crash keeps the last state written. A file
// that cannot be read as such a list (damaged, too large, not a regular file) is set aside
// beside it, never read again and never lost; the next state written starts afresh.
// Blocking file calls; the caller picks the thread.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::shell::restoration {

inline constexpr std::string_view kFileName = "windows.json";
inline constexpr std::string_view kSetAsideName = "windows.json.unreadable";
// Larger files are set aside unread; more windows or tabs than these are dropped.
inline constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxWindows = 100;
inline constexpr std::size_t kMaxTabs = 100;

struct SavedWindow {
  enum class Kind { document, folder };
  Kind kind = Kind::document;
  // A document window's files, or a folder window's coded targets (JSON objects as text), in
  // tab order.
  std::vector<std::string> tabs;
  std::size_t selected = 0;
  int width = 0;
  int height = 0;
  bool maximised = false;
  friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};

// The app's state folder's "windows.json".
std::filesystem::path default_file();

std::string encode(std::span<const SavedWindow> windows);

struct Decoded {
  std::vector<SavedWindow> windows;
  // Entries that were not windows, and windows or tabs beyond the limits.
  std::size_t dropped = 0;
};
// Fails only when the text is not a state at all; entries that are not windows are dropped.
std::expected<Decoded, std::string> decode(std::string_view text);

struct Loaded {
  std::vector<SavedWindow> windows;
  std::size_t dropped = 0;
  // Why the file was set aside; empty when it was read or was not there.
  std::string set_aside;
};
// Reads the file; one that is not a state is renamed to "windows.json.unreadable" (replacing
// an earlier one). Never opens anything but a regular file, so a FIFO cannot block it.
Loaded load(const std::filesystem::path& file);

std::expected<void, std::string> save(const std::filesystem::path& file,
                                      std::span<const SavedWindow> windows);

// The windows whose files or folders are still there, as `exists` answers for a document
// (false) or a folder (true); a window left without tabs goes. Answers how many were skipped.
std::size_t keep_existing(std::vector<SavedWindow>& windows,
                          const std::function<bool(const std::string& path, bool folder)>& exists,
                          const std::function<std::string(const std::string& coded)>& folder_of);

}  // namespace quarnel::app::shell::restoration
