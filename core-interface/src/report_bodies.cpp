// Problem reports, anonymised copies, and a document's checks with the notes made from
// them.

#include <filesystem>
#include <string>
#include <utility>

#include "convert.hpp"
#include "ffi_bodies.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/folder/check.hpp"
#include "quarnel/review/anonymize.hpp"
#include "quarnel/review/issues.hpp"
#include "quarnel/review/report.hpp"
#include "quarnel/review/store.hpp"

namespace quarnel::ffi::report {

namespace core = ::quarnel::review::report;

namespace {

// Builds problem reports and turns a document's check results into review notes. Both report_files
// and build_report send their request through the same conversion, so the list of files and the
// finished bundle start from the same input. On the checking side, check_document hands issues to
// the front end, and annotate_issues takes issues back, adds notes for them and saves them through
// the review store.
core::ReportInput report_input(ReportRequest request) {
  core::ReportInput in;
  in.kind = std::move(request.kind);
  in.message = std::move(request.message);
  in.details = std::move(request.details);
  in.versions = {request.versions.begin(), request.versions.end()};
  in.note = std::move(request.note);
  // A name counts only together with a text: a name alone is dropped, and a text without a name
  // gets an empty one.
  if (request.documentText)
    in.document =
        std::pair{request.documentName.value_or(std::string()), std::move(*request.documentText)};
  in.anonymize = request.anonymize;
  // Absent settings leave the field unset, which stays distinct from settings that are present but
  // empty.
  if (request.settings)
    in.settings =
        std::map<std::string, std::string>(request.settings->begin(), request.settings->end());
  for (auto& a : request.attachments)
    in.attachments.emplace_back(std::move(a.name), std::string(a.bytes.begin(), a.bytes.end()));
  in.created = request.created;
  return in;
}

}  // namespace

std::string anonymize_markdown(std::string markdown) {
  return ::quarnel::review::anonymize::anonymize(markdown);
}

std::string report_message_preview(std::string message) { return core::message_as_sent(message); }

Result<std::vector<ReportFileInfo>> report_files(ReportRequest request) {
  return guarded([&]() -> Result<std::vector<ReportFileInfo>> {
    std::vector<ReportFileInfo> out;
    // Only the name and the size of each file go back, not its content.
    for (const auto& f : core::files(report_input(std::move(request))))
      out.push_back({f.name, f.bytes.size()});
    return out;
  });
}

Result<BuiltReport> build_report(ReportRequest request) {
  return guarded([&]() -> Result<BuiltReport> {
    auto built = core::bundle(report_input(std::move(request)));
    // Every failure of the bundle is reported under the Io case, with the core's message kept.
    if (!built)
      return std::unexpected(make_error(Error::Case::Io, std::move(built.error().message)));
    BuiltReport out;
    out.id = std::move(built->id);
    out.zip.assign(built->zip.begin(), built->zip.end());
    // Here bytes is passed on as it stands, whereas report_files has to measure it with size().
    for (auto& f : built->files) out.files.push_back({std::move(f.name), f.bytes});
    return out;
  });
}

}  // namespace quarnel::ffi::report

namespace quarnel::ffi::check {

namespace fs = std::filesystem;
namespace review = ::quarnel::review;

std::vector<CheckIssue> check_document(std::string markdown, std::optional<std::string> document) {
  std::vector<CheckIssue> out;
  for (auto& d : ::quarnel::folder::check(markdown, convert::opt_path(document)))
    out.push_back(convert::to_ffi(std::move(d)));
  return out;
}

Result<std::uint32_t> annotate_issues(std::string document, std::string markdown,
                                      std::vector<CheckIssue> issues,
                                      std::optional<ReadAtRecord> read_at) {
  return guarded([&]() -> Result<std::uint32_t> {
    std::vector<review::issues::IssueAt> at;
    at.reserve(issues.size());
    for (auto& i : issues) at.push_back({std::move(i.message), i.line, i.column, i.length});
    // Lives outside the callback because the store runs the callback, while the count is needed
    // after the save. It is assigned rather than increased, so a repeated run would not count
    // notes twice.
    std::uint32_t added = 0;
    const fs::path path(document);
    const auto change = [&](review::Review& r) -> std::expected<void, review::ReviewError> {
      const auto ids = review::issues::add_issue_notes(r, markdown, path, at);
      added = static_cast<std::uint32_t>(ids.size());
      if (read_at) {
        // Only notes whose id was just returned are stamped; notes already in the review keep the
        // reading point they had.
        for (auto& n : r.notes)
          for (const auto& id : ids)
            if (n.id == id) n.set_read_at(read_at->refName, read_at->commit);
      }
      // Runs in the same edit, after the new notes are in, so adding and pruning are saved
      // together.
      r.prune_removed();
      return {};
    };
    auto saved = review::store::change_review(path, change);
    if (!saved) return std::unexpected(by_class(saved.error(), saved.error().message()));
    return added;
  });
}

}  // namespace quarnel::ffi::check
