#pragma once
// Where a document inside a local mirror of a remote repository comes from. The mirror
// has no repository of its own; the front end records the commit, ref and remote in the
// mirror's metadata file when it makes or refreshes the mirror:
//   M/qnstudio-remote.json   {"version": 1, "commit": "…", "ref": "main", …}
//   M/tree/…                 the mirrored files
// The answer is the record Git provenance gives, so callers ask the mirror first and Git
// after. The core reads these files and never writes them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/history/provenance.hpp"

namespace quarnel::remote {

inline constexpr std::string_view kMetadataName = "qnstudio-remote.json";
inline constexpr std::string_view kTreeName = "tree";
inline constexpr std::uint64_t kMetadataLimit = 256 * 1024;

// The keys of the metadata file the core reads; others are ignored.
struct Metadata {
  std::uint64_t version = 0;
  std::optional<std::string> project;
  std::optional<std::string> host;
  std::optional<std::string> ref;
  std::string commit;
  std::optional<std::string> committed;
};

// Nothing when the document is in no mirror, when every mirror around it is really a Git
// work tree or has its metadata committed, or when the metadata does not read. Of nested
// mirrors the outermost answers.
std::optional<history::Provenance> mirror_provenance(const std::filesystem::path& document);

// The same for a folder: the folder itself and its ancestors are tried.
std::optional<history::Provenance> folder_provenance(const std::filesystem::path& folder);

// The parts the answer is built from.

// The metadata text read strictly: one object, a key at most once, the types above, the
// required keys present. Nothing otherwise.
std::optional<Metadata> read_metadata(std::string_view text);
// The record for a mirror whose tree folder is `tree`; nothing for version 0 or a commit
// that is not 7 to 64 hexadecimal digits.
std::optional<history::Provenance> provenance_from(const Metadata& metadata,
                                                   const std::filesystem::path& tree);
// Without control characters and bidirectional marks, trimmed; nothing when empty.
std::optional<std::string> clean(std::string_view text);
// Host without user information, port or trailing "/"; project without surrounding "/"
// and ".git".
std::optional<std::string> clean_host(std::string_view text);
std::optional<std::string> clean_project(std::string_view text);
// An RFC 3339 time as seconds since 1970-01-01 00:00 UTC, within years 1970 to 9999.
std::optional<std::int64_t> commit_time(std::string_view text);
// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace quarnel::remote
