#pragma once
// What the developer world is made from: its root folder and main file, the document's
// inputs, a fixed date, and a local folder of packages. Nothing is ever downloaded.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/foundations/value.hpp"
#include "morvane/library/library.hpp"

namespace morvane::devworld {

struct DevWorldOptions {
  std::filesystem::path root;
  std::string main;  // a path inside the root
  library::Dict inputs;
  // None: the document has no date.
  std::optional<library::Datetime> today;
  // Packages as <folder>/<namespace>/<name>/<version>/; none: every package is missing.
  std::optional<std::filesystem::path> packages;
  // Folders whose font files (.ttf, .otf, .ttc, .otc, searched below them) make the
  // font book; none: the world has no fonts.
  std::vector<std::filesystem::path> fonts;
  // The optional parts of the library the document sees.
  library::Features features;
};

// The font files below a folder, sorted by path so the book's order is fixed.
std::vector<std::filesystem::path> font_files(const std::filesystem::path& dir);

// "key=value" joins `inputs` as a string; a later value of the same key replaces the
// earlier one where it stands.
std::expected<void, std::string> add_input(library::Dict& inputs, std::string_view key_value);

// "YYYY-MM-DD", a date of the proleptic Gregorian calendar.
std::expected<library::Datetime, std::string> parse_today(std::string_view text);
// Seconds since 1970 as SOURCE_DATE_EPOCH writes them: an optional sign and decimal
// digits, nothing else; none for anything else or a number out of range.
std::optional<std::int64_t> parse_epoch(std::string_view text);
// The UTC date and time of a moment; none for a year no date holds.
std::optional<library::Datetime> datetime_from_epoch(std::int64_t seconds);

// The date given on the command line, else the one of SOURCE_DATE_EPOCH (`epoch_env`,
// null when unset), else none.
std::expected<std::optional<library::Datetime>, std::string> fixed_today(
    std::optional<std::string_view> today, const char* epoch_env);

}  // namespace morvane::devworld
