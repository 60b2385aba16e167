#pragma once
// What the app knows of the sent copies of a Sent folder: the core's record of each copy,
// and whether its origin went missing. Blocking: never on the main executor.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_sent.hpp"

namespace quarnel::app::sent {

struct SentCopyInfo {
  core_api::SentCopy copy;
  bool origin_missing = false;  // set by the synchroniser

  const std::string& id() const { return copy.path; }
  std::filesystem::path folder() const { return copy.path; }
  // The document to open: the folder of a folder copy; for a document copy its file, or
  // the one file of the copy's folder whose name differs from it only in case.
  std::optional<std::filesystem::path> document_path() const;
  friend bool operator==(const SentCopyInfo&, const SentCopyInfo&) = default;
};

// Whether the manifests of copies are on this machine yet. Linux file systems hold no
// placeholders, so the system's provider answers local and requests nothing; the functions
// stand in for another source in tests.
struct ManifestDownloads {
  enum class State { local, not_downloaded, failed };
  std::function<State(const std::filesystem::path&)> status;
  std::function<std::expected<void, std::string>(const std::filesystem::path&)> start_downloading;

  static ManifestDownloads system();

  // The manifests of the Sent folder's copies whose download was asked for, by copy name.
  std::vector<std::filesystem::path> request_missing(const std::filesystem::path& sent) const;
};

// Past this many entries of a Sent folder the rest are not looked at.
inline constexpr std::size_t kMaxEntries = 10000;

std::vector<SentCopyInfo> list_copies(core_api::SentCore& core, const std::filesystem::path& sent);

struct CopyListing {
  std::vector<SentCopyInfo> copies;
  std::size_t downloading = 0;
  std::size_t needs_update = 0;  // copies a newer version made
};
CopyListing list_copies(core_api::SentCore& core, const std::filesystem::path& sent,
                        const ManifestDownloads& downloads);

// "Last refreshed " and how long ago `refreshed_at` lies before `now` (seconds since 1970),
// in words: "just now", "5 minutes ago", "yesterday", "in 2 hours" for a clock set back.
std::string last_refreshed_text(std::uint64_t refreshed_at, std::uint64_t now);

}  // namespace quarnel::app::sent
