/*
 * Carries out one refresh of a sent copy against its origin. run_refresh() renews the bookmark if
 * asked, merges conflict versions into the copy's review files, lets the core refresh, and then
 * stamps the files it touched. SentSync uses those stamps to tell its own writes from changes made
 * by others.
 */
#include "quarnel/app/sent_refresh.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/conflict_copies.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/path_folding.hpp"
#include "quarnel/app/sent_container.hpp"

namespace quarnel::app::sent {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSidecarEnding = ".review.md";

}  // namespace

std::vector<fs::path> copy_sidecars(const fs::path& copy) {
  std::vector<fs::path> out;
  std::error_code error;
  // Links to folders are not followed, so a loop the other device made ends nowhere.
  fs::recursive_directory_iterator it(copy, fs::directory_options::none, error), end;
  std::size_t seen = 0;
  for (; !error && it != end; it.increment(error)) {
    // Two limits apply: one on the entries visited, so a large folder with few sidecars ends too,
    // and one on the sidecars collected.
    if (++seen > 4 * kMaxSidecars || out.size() >= kMaxSidecars) break;
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!name.ends_with(kSidecarEnding)) continue;
    std::error_code kind_error;
    // Links are left out even when they lead to a regular file, so merging stays with files that
    // belong to the copy.
    if (fs::is_regular_file(it->symlink_status(kind_error))) out.push_back(it->path());
  }
  return out;
}

std::string own_write_key(const fs::path& file) {
  return files::folded_path(files::CanonicalPath::of(files::Url::file(file.string())));
}

OwnWrites own_writes(core_api::CoreApi& core, const core_api::SentRefresh& report,
                     const fs::path& copy, const fs::path& origin, bool folder) {
  std::vector<fs::path> files;
  // Merged notes may have been written at both ends, so both review files are stamped. For a
  // folder copy "a.md" belongs to origin/a.md; for a single document the origin is the document
  // itself.
  for (const auto& rel : report.notes_merged) {
    files.emplace_back(core.review_file_path((copy / rel).string()));
    const fs::path document = folder ? origin / rel : origin;
    files.emplace_back(core.review_file_path(document.string()));
  }
  for (const auto& rel : report.updated) files.push_back(copy / rel);
  // Removed files need an entry as well, or the watcher's report of their removal would count as a
  // change by someone else.
  for (const auto& rel : report.removed) files.push_back(copy / rel);
  OwnWrites map;
  // The stamps are taken after the refresh has written. A later change gives a different stamp and
  // so is not mistaken for the sync's own.
  for (const auto& f : files) map[own_write_key(f)] = files::FileStamp::of(f.string());
  return map;
}

std::vector<model::ConflictVersion> deleting_conflict_versions(const files::Url& url) {
  std::vector<model::ConflictVersion> out;
  for (auto& copy : model::list_conflict_copies(url.path())) {
    std::string path = copy.path;
    out.push_back({files::Url::file(copy.path), [path]() -> std::expected<void, util::IoError> {
                     // Only the name goes; a link there is removed, never followed.
                     if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
                     return std::unexpected(util::IoError::from_errno(errno));
                   }});
  }
  return out;
}

RefreshRun run_refresh(core_api::CoreApi& core, core_api::SentCore& sent, const fs::path& copy,
                       const fs::path& origin, bool folder,
                       const model::ConflictVersionSource& versions, const BookmarkMaker& resave) {
  RefreshRun run{std::unexpected(std::string()), std::nullopt};
  // Renewing the bookmark is a side task: a failure is logged and the refresh still runs.
  if (resave) {
    auto made = resave(origin);
    if (made) {
      if (auto stored = sent.update_sent_bookmark(copy.string(), *made)) {
        runtime::log::sent.info("Re-saved the stale bookmark of {}", log_tag(copy.string()));
        run.saved_bookmark = std::move(*made);
      } else {
        runtime::log::sent.error("Stale bookmark not re-saved: {}", stored.error().message);
      }
    } else {
      runtime::log::sent.error("Stale bookmark not re-saved: {}", made.error());
    }
  }
  const model::ConflictVersionSource& source =
      versions ? versions : model::ConflictVersionSource(deleting_conflict_versions);
  // Conflict versions go in first, so the core sees their notes in this same refresh. One failed
  // merge ends the run before the core touches the copy or the origin.
  for (const auto& sidecar : copy_sidecars(copy)) {
    auto merged = model::SidecarWriter::merge_conflict_versions(
        core, files::Url::file(sidecar.string()), source);
    if (!merged) {
      run.outcome = std::unexpected(merged.error().message);
      return run;
    }
  }
  auto report = sent.refresh_sent_copy(copy.string(), origin.string());
  if (!report) {
    run.outcome = std::unexpected(report.error().message);
    return run;
  }
  Refreshed done{std::move(*report), {}};
  // With the origin missing, the list of own writes stays empty.
  if (!done.report.origin_missing)
    done.own_writes = own_writes(core, done.report, copy, origin, folder);
  run.outcome = std::move(done);
  return run;
}

}  // namespace quarnel::app::sent
