#pragma once
// ".qnv-sent.json", the manifest at a sent copy's root: where the copy came from, when it
// was sent and refreshed, and which files it holds. Other devices write into the folder a
// copy lives in, so a manifest read back is checked like any hostile file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/json/json.hpp"
#include "quarnel/sent/error.hpp"

namespace quarnel::sent {

inline constexpr std::string_view kManifestName = ".qnv-sent.json";
inline constexpr std::uint32_t kManifestVersion = 1;
inline constexpr std::uint64_t kManifestLimit = 256 * 1024;

// Keys a record does not know, kept with their values and written back in key order.
using ExtraKeys = std::map<std::string, json::Value, std::less<>>;

struct SentFile {
  std::string path;  // relative to the copy's root, "/"-separated
  std::string hash;  // fingerprint of the content as last copied
  bool document = false;
  ExtraKeys extra;
};

struct SentManifest {
  std::uint32_t version = kManifestVersion;
  std::string origin_path;
  std::string origin_bookmark;  // the front end's, stored and compared, never read
  bool folder = false;
  std::string document;  // a document copy's file name at the root; empty for a folder
  std::uint64_t sent_at = 0;
  std::uint64_t refreshed_at = 0;
  std::vector<SentFile> files;
  ExtraKeys extra;

  // The manifest of the copy whose root is `copy`.
  static std::expected<SentManifest, SentError> read(const std::filesystem::path& copy);
  // The manifest in `bytes` (what `read` does after reading the file).
  static std::expected<SentManifest, SentError> parse(std::string_view bytes);
  // Replaces the copy's manifest atomically; a link at its place is refused, and so is a
  // manifest too large for `read` to take back.
  std::expected<void, SentError> write(const std::filesystem::path& copy) const;
  // The text `write` writes: two-space indentation, no final line break.
  std::string to_json() const;
};

// The refusal of a manifest longer than kManifestLimit.
SentError manifest_too_large();

// Whether two file lists hold the same entries, kept keys included.
bool same_files(const std::vector<SentFile>& a, const std::vector<SentFile>& b);

// A non-empty "/"-separated relative path without a backslash, and without an empty, "."
// or ".." part.
bool valid_rel_path(std::string_view path);

// Stores a new origin bookmark; writes nothing when the stored one is the same.
std::expected<void, SentError> update_sent_bookmark(const std::filesystem::path& copy,
                                                    std::string_view bookmark);

}  // namespace quarnel::sent
