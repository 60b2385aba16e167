/*
 * Sends a built report to the report service in two requests, or saves it as a file for mailing.
 * upload() POSTs the id and size, reads a ticket from the answer, has its address checked and then
 * PUTs the zip there; a failure at one step returns before the next begins. Each failure carries a
 * kind, which callers can branch on, and a sentence to show. write_bundle() is independent of that
 * path and needs no earlier call.
 */
#include "quarnel/app/report_uploader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "quarnel/app/capped_download.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/support.hpp"

namespace quarnel::app::support {

namespace {

UploadError failure(UploadErrorKind kind, std::string message) {
  return UploadError{kind, std::move(message)};
}

std::string status_text(long status) {
  return "The report service gave an unexpected answer (status " + std::to_string(status) + ").";
}

net::HttpSession session_of(const UploadSettings& settings) {
  net::HttpSession session;
  session.request_timeout = settings.timeout;
  session.resource_timeout = settings.whole;
  // With no redirects, a request stays at the address it was given. If they were followed, the
  // check on the ticket's address would not tell where the bundle ends up.
  session.max_redirects = 0;
  session.ca_file = settings.ca_file;
  return session;
}

UploadError transport(const net::NetError& e) {
  // An answer over the cap means the service was reached, so it counts as a bad response and not
  // as a transport failure.
  if (e.kind == net::NetErrorKind::too_large)
    return failure(UploadErrorKind::bad_response, "The report service's answer is too long.");
  return failure(UploadErrorKind::transport, "The report could not be sent: " + e.message);
}

// Accepts 1 to 200 ASCII letters, digits, hyphens, underscores and dots. With no slash and no
// leading dot, a name such as ../x or .. cannot lead out of the folder it is joined to.
bool plain_file_name(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

// Gives compact JSON in which the size is a string, as in {"id":"R-1","size":"11"}. The replace
// handler matters for an id that is not valid UTF-8: dump would throw by default, and here the bad
// bytes become replacement characters.
std::string announcement(std::string_view id, std::uint64_t size) {
  return nlohmann::json{{"id", std::string(id)}, {"size", std::to_string(size)}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<UploadTicket, UploadError> parse_ticket(std::string_view body) {
  const auto bad = [] {
    return std::unexpected(
        failure(UploadErrorKind::bad_ticket, "The report service's answer could not be read."));
  };
  // The false turns off parse exceptions, so malformed text comes back as a discarded value and is
  // handled by the check below.
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return bad();
  const auto url = json.find("uploadURL");
  if (url == json.end() || !url->is_string()) return bad();
  UploadTicket ticket;
  ticket.upload_url = url->get<std::string>();
  // Anything a URL parser takes has a scheme: letters first, then a colon.
  const auto colon = ticket.upload_url.find(':');
  // This is a test of form only: "no address" fails for want of a colon, while an http address
  // passes here and is refused later by checked_upload_url. That keeps an unreadable ticket apart
  // from an insecure one.
  if (colon == std::string::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(ticket.upload_url.front())))
    return bad();
  // A missing or null id is accepted and leaves report_id as it was constructed; an id of another
  // type spoils the whole ticket.
  if (const auto id = json.find("reportID"); id != json.end() && !id->is_null()) {
    if (!id->is_string()) return bad();
    ticket.report_id = id->get<std::string>();
  }
  return ticket;
}

std::expected<std::string, UploadError> checked_upload_url(const UploadTicket& ticket) {
  if (!is_https_with_host(ticket.upload_url)) {
    runtime::log::reports.error(
        "The backend returned a non-HTTPS upload URL; nothing was uploaded");
    return std::unexpected(failure(UploadErrorKind::insecure_upload,
                                   "The report service gave no secure address to upload to."));
  }
  return ticket.upload_url;
}

std::expected<void, UploadError> upload(const core_api::BuiltReport& report,
                                        const std::string& endpoint,
                                        const UploadSettings& settings) {
  const net::HttpSession session = session_of(settings);

  net::HttpRequest announce;
  announce.url = endpoint;
  announce.post = true;
  announce.body = announcement(report.id, report.zip.size());
  announce.headers = {{"Content-Type", "application/json"}};
  auto answer = net::capped_download(announce, session, kMaxAnswerBytes);
  if (!answer) return std::unexpected(transport(answer.error()));
  // Only 200 is taken as an answer that holds a ticket; even 201 ends the upload here. The PUT
  // below accepts the whole range from 200 to 299.
  if (answer->response.status != 200)
    return std::unexpected(
        failure(UploadErrorKind::bad_response, status_text(answer->response.status)));
  auto ticket = parse_ticket(answer->body);
  if (!ticket) return std::unexpected(ticket.error());
  // This must come before the PUT is built, since nothing later looks at the scheme of the
  // address.
  auto url = checked_upload_url(*ticket);
  if (!url) return std::unexpected(url.error());

  net::HttpRequest put;
  put.url = *url;
  put.put = true;
  put.body = report.zip;
  put.headers = {{"Content-Type", "application/zip"}};
  auto stored = net::capped_download(put, session, kMaxAnswerBytes);
  if (!stored) return std::unexpected(transport(stored.error()));
  const long status = stored->response.status;
  if (status < 200 || status > 299)
    return std::unexpected(failure(UploadErrorKind::bad_response, status_text(status)));
  return {};
}

std::string report_subject(std::string_view id) {
  return "Quarnel Studio report " + std::string(id);
}

std::string report_body(std::string_view id) {
  return "Report " + std::string(id) + " is attached.";
}

std::filesystem::path bundle_folder() {
  // A variable that is set but empty is treated like an unset one; otherwise the folder would
  // become a relative path.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::filesystem::path base =
      runtime && *runtime ? std::filesystem::path(runtime) : std::filesystem::temp_directory_path();
  return base / "quarnel-reports";
}

std::expected<std::filesystem::path, UploadError> write_bundle(
    const core_api::BuiltReport& report, const std::filesystem::path& folder) {
  const auto refused = [](std::string why) {
    return std::unexpected(
        failure(UploadErrorKind::write, "The report could not be saved for mailing: " + why));
  };
  if (!plain_file_name(report.id)) return refused("its name is not a file name.");
  // mkdir makes just the last folder of the path, so its parent must exist. A folder left by an
  // earlier report is fine and goes on to the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return refused(errno_text(errno));
  // The folder is the reader's own: a link or someone else's folder in its place is refused.
  struct stat st {};
  // lstat describes a link itself where stat would describe its target, so a link fails the
  // directory test that follows.
  if (::lstat(folder.c_str(), &st) != 0) return refused(errno_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return refused("its folder belongs to someone else.");
  // Covers a folder that existed with other permissions, and a umask that took bits away from
  // mkdir's mode.
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
    return refused(errno_text(errno));

  const std::filesystem::path target = folder / (report.id + ".zip");
  // The temporary file is in the same folder as the target, so the rename stays within one file
  // system and swaps the finished bundle in at once. A half-written zip never carries the final
  // name.
  std::string temp = (folder / (report.id + ".zip.XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());  // made 0600
  if (fd < 0) return refused(errno_text(errno));
  std::string_view left = report.zip;
  while (!left.empty()) {
    // write may take fewer bytes than asked, so the loop goes on with the rest. An interrupted
    // call is repeated, and an empty zip skips the loop and leaves an empty file.
    const ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first because close and unlink may change errno.
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return refused(errno_text(error));
    }
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  // close can report a write error that came late, and then the rename is not tried. A successful
  // rename replaces an older bundle of the same id.
  if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return refused(errno_text(error));
  }
  return target;
}

}  // namespace quarnel::app::support
