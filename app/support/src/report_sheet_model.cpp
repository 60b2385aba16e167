/*
 * Turns the reader's choices into a report request for the core, and supplies wording and
 * decisions for the sheet around it. The functions share no state and do not call each other.
 * make_request leaves out what the choices switch off, changes_files compares two sets of choices,
 * and route_after_upload picks the way on from an upload's result.
 */
#include "quarnel/app/report_sheet_model.hpp"

#include <cstdio>
#include <filesystem>

namespace quarnel::app::support {

core_api::ReportRequest make_request(const ReportInputs& inputs, const ReportChoices& choices,
                                     const Versions& versions, std::int64_t created) {
  core_api::ReportRequest r;
  r.kind = inputs.kind;
  r.message = inputs.message;
  r.details = inputs.details;
  // Should a key come twice, the later value replaces the earlier one.
  for (const auto& [key, value] : versions) r.versions[key] = value;
  // A note of spaces is still the reader's note.
  if (!choices.note.empty()) r.note = choices.note;
  if (choices.include_document && inputs.document_text) {
    if (inputs.document_path)
      r.document_name = std::filesystem::path(*inputs.document_path).filename().string();
    r.document_text = inputs.document_text;
  }
  r.anonymize = choices.anonymize;
  if (choices.include_screenshot && inputs.screenshot)
    r.attachments.push_back({std::string(kScreenshotName), *inputs.screenshot});
  r.created = created;
  return r;
}

std::string report_heading(std::string_view kind) {
  return kind == "user" ? "Report a Rendering Problem" : "Send a Report?";
}

std::string document_caption(bool anonymize) {
  return anonymize ? "Words are replaced (letters with x, digits with 0); Markdown structure, "
                     "code languages and diagram keywords stay, so the problem can still be "
                     "reproduced."
                   : "The document is sent exactly as it is.";
}

std::string byte_count(std::uint64_t bytes) {
  if (bytes == 0) return "Zero bytes";
  if (bytes == 1) return "1 byte";
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  static constexpr const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  // From 999.95 on, %.1f would print 1000.0, so the next unit takes over: 999949 bytes give 999.9
  // kB, 999950 give 1.0 MB. The bound on unit keeps the index inside the table.
  while (value >= 999.95 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

bool changes_files(const ReportChoices& before, const ReportChoices& after) {
  // The note counts only as empty or not, so typing on in a note that already has text is no
  // change.
  return before.include_document != after.include_document || before.anonymize != after.anonymize ||
         before.include_screenshot != after.include_screenshot ||
         before.note.empty() != after.note.empty();
}

SendRoute route_after_upload(const std::expected<void, UploadError>& uploaded) {
  if (uploaded) return SendRoute::upload;
  // Mail takes over only when the service offered an insecure address; other errors end as failed.
  return uploaded.error().kind == UploadErrorKind::insecure_upload ? SendRoute::mail
                                                                   : SendRoute::failed;
}

}  // namespace quarnel::app::support
