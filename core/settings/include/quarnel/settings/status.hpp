#pragma once
// What the status bar tells about a document: project version and its source, branch,
// uncommitted work, and a front-matter version that disagrees with the project's.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::settings {

struct DocumentStatus {
  std::optional<std::string> project_name;
  std::optional<std::string> project_version;
  std::optional<std::string> version_source;
  std::vector<std::string> sources;
  std::optional<std::string> branch;
  bool dirty = false;
  bool file_dirty = false;
  std::optional<std::string> front_matter_version;
  std::optional<std::string> drift;
  std::vector<std::string> warnings;
};

DocumentStatus document_status(std::string_view document, std::string_view markdown);

}  // namespace quarnel::settings
