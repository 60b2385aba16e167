#pragma once
// Delivers a built problem report: announced to the report service by a JSON POST, whose
// answer names where the bundle goes, then put there; or, without a usable service, written
// for the reader to mail. Nothing here keeps state between calls.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/core_reports.hpp"

namespace quarnel::app::support {

// The service's answer to an announcement.
struct UploadTicket {
  std::string upload_url;
  std::optional<std::string> report_id;  // accepted, not used: the bundle's own id is shown
};

enum class UploadErrorKind {
  transport,        // no answer: time-out, no connection, a failed handshake
  bad_response,     // an answer of the wrong status
  bad_ticket,       // an announcement's answer that is no ticket
  insecure_upload,  // the ticket's address is not HTTPS: the report goes by e-mail instead
  write,            // the bundle could not be written for mailing
};

struct UploadError {
  UploadErrorKind kind = UploadErrorKind::transport;
  std::string message;  // shown to the reader as it is
};

// Longest answer to either request that is read.
inline constexpr std::uint64_t kMaxAnswerBytes = 64 * 1024;

struct UploadSettings {
  // No progress for this long ends a request.
  std::chrono::milliseconds timeout{60'000};
  // The whole of one request, however slowly it moves.
  std::chrono::milliseconds whole{30 * 60'000};
  // A certificate authority bundle that replaces the system's (tests make their own).
  std::optional<std::string> ca_file;
};

// The JSON body of an announcement: the report's id and the bundle's length as a string.
std::string announcement(std::string_view id, std::uint64_t size);
// An announcement's answer read as a ticket: "uploadURL" a string, "reportID" absent, null
// or a string, other members ignored.
std::expected<UploadTicket, UploadError> parse_ticket(std::string_view body);
// The ticket's address when it is HTTPS with a host; otherwise one error line in the
// reports log and insecure_upload.
std::expected<std::string, UploadError> checked_upload_url(const UploadTicket& ticket);

// The announcement, then the bundle's upload; one attempt each, one after the other.
// Blocking: run it off the main executor.
std::expected<void, UploadError> upload(const core_api::BuiltReport& report,
                                        const std::string& endpoint,
                                        const UploadSettings& settings = {});

// Mailing a report: its subject, its body and the file that carries the bundle.
std::string report_subject(std::string_view id);
std::string report_body(std::string_view id);
// The folder mailed bundles are written to: "quarnel-reports" in the runtime folder,
// else in the temporary folder, readable by its owner only.
std::filesystem::path bundle_folder();
// Writes the bundle as `id`.zip into `folder` (made 0700), replacing a file of that name at
// once; the file is 0600. The id must be a plain file name.
std::expected<std::filesystem::path, UploadError> write_bundle(const core_api::BuiltReport& report,
                                                               const std::filesystem::path& folder);

}  // namespace quarnel::app::support
