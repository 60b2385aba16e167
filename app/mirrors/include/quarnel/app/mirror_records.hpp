#pragma once
// A remote copy and its two files. A copy lives in its own folder (named by its id) below
// the copies' base folder: "tree" holds the mirrored files at their repository paths,
// "qnstudio-remote.json" the metadata and "qnstudio-blobs.json" the blob map. The core's
// provenance reader reads the metadata too, so its keys, value forms and dates are a
// contract: dates are UTC with whole seconds and "Z", keys sorted, nothing written as null.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/forge_records.hpp"
#include "quarnel/app/request_info.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::mirrors {

using Instant = forge::Instant;
using forge::ForgeChangedFile;
using forge::RequestInfo;

// What changed between the copy the reader last saw and the one on disk.
struct CopyWhatsNew {
  std::string base;
  Instant base_fetched{};
  std::string head;
  std::vector<ForgeChangedFile> files;
  std::int64_t commits = 0;
  std::vector<std::string> authors;
  bool capped = false;
  friend bool operator==(const CopyWhatsNew&, const CopyWhatsNew&) = default;
};

struct RemoteMirror {
  std::string id;
  files::Url root = files::Url::directory("/");
  core_api::RemoteLinkRecord link;
  std::string ref;
  std::string commit;
  std::string path;  // inside the repository, "" for its root
  std::optional<Instant> committed;
  Instant fetched{};
  bool pinned = false;
  bool capped = false;  // a limit stopped the download
  std::int64_t file_count = 0;
  bool offline = false;  // made from the stored files because the forge was out of reach
  std::optional<RequestInfo> request;
  std::optional<CopyWhatsNew> whats_new;

  files::Url tree() const;
  // The tree for a copy of the repository's root, else the mirrored folder or file in it.
  files::Url open_url() const;
  bool is_file() const;  // a blob or raw link
  friend bool operator==(const RemoteMirror&, const RemoteMirror&) = default;
};

enum class RemoteMirrorError { unsafe_path, full, missing, read_only };
// The sentence the reader is shown.
std::string_view message(RemoteMirrorError error);

// The record as the programs print it, the folder to open last.
std::string describe(const RemoteMirror& mirror);

// "qnstudio-remote.json".
struct MirrorMetadata {
  std::int64_t version = 1;
  std::string forge;  // "github" or "gitlab"
  std::string host;
  std::string project;
  std::string ref;
  std::string commit;
  std::optional<Instant> committed;
  std::string path;
  std::string kind;  // "repo", "tree", "blob", "raw" or "request"
  std::vector<std::string> ref_and_path;
  Instant fetched{};
  Instant opened{};
  bool pinned = false;
  bool capped = false;
  std::int64_t files = 0;
  std::optional<RequestInfo> request;
  std::optional<CopyWhatsNew> whats_new;

  // GitLab only for exactly "gitlab"; the request's number when there is a request.
  core_api::RemoteLinkRecord link() const;
  // "repo", "blob", "raw" and "request" read back; anything else is a tree.
  static core_api::RemoteLinkKind kind_of(std::string_view text);
  static std::string_view kind_name(core_api::RemoteLinkKind kind);
  // The copy record of a folder holding this metadata.
  RemoteMirror mirror(const std::string& id, const files::Url& root, bool offline) const;
  friend bool operator==(const MirrorMetadata&, const MirrorMetadata&) = default;
};

// "qnstudio-blobs.json": each file of the tree by its repository path.
struct MirrorBlobs {
  struct File {
    std::string blob;  // Git's blob id
    std::int64_t bytes = 0;
    friend bool operator==(const File&, const File&) = default;
  };
  std::int64_t version = 1;
  std::map<std::string, File> files;

  std::int64_t bytes() const;
  friend bool operator==(const MirrorBlobs&, const MirrorBlobs&) = default;
};

// Both files' one writer and readers. Readers take at most `max_file_bytes` and refuse
// nesting deeper than `max_depth`, before any tree is built.
struct MirrorJson {
  static constexpr std::size_t max_file_bytes = std::size_t{32} << 20;
  static constexpr int max_depth = 16;
  enum class Problem { unreadable, not_utf8 };

  static std::expected<std::string, Problem> encode(const MirrorMetadata& metadata);
  static std::expected<std::string, Problem> encode(const MirrorBlobs& blobs);
  // None when the text does not decode, a required key is missing or of another type, a
  // date has another form, or the version is below 1.
  static std::optional<MirrorMetadata> decode_metadata(std::string_view text);
  static std::optional<MirrorBlobs> decode_blobs(std::string_view text);

  // 2025-03-14T09:26:53Z, and only that form read back.
  static std::string format_date(Instant when);
  static std::optional<Instant> parse_date(std::string_view text);
};

}  // namespace quarnel::app::mirrors
