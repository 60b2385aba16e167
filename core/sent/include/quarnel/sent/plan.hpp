#pragma once
// What a sent copy holds: the documents sent, and the local images and data files they
// reference inside the sent folder, each with its place in the copy.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/sent/error.hpp"

namespace quarnel::sent {

inline constexpr std::uint64_t kMaxFiles = 10000;
inline constexpr std::uint64_t kMaxBytes = 1024ull * 1024 * 1024;
inline constexpr std::uint64_t kDocumentLimit = 20 * 1024 * 1024;
inline constexpr std::uint64_t kReferencedLimit = 10 * 1024 * 1024;

struct Source {
  std::filesystem::path path;  // canonical
  std::filesystem::path root;  // the folder the copy mirrors
  bool folder = false;

  static std::expected<Source, SentError> of(const std::filesystem::path& path);
};

struct Planned {
  std::string rel;               // place in the copy; a valid relative path without private names
  std::filesystem::path source;  // canonical
  bool document = false;

  friend bool operator==(const Planned&, const Planned&) = default;
};

// By `rel`'s bytes, then `source` component by component, then documents last.
bool plan_less(const Planned& a, const Planned& b);

// The documents first, sorted, then the files they reference, by place.
std::expected<std::vector<Planned>, SentError> plan(const Source& source);

// `file` relative to `root`, "/"-joined; nothing outside the root, for the root itself,
// for names that are not UTF-8 or not a safe relative path, and for private names.
std::optional<std::string> rel_inside(const std::filesystem::path& root,
                                      const std::filesystem::path& file);

// ".git" or ".qnv-sent.json", ASCII letters compared without case.
bool private_part(std::string_view name);

struct Resolved {
  std::string rel;
  std::filesystem::path source;  // canonical
  std::uint64_t size = 0;
};

// A local image or data reference of `document` (below `root`) that names a regular file
// inside the root of at most kReferencedLimit bytes.
std::optional<Resolved> resolve_reference(const std::filesystem::path& root,
                                          const std::filesystem::path& document,
                                          std::string_view target);

// The errors of the two limits of a send.
SentError too_many_files();
SentError too_many_bytes();

}  // namespace quarnel::sent
