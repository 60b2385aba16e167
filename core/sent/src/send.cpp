/*
 * Creates a copy of a document or folder and later brings it up to date with its origin. Both
 * send_copy and refresh_copy resolve the origin, ask plan for the file list, let sync_files write
 * the files, and record the outcome in a manifest inside the copy. That manifest is the link
 * between the two: a refresh takes from it the hashes, the document's name and the list of files
 * it may delete. It is written last, after the files it describes are in place.
 */
#include "quarnel/sent/send.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "quarnel/sent/copyfs.hpp"
#include "quarnel/sent/manifest.hpp"
#include "quarnel/sent/plan.hpp"
#include "quarnel/sent/sync.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/sidecar_names.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::sent {
namespace {

namespace fs = std::filesystem;

// Highest number tried: the names run from "notes" and "notes 2" up to "notes 10000".
constexpr int kMaxSuffix = 10000;

// Creates the copy folder under the first free name.
std::expected<fs::path, SentError> make_copy_folder(const fs::path& destination,
                                                    const std::string& name) {
  for (int n = 1; n <= kMaxSuffix; ++n) {
    const fs::path candidate = destination / (n == 1 ? name : name + " " + std::to_string(n));
    // Creating the folder is itself the test for a free name. Looking first and creating
    // afterwards would let two sends settle on the same folder.
    if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
    if (errno != EEXIST) return std::unexpected(SentError::of_io(util::IoError::from_errno(errno)));
  }
  return std::unexpected(SentError::refused("no free name for " + util::text::quoted(name)));
}

// A manifest written by another device may list the copy's own private files or its
// sidecars; a refresh never deletes those, whatever the manifest says.
bool never_deleted(std::string_view rel) {
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t slash = rel.find('/', start);
    if (slash == rel.npos) slash = rel.size();
    const std::string_view part = rel.substr(start, slash - start);
    // Each component is tested, not just the last, so a file with a harmless name deep inside a
    // private folder is kept as well.
    if (private_part(part) || util::is_review_sidecar(part)) return true;
    start = slash + 1;
  }
  return false;
}

// Device and inode number identify a file whatever name it was reached by. The defaulted
// comparison is what std::set needs.
struct FileId {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const FileId&) const = default;
};

// Folds "refused on the way" and "folder does not exist" into one empty answer, since for a
// deletion both mean there is nothing to touch. Create::No keeps the lookup from making folders.
std::optional<fs::path> place_of(const fs::path& copy, std::string_view rel) {
  auto place = copy_path(copy, rel, Create::No);
  if (!place || !*place) return std::nullopt;
  return **place;
}

// Removes the emptied folders above a deleted file, up to but never including the copy.
void prune_empty_folders(const fs::path& copy, fs::path folder) {
  while (!util::paths::same(folder, copy) && util::paths::starts_with(folder, copy)) {
    // rmdir fails on a folder that still holds something, and that failure is the normal end of
    // the climb.
    if (::rmdir(folder.c_str()) != 0) return;
    folder = folder.parent_path();
  }
}

