#pragma once
// What the problem-report sheet shows and sends, apart from its window: the reader's choices,
// the request they make, the texts that follow from them and the way a finished send ends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/core_reports.hpp"
#include "quarnel/app/report_uploader.hpp"
#include "quarnel/app/support.hpp"

namespace quarnel::app::support {

// Fixed for the life of one sheet.
struct ReportInputs {
  std::string kind;  // "user" from the Help menu; "export-failed", ...
  std::string message;
  std::optional<std::string> details;
  std::optional<std::string> document_path;
  std::optional<std::string> document_text;
  std::optional<std::string> screenshot;  // PNG
};

// The reader's choices; every sheet starts from these.
struct ReportChoices {
  bool include_document = true;
  bool anonymize = true;
  bool include_screenshot = false;
  std::string note;
};

inline constexpr std::string_view kScreenshotName = "window.png";

// The request the choices make now (`created`: seconds since 1970).
core_api::ReportRequest make_request(const ReportInputs& inputs, const ReportChoices& choices,
                                     const Versions& versions, std::int64_t created);

// "Report a Rendering Problem" for the reader's own report, else "Send a Report?".
std::string report_heading(std::string_view kind);
// The caption under the document switches: what happens to the document's words.
std::string document_caption(bool anonymize);
// A file's size for the list: "Zero bytes", "1 byte", "512 bytes", "1.5 kB", "2.3 MB".
std::string byte_count(std::uint64_t bytes);
// Whether a change of the choices changes the files: the note counts only as empty or not.
bool changes_files(const ReportChoices& before, const ReportChoices& after);

// How a send ends.
enum class SendRoute {
  upload,  // to the report service
  mail,    // no service, or one without a secure upload address
  failed,  // the message is shown under the form
};
// After the service's attempt: a ticket without a secure address sends the report by mail.
SendRoute route_after_upload(const std::expected<void, UploadError>& uploaded);

}  // namespace quarnel::app::support
