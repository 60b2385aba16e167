// Copies of documents and folders sent into a folder that a sync tool carries to the
// reader's other devices: sending, listing, refreshing, and the front end's bookmark.

#include <filesystem>
#include <string>
#include <utility>

#include "convert.hpp"
#include "ffi_bodies.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/sent/list.hpp"
#include "quarnel/sent/manifest.hpp"
#include "quarnel/sent/send.hpp"

namespace quarnel::ffi::sent {

namespace fs = std::filesystem;
namespace core = ::quarnel::sent;

namespace {

// Sends copies to a synced folder, lists them and keeps them up to date. Each copy has a manifest
// that records its origin, and copy_of joins that manifest with the copy's own path into the front
// end's record. Failures of sending, refreshing and bookmark changes pass through sent_error,
// while listing and counting return plain values.
Error sent_error(const core::SentError& e) { return by_class(e, e.message()); }

SentCopy copy_of(const fs::path& path, core::SentManifest manifest) {
  // Matched by position, so the order must follow SentCopy; the path is that of the copy, while
  // the origin fields come from the manifest.
  return {convert::path_text(path),
          std::move(manifest.origin_path),
          std::move(manifest.origin_bookmark),
          manifest.folder,
          std::move(manifest.document),
          manifest.sent_at,
          manifest.refreshed_at};
}

}  // namespace

Result<SentCopy> send_to_devices(std::string source, std::string dest_root,
                                 std::string origin_bookmark) {
  return guarded([&]() -> Result<SentCopy> {
    auto copy = core::send_copy(fs::path(source), fs::path(dest_root), origin_bookmark);
    if (!copy) return std::unexpected(sent_error(copy.error()));
    // Read back from the new copy, so the answer shows what was stored there. An error at this
    // point comes after the copy was made.
    auto manifest = core::SentManifest::read(*copy);
    if (!manifest) return std::unexpected(sent_error(manifest.error()));
    return copy_of(*copy, std::move(*manifest));
  });
}

std::vector<SentCopy> sent_copies(std::string dest_root) {
  std::vector<SentCopy> out;
  for (auto& s : core::list_sent(fs::path(dest_root)))
    out.push_back(copy_of(s.path, std::move(s.manifest)));
  return out;
}

std::uint32_t sent_copies_needing_update(std::string dest_root) {
  return core::count_newer_sent(fs::path(dest_root));
}

Result<SentRefresh> refresh_sent_copy(std::string copy, std::string origin) {
  return guarded([&]() -> Result<SentRefresh> {
    auto r = core::refresh_copy(fs::path(copy), fs::path(origin));
    if (!r) return std::unexpected(sent_error(r.error()));
    // Trouble with single notes and a missing origin are part of a successful answer; only a
    // refresh that failed as a whole becomes an error.
    return SentRefresh{std::move(r->updated), std::move(r->removed), std::move(r->notes_merged),
                       std::move(r->note_errors), r->origin_missing};
  });
}

Result<void> update_sent_bookmark(std::string copy, std::string bookmark) {
  return guarded([&]() -> Result<void> {
    auto done = core::update_sent_bookmark(fs::path(copy), bookmark);
    if (!done) return std::unexpected(sent_error(done.error()));
    return {};
  });
}

}  // namespace quarnel::ffi::sent
