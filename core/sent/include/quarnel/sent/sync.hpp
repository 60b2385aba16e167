#pragma once
// Copying planned files into a sent copy: unchanged files are recognised and left alone,
// every file gets its fingerprint, and each document's notes are carried across.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/sent/error.hpp"
#include "quarnel/sent/manifest.hpp"
#include "quarnel/sent/plan.hpp"

namespace quarnel::sent {

// FNV-1a 64 of the bytes, 16 lower-case hexadecimal digits.
std::string fingerprint(std::string_view bytes);

struct Synced {
  std::vector<SentFile> files;  // the new manifest list, in plan order
  std::vector<std::string> updated;
  std::vector<std::string> notes_merged;
  std::vector<std::string> note_errors;
};

enum class Notes : bool { CopyOnce, Merge };

// A folder send passes over a document whose notes fail and lists the failure; a
// one-document send fails instead.
std::expected<Synced, SentError> sync_files(const std::filesystem::path& copy_root,
                                            const std::filesystem::path& sent_root, bool folder,
                                            const std::vector<Planned>& planned,
                                            const std::vector<SentFile>& previous, Notes notes);

}  // namespace quarnel::sent
