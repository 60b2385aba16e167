#pragma once
// Which link targets point at local files, and the file and anchor they name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::structure::references {

enum class ReferenceKind : std::uint8_t { Image, Link, Data };

struct Reference {
  ReferenceKind kind = ReferenceKind::Link;
  std::string target;  // as written in the document
  std::uint64_t line = 0;
  friend bool operator==(const Reference&, const Reference&) = default;
};

struct LocalTarget {
  std::filesystem::path path;
  std::optional<std::string> anchor;  // percent-decoded, never empty
  friend bool operator==(const LocalTarget&, const LocalTarget&) = default;
};

std::optional<std::string_view> scheme(std::string_view target);
bool is_local(std::string_view target);
// Lexical only: never looks at the disk.
std::optional<LocalTarget> resolve_target(const std::filesystem::path& document,
                                          std::string_view target);

}  // namespace quarnel::structure::references
