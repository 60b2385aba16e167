/*
 * Writes the planned files into a copy and carries review notes along with the documents. For each
 * entry sync_files reads the source, prepares the notes, checks the limits, writes the file if it
 * differs from what was recorded, and only then writes or exchanges the notes. A first send copies
 * the sidecar once, while a refresh merges notes from both sides under a lock on the origin's
 * sidecar. The returned list of files becomes the manifest, so what is missing from it counts as
 * no longer part of the copy.
 */
#include "quarnel/sent/sync.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <optional>
#include <utility>

#include "quarnel/sent/copyfs.hpp"
#include "quarnel/sent/notes.hpp"
#include "quarnel/util/file_lock.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/sidecar_names.hpp"

namespace quarnel::sent {
namespace {

namespace fs = std::filesystem;

// The review store's own lock on the origin's sidecar, so that a refresh and a note saved
// in a window at the same moment (or two refreshes) take turns instead of merging against
// each other. Where it cannot be had the byte comparisons before each write still guard.
// Only taken for a sidecar that exists, so that a refresh leaves no lock file beside every
// document without notes.
std::optional<util::fsutil::FileLock> lock_origin_notes(const fs::path& sent_root,
                                                        const fs::path& document) {
  if (sidecar_at(sent_root, document).state == OriginSidecar::State::None) return std::nullopt;
  auto lock =
      util::fsutil::lock_exclusive(util::fsutil::lock_path_for(util::review_path(document)));
  if (lock && *lock) return std::move(**lock);
  return std::nullopt;
}

}  // namespace

// 64-bit FNV-1a, written as 16 hex digits. These strings are stored in manifests and compared on
// later refreshes, so another algorithm or format would make each file look changed once.
std::string fingerprint(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be sign-extended and flip the upper bits
    // too, giving different hashes on different platforms.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Filled from the right over a string of zeros, so small values keep their leading zeros and the
  // length stays 16.
  for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 0xF];
  return out;
}

// For a single document, failures of its file or notes end the call. In a folder they cost only
// that document or its notes, and notes failures are listed in note_errors. Refused paths, failed
// writes and exceeded limits end the call in both cases, with the files written so far left in
// place.
std::expected<Synced, SentError> sync_files(const fs::path& copy_root, const fs::path& sent_root,
                                            bool folder, const std::vector<Planned>& planned,
                                            const std::vector<SentFile>& previous, Notes notes) {
  // The keys are views into previous, which outlives the map. If a path is listed twice, the later
  // entry wins.
  std::map<std::string_view, const SentFile*> before;
  for (const auto& f : previous) before.insert_or_assign(f.path, &f);
  const auto previous_of = [&](const std::string& rel) -> const SentFile* {
    auto it = before.find(rel);
    return it == before.end() ? nullptr : it->second;
  };

  Synced out;
  std::uint64_t count = 0, bytes = 0;
  for (const Planned& p : planned) {
    auto content =
        util::fsutil::read_limited(p.source, p.document ? kDocumentLimit : kReferencedLimit);
    if (!content) {
      if (!folder && p.document)
        return std::unexpected(SentError::of_io(std::move(content.error())));
      // A skipped file does not reach out.files, so refresh_copy treats its earlier copy as left
      // over.
      continue;
    }

    // Declared inside the loop so that the lock is held from the merge until the exchange for this
    // document is done, and released before the next one.
    std::optional<util::fsutil::FileLock> lock;
    std::optional<NotesPlan> notes_plan;
    std::optional<std::string> sidecar_bytes;
    if (p.document && notes == Notes::Merge) {
      lock = lock_origin_notes(sent_root, p.source);
      auto merged = merge_notes(copy_root, sent_root, p.rel, p.source);
      if (!merged) {
        if (!folder) return std::unexpected(std::move(merged.error()));
        out.note_errors.push_back(merged.error().message());
        // The document is not updated, but its old entry is carried over. Without it the refresh
        // would delete the copy of a document whose notes merely failed to merge.
        if (const SentFile* old = previous_of(p.rel)) out.files.push_back(*old);
        continue;
      }
      notes_plan = std::move(*merged);
    } else if (p.document) {
      sidecar_bytes = sidecar_to_send(sent_root, p.source);
    }

    // Points into notes_plan or sidecar_bytes, so it must not be used once notes_plan has been
    // moved into exchange_notes.
    const std::string* side_text = notes_plan && notes_plan->copy_text ? &*notes_plan->copy_text
                                   : sidecar_bytes                     ? &*sidecar_bytes
                                                                       : nullptr;
    // A sidecar counts as a file of its own, so a document with notes uses up two of kMaxFiles.
    count += side_text ? 2 : 1;
    if (count > kMaxFiles) return std::unexpected(too_many_files());
    bytes += content->size() + (side_text ? side_text->size() : 0);
    if (bytes > kMaxBytes) return std::unexpected(too_many_bytes());

    SentFile entry{p.rel, fingerprint(*content), p.document, {}};
    const SentFile* old = previous_of(p.rel);
    // Keeps what the old manifest entry held in extra, which would otherwise be lost when the
    // manifest is rewritten.
    if (old) entry.extra = old->extra;

    auto place = copy_path(copy_root, p.rel, Create::Yes);
    if (!place) return std::unexpected(std::move(place.error()));
    const fs::path dest = *place ? **place : copy_root / p.rel;
    struct stat st {};
    // Decided without reading the file in the copy: it must be a regular file of the right size,
    // and the hash recorded last time must match the new content. lstat makes a link count as
    // changed, so it gets replaced.
    const bool unchanged = ::lstat(dest.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                           static_cast<std::uint64_t>(st.st_size) == content->size() && old &&
                           old->hash == entry.hash;
    if (!unchanged) {
      if (auto w = write_copied_file(dest, *content); !w)
        return std::unexpected(std::move(w.error()));
      out.updated.push_back(p.rel);
    }
    out.files.push_back(std::move(entry));

    if (sidecar_bytes) {
      if (auto w = write_sent_sidecar(dest, *sidecar_bytes); !w)
        return std::unexpected(std::move(w.error()));
    } else if (notes_plan) {
      // The document itself is already written and listed here, so a failed exchange in a folder
      // leaves its text up to date and only its notes behind.
      auto exchanged =
          exchange_notes(copy_root, sent_root, p.rel, p.source, std::move(*notes_plan));
      if (!exchanged) {
        if (!folder) return std::unexpected(std::move(exchanged.error()));
        out.note_errors.push_back(exchanged.error().message());
      } else if (*exchanged) {
        out.notes_merged.push_back(p.rel);
      }
    }
  }

  // Documents may all have been skipped above, leaving only pictures. Entries carried over from
  // the old manifest count as documents here.
  bool any_document = false;
  for (const auto& f : out.files) any_document = any_document || f.document;
  if (!any_document) return std::unexpected(SentError::refused("no document to send"));
  return out;
}

}  // namespace quarnel::sent
