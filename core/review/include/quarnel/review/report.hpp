#pragma once
// The problem report a user sends: the files it holds, packed with a manifest into one
// ZIP archive in memory, with the user's home folder hidden in the texts it sends.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::review::report {

struct ReportInput {
  std::string kind;
  std::string message;
  std::optional<std::string> details;
  std::map<std::string, std::string> versions;
  std::optional<std::string> note;
  std::optional<std::pair<std::string, std::string>> document;  // name, text
  bool anonymize = false;
  std::optional<std::map<std::string, std::string>> settings;
  std::vector<std::pair<std::string, std::string>> attachments;  // name, bytes
  std::int64_t created = 0;
};

struct ReportFile {
  std::string name;  // the entry's path in the archive
  std::string bytes;
};

struct FileInfo {
  std::string name;
  std::uint64_t bytes = 0;
};

struct BuiltReport {
  std::string id;  // "QNV-" and 12 upper-case hexadecimal digits
  std::string zip;
  std::vector<FileInfo> files;  // in archive order, the manifest left out
};

// A file name that cannot leave "attachments/": the last path part, with every character
// but letters, digits, "-", "." and "_" made "_"; "file" when only dots are left.
std::string safe_name(std::string_view name);

std::vector<ReportFile> files(const ReportInput& input);

// Why a report could not be built.
struct ReportError {
  enum class Kind : std::uint8_t { Manifest, Archive };
  Kind kind = Kind::Archive;
  std::string message;  // the archive library's text, shown as it is
};

std::expected<BuiltReport, ReportError> bundle(const ReportInput& input);
// The text with the home folder, and paths under /home/ and /Users/, shown as "~".
std::string hide_home(std::string_view text);
// The same with the home folder given (nothing: only the generic forms).
std::string hide_home_with(std::string_view text, const std::optional<std::string>& home);
std::string message_as_sent(std::string_view message);

}  // namespace quarnel::review::report
