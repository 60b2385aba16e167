#pragma once
// The core's records for problem reports: what a report is made from, the files it would
// hold and the bundle it is sent as.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::app::core_api {

struct ReportAttachment {
  std::string name;
  std::string bytes;
  friend bool operator==(const ReportAttachment&, const ReportAttachment&) = default;
};

struct ReportRequest {
  std::string kind;  // "user", "export-failed", ...
  std::string message;
  std::optional<std::string> details;
  std::map<std::string, std::string> versions;
  std::optional<std::string> note;
  std::optional<std::string> document_name;
  std::optional<std::string> document_text;
  bool anonymize = false;
  std::optional<std::map<std::string, std::string>> settings;
  std::vector<ReportAttachment> attachments;
  std::int64_t created = 0;  // seconds since 1970, UTC
  friend bool operator==(const ReportRequest&, const ReportRequest&) = default;
};

struct ReportFileInfo {
  std::string name;
  std::uint64_t bytes = 0;
  friend bool operator==(const ReportFileInfo&, const ReportFileInfo&) = default;
};

struct BuiltReport {
  std::string id;
  std::string zip;
  std::vector<ReportFileInfo> files;
  friend bool operator==(const BuiltReport&, const BuiltReport&) = default;
};

}  // namespace quarnel::app::core_api