// Deletes what the old manifest lists and the new file list does not. The manifest is input from
// outside, so being listed is not enough: the path must not be private or a sidecar, must be
// reachable without passing a link, and must be a regular file. Returns the paths that were
// deleted.
std::expected<std::vector<std::string>, SentError> delete_left_files(
    const fs::path& copy, const std::vector<SentFile>& old_files,
    const std::vector<SentFile>& new_files) {
  std::set<std::string_view> kept;
  std::set<FileId> kept_ids;
  for (const auto& f : new_files) {
    kept.insert(f.path);
    struct stat st {};
    // lstat gives the identity of the entry itself; stat would give that of a link's target.
    if (auto place = place_of(copy, f.path); place && ::lstat(place->c_str(), &st) == 0) {
      kept_ids.insert({st.st_dev, st.st_ino});
    }
  }
  std::vector<std::string> removed;
  for (const auto& f : old_files) {
    if (kept.contains(f.path) || never_deleted(f.path)) continue;
    const auto place = place_of(copy, f.path);
    if (!place) continue;
    struct stat st {};
    if (::lstat(place->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // On a volume that ignores letter case a renamed file is still one of the new files.
    if (::lstat(place->c_str(), &st) == 0 && kept_ids.contains({st.st_dev, st.st_ino})) continue;
    // An error ends the run with earlier deletions done. The caller has not written the new
    // manifest yet, so the next refresh meets the same list and passes over the files that are
    // already gone.
    if (::unlink(place->c_str()) != 0)
      return std::unexpected(SentError::of_io(util::IoError::from_errno(errno)));
    prune_empty_folders(copy, place->parent_path());
    removed.push_back(f.path);
  }
  return removed;
}

}  // namespace

// Leading dots are dropped so that the copy folder is not a hidden one: ".notes" becomes "notes".
// An empty name or one made of dots alone becomes "copy".
std::string copy_name(std::string_view name) {
  const std::size_t first = name.find_first_not_of('.');
  if (first == name.npos) return "copy";
  return std::string(name.substr(first));
}

std::uint64_t now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before the epoch gives a negative count, which the unsigned cast would turn into a
  // huge number.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::expected<fs::path, SentError> send_copy(const fs::path& source_path,
                                             const fs::path& destination,
                                             std::string_view origin_bookmark) {
  auto source = Source::of(source_path);
  if (!source) return std::unexpected(std::move(source.error()));
  std::error_code ec;
  const fs::path dest = fs::canonical(destination, ec);
  if (ec) return std::unexpected(SentError::of_io(util::IoError::from_errno(ec.value())));
  // Holds for the folder itself as well as anything below it. Both paths are canonical, so a link
  // cannot hide the overlap. A single document may be sent into its own folder.
  if (source->folder && util::paths::starts_with(dest, source->path)) {
    return std::unexpected(SentError::refused("cannot send a folder into itself"));
  }
  auto planned = plan(*source);
  if (!planned) return std::unexpected(std::move(planned.error()));

  // "notes.md" is sent into a folder "notes", while a folder keeps its full name, including
  // anything after a dot.
  const fs::path named = source->folder ? source->path.filename() : source->path.stem();
  auto copy = make_copy_folder(dest, copy_name(util::utf8::lossy(named.native())));
  if (!copy) return std::unexpected(std::move(copy.error()));

  // Run as one lambda so that each failure in it ends at the same cleanup below.
  auto made = [&]() -> std::expected<void, SentError> {
    auto synced = sync_files(*copy, source->root, source->folder, *planned, {}, Notes::CopyOnce);
    if (!synced) return std::unexpected(std::move(synced.error()));
    SentManifest m;
    m.origin_path = util::utf8::lossy(source->path.native());
    m.origin_bookmark = std::string(origin_bookmark);
    m.folder = source->folder;
    // The single document stands first in the plan, and sync_files fails if it cannot be read, so
    // the first file is that document.
    if (!source->folder && !synced->files.empty()) m.document = synced->files.front().path;
    m.files = std::move(synced->files);
    m.sent_at = m.refreshed_at = now();
    return m.write(*copy);
  }();
  if (!made) {
    // The folder was created by this call, so removing it whole takes nothing that was there
    // before. The result in ec is ignored, so the caller gets the error that caused the cleanup.
    fs::remove_all(*copy, ec);
    return std::unexpected(std::move(made.error()));
  }
  return *copy;
}

std::expected<SentRefresh, SentError> refresh_copy(const fs::path& copy, const fs::path& origin) {
  auto manifest = SentManifest::read(copy);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  struct stat st {};
  if (::stat(origin.c_str(), &st) != 0) {
    // A vanished origin is reported as a result, not an error, and the copy stays as it is.
    // ENOTDIR covers a parent folder that has been replaced by a file.
    if (errno == ENOENT || errno == ENOTDIR) {
      SentRefresh missing;
      missing.origin_missing = true;
      return missing;
    }
    return std::unexpected(SentError::of_io(util::IoError::from_errno(errno)));
  }
  auto source = Source::of(origin);
  if (!source) return std::unexpected(std::move(source.error()));
  if (manifest->folder != source->folder) {
    return std::unexpected(SentError::refused(
        manifest->folder ? "the copy is of a folder, but the original is a document"
                         : "the copy is of a document, but the original is a folder"));
  }
  auto planned = plan(*source);
  if (!planned) return std::unexpected(std::move(planned.error()));
  if (!manifest->folder && !manifest->document.empty()) {
    // The document keeps the name it has in the copy, and nothing else may take it.
    const std::string& d = manifest->document;
    // If the manifest says "a.md" and the origin is now called "b.md", the document is written as
    // "a.md" again. A referenced file planned as "a.md" is dropped first, or two entries would
    // write to one place.
    std::erase_if(*planned, [&](const Planned& p) { return !p.document && p.rel == d; });
    for (auto& p : *planned) {
      if (p.document) {
        p.rel = d;
        break;
      }
    }
  }
  auto synced =
      sync_files(copy, source->root, source->folder, *planned, manifest->files, Notes::Merge);
  if (!synced) return std::unexpected(std::move(synced.error()));
  std::optional<SentManifest> changed;
  // With an equal file list the manifest is not rewritten, so refreshed_at keeps the time of the
  // last refresh that changed the list.
  if (!same_files(synced->files, manifest->files)) {
    changed = *manifest;
    changed->files = synced->files;
    changed->refreshed_at = now();
    // Refused before anything is deleted, so that the old manifest still tells the truth.
    if (changed->to_json().size() > kManifestLimit) return std::unexpected(manifest_too_large());
  }
  // Deletion comes before the manifest is written. If it fails, the old manifest still lists the
  // leftover files and the next refresh can try again.
  auto removed = delete_left_files(copy, manifest->files, synced->files);
  if (!removed) return std::unexpected(std::move(removed.error()));
  if (changed) {
    if (auto w = changed->write(copy); !w) return std::unexpected(std::move(w.error()));
  }
  SentRefresh out;
  out.updated = std::move(synced->updated);
  out.removed = std::move(*removed);
  out.notes_merged = std::move(synced->notes_merged);
  out.note_errors = std::move(synced->note_errors);
  return out;
}

}  // namespace quarnel::sent
